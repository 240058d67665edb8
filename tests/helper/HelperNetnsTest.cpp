// larkspur-helper as root on the real kernel, inside the namespace harness,
// started the way the window starts it (a stand-in for pkexec that runs the
// helper directly, or refuses as pkexec does).
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <linux/rtnetlink.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "LoopbackSockets.h"
#include "platform/privileged/HelperConnection.h"
#include "platform/privileged/PrivilegedProtocol.h"
#include "platform/privileged/ProcessRights.h"
#include "support/Netns.h"
#include "support/Process.h"
#include "support/TempDir.h"

namespace {

using platform::CHelperConnection;
using platform::PrivilegedClass;
using platform::PrivilegedResult;

class HelperNetns : public ::testing::Test {
protected:
    // A pkexec stand-in with the given body after "#!/bin/sh".
    std::string Launcher(const std::string& body) {
        const std::string name = "pkexec-" + std::to_string(m_launchers++);
        m_dir.Write(name, "#!/bin/sh\n" + body + "\n");
        chmod(m_dir.File(name).c_str(), 0755);
        return m_dir.File(name);
    }
    std::unique_ptr<CHelperConnection> Start(PrivilegedClass value) {
        PrivilegedResult result;
        auto helper = CHelperConnection::Start(value, HELPER_PATH, result, Launcher("exec \"$@\""));
        EXPECT_TRUE(result.Ok()) << result.message;
        return helper;
    }
    static platform::SocketRow RowOf(const testsupport::TcpPair& pair, bool ipv6) {
        platform::SocketRow row{};
        row.ipv6 = ipv6;
        if (ipv6) {
            row.local[15] = row.remote[15] = 1;
        } else {
            row.local[0] = row.remote[0] = 127;
            row.local[3] = row.remote[3] = 1;
        }
        row.localPort = htons(pair.listenPort);  // the server end
        row.remotePort = htons(pair.clientPort);
        return row;
    }

    testsupport::TempDir m_dir;
    int m_launchers = 0;
};

TEST_F(HelperNetns, ClosesARealConnectionAndThePeerSeesAReset) {
    REQUIRE_PRIVATE_NETNS();
    auto helper = Start(PrivilegedClass::kCloseConnections);
    ASSERT_TRUE(helper);
    for (bool ipv6 : {false, true}) {
        SCOPED_TRACE(ipv6 ? "IPv6" : "IPv4");
        auto pair = testsupport::MakeTcpPair(ipv6);
        const platform::SocketRow row = RowOf(pair, ipv6);
        EXPECT_EQ(helper->Call(platform::EncodeCloseConnection(row)).error, 0);
        EXPECT_EQ(testsupport::ReadUntilEnd(pair.client.fd()), ECONNRESET);
        EXPECT_EQ(helper->Call(platform::EncodeCloseConnection(row)).error, ENOENT);
    }
}

TEST_F(HelperNetns, ATupleOfAListenerIsRefusedAndTheListenerLives) {
    REQUIRE_PRIVATE_NETNS();
    auto helper = Start(PrivilegedClass::kCloseConnections);
    ASSERT_TRUE(helper);
    auto pair = testsupport::MakeTcpPair(false);
    platform::SocketRow listener = RowOf(pair, false);
    std::memset(listener.remote, 0, sizeof listener.remote);
    listener.remotePort = 0;
    EXPECT_EQ(helper->Call(platform::EncodeCloseConnection(listener)).error, EINVAL);
    // The listener still takes connections.
    const testsupport::Socket client(socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(pair.listenPort);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(connect(client.fd(), reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
}

TEST_F(HelperNetns, EndsAProcessButNeverTheInitOfAPidNamespace) {
    REQUIRE_PRIVATE_NETNS();
    auto helper = Start(PrivilegedClass::kEndProcesses);
    ASSERT_TRUE(helper);

    const pid_t sleeper = testsupport::StartProcess({"sleep", "60"});
    ASSERT_GT(sleeper, 0);
    EXPECT_EQ(helper->Call(platform::EncodeEndProcess(sleeper)).error, 0);
    int status = 0;
    ASSERT_EQ(waitpid(sleeper, &status, 0), sleeper);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    // `unshare --pid --fork` makes its child the init of a new pid namespace.
    const pid_t unshare = testsupport::StartProcess({"unshare", "--pid", "--fork", "sleep", "60"});
    ASSERT_GT(unshare, 0);
    pid_t init = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!init && std::chrono::steady_clock::now() < deadline) {
        std::ifstream children("/proc/" + std::to_string(unshare) + "/task/" + std::to_string(unshare) + "/children");
        children >> init;
        if (init && platform::ClassifyProcess(init) != platform::ProcessKind::kNamespaceInit) init = 0;
        if (!init) std::this_thread::sleep_for(std::chrono::milliseconds(5));  // polled up to the deadline
    }
    ASSERT_GT(init, 0) << "no pid namespace init appeared";
    EXPECT_EQ(helper->Call(platform::EncodeEndProcess(init)).error, EPERM);
    EXPECT_EQ(kill(init, 0), 0);  // still there
    kill(init, SIGKILL);
    waitpid(unshare, nullptr, 0);
}

TEST_F(HelperNetns, HandsBackRawIcmpSocketsOfBothFamilies) {
    REQUIRE_PRIVATE_NETNS();
    auto helper = Start(PrivilegedClass::kRawIcmp);
    ASSERT_TRUE(helper);
    for (bool ipv6 : {false, true}) {
        platform::UniqueFd socket;
        ASSERT_EQ(helper->Call(platform::EncodeOpenRawIcmpSocket(ipv6), &socket).error, 0);
        ASSERT_TRUE(socket.Valid());
        int type = 0, protocol = 0;
        socklen_t length = sizeof type;
        getsockopt(socket.Get(), SOL_SOCKET, SO_TYPE, &type, &length);
        length = sizeof protocol;
        getsockopt(socket.Get(), SOL_SOCKET, SO_PROTOCOL, &protocol, &length);
        EXPECT_EQ(type, SOCK_RAW);
        EXPECT_EQ(protocol, ipv6 ? int(IPPROTO_ICMPV6) : int(IPPROTO_ICMP));
    }
}

// A veth link with an address, so routes through it and neighbours on it
// have somewhere to go (the kernel here has no dummy links); removed again
// at the end with its peer.
class TestLink {
public:
    TestLink() {
        testsupport::RunCommand({"ip", "link", "add", kName, "type", "veth", "peer", "name", "lkhelper1"});
        testsupport::RunCommand({"ip", "addr", "add", "10.77.0.1/24", "dev", kName});
        testsupport::RunCommand({"ip", "link", "set", kName, "up"});
        index = if_nametoindex(kName);
    }
    ~TestLink() { testsupport::RunCommand({"ip", "link", "del", kName}); }
    static constexpr const char* kName = "lkhelper0";
    uint32_t index = 0;
};

TEST_F(HelperNetns, EditsRoutesAndNeighboursOfTheRealTables) {
    REQUIRE_PRIVATE_NETNS();
    TestLink link;
    ASSERT_NE(link.index, 0u);
    auto routes = Start(PrivilegedClass::kEditRoutes);
    auto neighbours = Start(PrivilegedClass::kEditNeighbours);
    ASSERT_TRUE(routes && neighbours);

    platform::Ipv4Route route;
    route.destination = inet_addr("10.78.0.0");
    route.prefixLength = 16;
    route.nextHops.resize(1);
    route.nextHops[0].gateway = platform::RouteAddress::Ipv4(inet_addr("10.77.0.9"));
    route.metric = 42;
    const auto shown = [] { return testsupport::RunCommand({"ip", "-4", "route", "show", "10.78.0.0/16"}).output; };
    EXPECT_EQ(routes->Call(platform::EncodeRoute(platform::PrivilegedOp::kRouteAdd, route)).error, 0);
    EXPECT_NE(shown().find("via 10.77.0.9 dev lkhelper0 metric 42"), std::string::npos) << shown();
    EXPECT_EQ(routes->Call(platform::EncodeRoute(platform::PrivilegedOp::kRouteAdd, route)).error, EEXIST);
    EXPECT_EQ(routes->Call(platform::EncodeRoute(platform::PrivilegedOp::kRouteDelete, route)).error, 0);
    EXPECT_EQ(shown(), "");
    route.type = RTN_LOCAL;
    EXPECT_EQ(routes->Call(platform::EncodeRoute(platform::PrivilegedOp::kRouteAdd, route)).error, EINVAL);

    platform::Ipv4Neighbour entry;
    entry.address = inet_addr("10.77.0.5");
    entry.interfaceIndex = link.index;
    entry.hardwareLength = 6;
    entry.hardware = {0x02, 0x00, 0x00, 0x00, 0xbe, 0xef};
    entry.type = platform::kNeighbourTypeStatic;
    const auto neighbour = [] { return testsupport::RunCommand({"ip", "-4", "neigh", "show", "10.77.0.5"}).output; };
    EXPECT_EQ(neighbours->Call(platform::EncodeNeighbour(platform::PrivilegedOp::kNeighbourSet, entry)).error, 0);
    EXPECT_NE(neighbour().find("lladdr 02:00:00:00:be:ef PERMANENT"), std::string::npos) << neighbour();
    EXPECT_EQ(neighbours->Call(platform::EncodeNeighbour(platform::PrivilegedOp::kNeighbourDelete, entry)).error, 0);
    EXPECT_EQ(neighbour(), "");
    // A route request never reaches the neighbour helper's kernel calls.
    EXPECT_EQ(neighbours->Call(platform::EncodeRoute(platform::PrivilegedOp::kRouteAdd, {})).error, EACCES);
}

TEST_F(HelperNetns, RefusesAResolverConfigurationAnotherUserCouldWrite) {
    REQUIRE_PRIVATE_NETNS();
    auto helper = Start(PrivilegedClass::kFlushResolver);
    ASSERT_TRUE(helper);
    m_dir.Write("unbound.conf", "server:\n");
    chmod(m_dir.File("unbound.conf").c_str(), 0666);
    const platform::ResolverCacheRequest request{platform::CachingResolver::Unbound, 0, m_dir.File("unbound.conf")};
    EXPECT_EQ(helper->Call(platform::EncodeResolverRequest(platform::PrivilegedOp::kResolverFlush, request)).error, EPERM);
    // dnsmasq's flush signals a pid: one that is no dnsmasq is refused.
    const platform::ResolverCacheRequest notDnsmasq{platform::CachingResolver::Dnsmasq, getpid(), ""};
    EXPECT_EQ(helper->Call(platform::EncodeResolverRequest(platform::PrivilegedOp::kResolverFlush, notDnsmasq)).error,
              ESRCH);
}

TEST_F(HelperNetns, HandsBackAnArpSocketBoundToTheInterface) {
    REQUIRE_PRIVATE_NETNS();
    auto helper = Start(PrivilegedClass::kEditNeighbours);
    ASSERT_TRUE(helper);
    const uint32_t loopback = if_nametoindex("lo");
    platform::UniqueFd socket;
    ASSERT_EQ(helper->Call(platform::EncodeOpenArpSocket(loopback), &socket).error, 0);
    ASSERT_TRUE(socket.Valid());
    sockaddr_ll bound{};
    socklen_t length = sizeof bound;
    ASSERT_EQ(getsockname(socket.Get(), reinterpret_cast<sockaddr*>(&bound), &length), 0);
    EXPECT_EQ(bound.sll_family, AF_PACKET);
    EXPECT_EQ(uint32_t(bound.sll_ifindex), loopback);
    EXPECT_EQ(bound.sll_protocol, htons(ETH_P_ARP));
    // An index no interface has is refused there.
    platform::UniqueFd none;
    EXPECT_EQ(helper->Call(platform::EncodeOpenArpSocket(0x7FFFFFF0u), &none).error, ENODEV);
    EXPECT_FALSE(none.Valid());
}

TEST_F(HelperNetns, SwitchesALinkAndChangesItsAddress) {
    REQUIRE_PRIVATE_NETNS();
    testsupport::AddVethPair("hl0", "", "hl1", "");
    const uint32_t index = if_nametoindex("hl0");
    ASSERT_NE(index, 0u);
    auto helper = Start(PrivilegedClass::kChangeLinks);
    ASSERT_TRUE(helper);
    const auto link = [] {
        const auto result = testsupport::RunCommand({"ip", "-j", "link", "show", "dev", "hl0"});
        EXPECT_EQ(result.exitCode, 0) << result.output;
        return nlohmann::json::parse(result.output).at(0);
    };
    const auto isUp = [&] { return link().at("flags").get<std::set<std::string>>().count("UP") == 1; };

    ASSERT_EQ(helper->Call(platform::EncodeLinkSetState(index, false)).error, 0);
    EXPECT_FALSE(isUp());
    ASSERT_EQ(helper->Call(platform::EncodeLinkSetState(index, true)).error, 0);
    EXPECT_TRUE(isUp());

    ASSERT_EQ(helper->Call(platform::EncodeLinkSetAddress(index, {0x02, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E})).error, 0);
    EXPECT_EQ(link().at("address"), "02:1a:2b:3c:4d:5e");
    EXPECT_TRUE(isUp());
    // A group address is refused by the helper itself, and nothing changes.
    EXPECT_EQ(helper->Call(platform::EncodeLinkSetAddress(index, {0x03, 0, 0, 0, 0, 1})).error, EINVAL);
    EXPECT_EQ(link().at("address"), "02:1a:2b:3c:4d:5e");
    EXPECT_EQ(helper->Call(platform::EncodeLinkSetState(999999, true)).error, ENODEV);
}

TEST_F(HelperNetns, ARefusedAuthenticationStartsNothing) {
    REQUIRE_PRIVATE_NETNS();
    for (const char* code : {"126", "127"}) {
        PrivilegedResult result;
        EXPECT_FALSE(CHelperConnection::Start(PrivilegedClass::kCloseConnections, HELPER_PATH, result,
                                              Launcher(std::string("exit ") + code)));
        EXPECT_EQ(result.error, EACCES) << code;
    }
    PrivilegedResult missing;
    EXPECT_FALSE(CHelperConnection::Start(PrivilegedClass::kCloseConnections, HELPER_PATH, missing,
                                          m_dir.File("no-such-pkexec")));
    EXPECT_EQ(missing.error, ENOENT);
}

}  // namespace
