// larkspur-helper as root on the real kernel, inside the namespace harness,
// started the way the window starts it (a stand-in for pkexec that runs the
// helper directly, or refuses as pkexec does).
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <linux/rtnetlink.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <grp.h>
#include <net/if.h>
#include <pwd.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "LoopbackSockets.h"
#include "platform/privileged/FrameChannel.h"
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

// Each test gets its own temporary folder, where every Launcher call writes a fresh executable
// script that CHelperConnection::Start runs in place of pkexec; m_launchers numbers those scripts.
class HelperNetns : public ::testing::Test {
protected:
    // A pkexec stand-in with the given body after "#!/bin/sh".
    std::string Launcher(const std::string& body) {
        // The counter gives every script its own name, e.g. pkexec-0 then pkexec-1, so a later
        // Launcher call never rewrites a script an earlier Start was given.
        const std::string name = "pkexec-" + std::to_string(m_launchers++);
        m_dir.Write(name, "#!/bin/sh\n" + body + "\n");
        // Mode 0755 makes the script executable; its result is not checked, and a script that
        // fails to run shows up as a failed Start.
        chmod(m_dir.File(name).c_str(), 0755);
        return m_dir.File(name);
    }
    std::unique_ptr<CHelperConnection> Start(PrivilegedClass value) {
        PrivilegedResult result;
        // exec "$@" replaces the shell with the command Start hands it, so the helper runs
        // directly; on failure the EXPECT records the message and the null pointer is returned for
        // the caller's ASSERT.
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

// For each family, closing the row succeeds, the client then reads ECONNRESET, and closing the
// same row again gives ENOENT because that connection no longer exists.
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
    // Clearing the remote address and port turns the row into the listening socket's own tuple,
    // which the helper must refuse with EINVAL.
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
    // A successful connect to the listen port proves the refused request left the listener open.
    EXPECT_EQ(connect(client.fd(), reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
}

// Polls /proc until `found` gives a pid or the deadline passes; 0 then.
template <typename Find>
pid_t PollFor(Find found) {
    // Waits at most 10 seconds; `found` is tried before the deadline check, so a pid that appears
    // just before the deadline is still returned.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        if (const pid_t pid = found()) return pid;
        if (std::chrono::steady_clock::now() >= deadline) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // polled up to the deadline
    }
}

// The id of a thread of `process` other than its first; 0 while it has none.
pid_t SecondThreadOf(pid_t process) {
    // The error_code overload keeps a process that has already gone from throwing: the iteration
    // just yields nothing and 0 is returned. Each task entry's name is a thread id, and the first
    // that differs from the pid is taken.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(process) + "/task", error))
        if (const pid_t id = std::atoi(entry.path().filename().c_str()); id != process) return id;
    return 0;
}

// kill() on any thread's id ends the whole process, so a namespace init must
// be refused by each of its thread ids, and a thread of an ordinary process
// ends that process.
TEST_F(HelperNetns, EndsAProcessButNeverTheInitOfAPidNamespace) {
    REQUIRE_PRIVATE_NETNS();
    auto helper = Start(PrivilegedClass::kEndProcesses);
    ASSERT_TRUE(helper);

    // Each pass starts a fresh threaded process and ends it either by its pid or by its second
    // thread's id; both must end with SIGKILL.
    for (const bool byThread : {false, true}) {
        SCOPED_TRACE(byThread ? "by a thread's id" : "by its pid");
        const pid_t process = testsupport::StartProcess({THREADED_SLEEP_PATH});
        ASSERT_GT(process, 0);
        // The second thread may not exist right after start, so it is polled for before the
        // by-thread case can use it.
        const pid_t thread = PollFor([&] { return SecondThreadOf(process); });
        ASSERT_GT(thread, 0);
        EXPECT_EQ(helper->Call(platform::EncodeEndProcess(byThread ? thread : process)).error, 0);
        int status = 0;
        ASSERT_EQ(waitpid(process, &status, 0), process);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    }

    // `unshare --pid --fork` makes its child the init of a new pid namespace.
    const pid_t unshare = testsupport::StartProcess({"unshare", "--pid", "--fork", THREADED_SLEEP_PATH});
    ASSERT_GT(unshare, 0);
    // The init is the first pid in the children file of unshare's main thread, accepted only once
    // ClassifyProcess reports it as a namespace init, so the refusal below is tested against a
    // process the helper sees as one.
    const pid_t init = PollFor([&] {
        pid_t child = 0;
        std::ifstream("/proc/" + std::to_string(unshare) + "/task/" + std::to_string(unshare) + "/children") >> child;
        return child && platform::ClassifyProcess(child) == platform::ProcessKind::kNamespaceInit ? child : 0;
    });
    ASSERT_GT(init, 0) << "no pid namespace init appeared";
    // The init runs the threaded program too, so its second thread's id can be tried as well as
    // its pid.
    const pid_t initThread = PollFor([&] { return SecondThreadOf(init); });
    ASSERT_GT(initThread, 0);
    // Both ids must be refused with EPERM, and kill with signal 0 confirms the init survived each
    // attempt.
    for (const pid_t id : {init, initThread}) {
        EXPECT_EQ(helper->Call(platform::EncodeEndProcess(id)).error, EPERM) << id;
        EXPECT_EQ(kill(init, 0), 0);  // still there
    }
    // The test ends the init itself; the end of its pid namespace lets unshare exit and be reaped.
    kill(init, SIGKILL);
    waitpid(unshare, nullptr, 0);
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
    // Deleting one end of a veth pair removes its peer too.
    ~TestLink() { testsupport::RunCommand({"ip", "link", "del", kName}); }
    static constexpr const char* kName = "lkhelper0";
    uint32_t index = 0;
};

TEST_F(HelperNetns, EditsRoutesAndNeighboursOfTheRealTables) {
    REQUIRE_PRIVATE_NETNS();
    TestLink link;
    ASSERT_NE(link.index, 0u);
    // Two helpers of different classes run at once, one for route requests and one for neighbour
    // requests.
    auto routes = Start(PrivilegedClass::kEditRoutes);
    auto neighbours = Start(PrivilegedClass::kEditNeighbours);
    ASSERT_TRUE(routes && neighbours);

    platform::KernelRoute route;
    route.destination = inet_addr("10.78.0.0");
    route.prefixLength = 16;
    route.nextHops.resize(1);
    route.nextHops[0].gateway = platform::RouteAddress::Ipv4(inet_addr("10.77.0.9"));
    route.metric = 42;
    const auto shown = [] { return testsupport::RunCommand({"ip", "-4", "route", "show", "10.78.0.0/16"}).output; };
    EXPECT_EQ(routes->Call(platform::EncodeRoute(platform::PrivilegedOp::kRouteAdd, route)).error, 0);
    EXPECT_NE(shown().find("via 10.77.0.9 dev lkhelper0 metric 42"), std::string::npos) << shown();
    // A second add of the same route gives EEXIST: add never replaces an existing route.
    EXPECT_EQ(routes->Call(platform::EncodeRoute(platform::PrivilegedOp::kRouteAdd, route)).error, EEXIST);
    EXPECT_EQ(routes->Call(platform::EncodeRoute(platform::PrivilegedOp::kRouteDelete, route)).error, 0);
    // An empty listing means the delete removed the route.
    EXPECT_EQ(shown(), "");
    // A local route is refused with EINVAL by the route helper.
    route.type = RTN_LOCAL;
    EXPECT_EQ(routes->Call(platform::EncodeRoute(platform::PrivilegedOp::kRouteAdd, route)).error, EINVAL);

    platform::Ipv4Neighbour entry;
    entry.address = inet_addr("10.77.0.5");
    entry.interfaceIndex = link.index;
    entry.hardwareLength = 6;
    // 02 in the first byte marks a locally administered unicast address, so the kernel accepts it
    // as a neighbour's address.
    entry.hardware = {0x02, 0x00, 0x00, 0x00, 0xbe, 0xef};
    // A static entry is listed by ip as PERMANENT, which the check below looks for.
    entry.type = platform::kNeighbourTypeStatic;
    const auto neighbour = [] { return testsupport::RunCommand({"ip", "-4", "neigh", "show", "10.77.0.5"}).output; };
    EXPECT_EQ(neighbours->Call(platform::EncodeNeighbour(platform::PrivilegedOp::kNeighbourSet, entry)).error, 0);
    EXPECT_NE(neighbour().find("lladdr 02:00:00:00:be:ef PERMANENT"), std::string::npos) << neighbour();
    EXPECT_EQ(neighbours->Call(platform::EncodeNeighbour(platform::PrivilegedOp::kNeighbourDelete, entry)).error, 0);
    EXPECT_EQ(neighbour(), "");
    // A route request never reaches the neighbour helper's kernel calls.
    EXPECT_EQ(neighbours->Call(platform::EncodeRoute(platform::PrivilegedOp::kRouteAdd, {})).error, EACCES);

    // IPv6 entries, and what the helper refuses before the kernel sees it.
    platform::Neighbour entry6;
    // The same link and hardware address as the IPv4 entry, now for fd00:77::5.
    entry6.address = *CIpAddress::Parse("fd00:77::5");
    entry6.interfaceIndex = link.index;
    entry6.hardwareLength = 6;
    entry6.hardware = entry.hardware;
    entry6.type = platform::kNeighbourTypeStatic;
    const auto neighbour6 = [] { return testsupport::RunCommand({"ip", "-6", "neigh", "show", "fd00:77::5"}).output; };
    EXPECT_EQ(neighbours->Call(platform::EncodeIpv6Neighbour(platform::PrivilegedOp::kIpv6NeighbourSet, entry6)).error, 0);
    EXPECT_NE(neighbour6().find("lladdr 02:00:00:00:be:ef PERMANENT"), std::string::npos) << neighbour6();
    EXPECT_EQ(neighbours->Call(platform::EncodeIpv6Neighbour(platform::PrivilegedOp::kIpv6NeighbourDelete, entry6)).error,
              0);
    EXPECT_EQ(neighbour6(), "");
    // Each variant differs from the accepted entry in one field only: a multicast address, a
    // 4-byte hardware address, no interface, and an invalid type; every one must give EINVAL.
    auto multicast = entry6;
    multicast.address = *CIpAddress::Parse("ff02::1");
    auto shortHardware = entry6;
    shortHardware.hardwareLength = 4;
    auto noLink = entry6;
    noLink.interfaceIndex = 0;
    auto oddType = entry6;
    oddType.type = platform::kNeighbourTypeInvalid;
    for (const auto& bad : {multicast, shortHardware, noLink, oddType})
        EXPECT_EQ(neighbours->Call(platform::EncodeIpv6Neighbour(platform::PrivilegedOp::kIpv6NeighbourSet, bad)).error,
                  EINVAL) << bad.address.ToText() << " " << bad.hardwareLength << " " << bad.interfaceIndex;
    // None of the refused entries reached the table.
    EXPECT_EQ(neighbour6(), "");
}

TEST_F(HelperNetns, RefusesAResolverConfigurationAnotherUserCouldWrite) {
    REQUIRE_PRIVATE_NETNS();
    auto helper = Start(PrivilegedClass::kFlushResolver);
    ASSERT_TRUE(helper);
    m_dir.Write("unbound.conf", "server:\n");
    // Mode 0666 lets any user write the configuration, so the flush is refused with EPERM.
    chmod(m_dir.File("unbound.conf").c_str(), 0666);
    const platform::ResolverCacheRequest request{platform::CachingResolver::Unbound, 0, m_dir.File("unbound.conf")};
    EXPECT_EQ(helper->Call(platform::EncodeResolverRequest(platform::PrivilegedOp::kResolverFlush, request)).error, EPERM);
    // dnsmasq's flush signals a pid: one that is no dnsmasq is refused.
    const platform::ResolverCacheRequest notDnsmasq{platform::CachingResolver::Dnsmasq, getpid(), ""};
    EXPECT_EQ(helper->Call(platform::EncodeResolverRequest(platform::PrivilegedOp::kResolverFlush, notDnsmasq)).error,
              ESRCH);
}

TEST_F(HelperNetns, DetectsAHardwareAddressAndReturnsOnlyTheAnswer) {
    REQUIRE_PRIVATE_NETNS();
    // The peer in a namespace of its own: a host ignores ARP requests sent
    // from one of its own addresses.
    testsupport::AddVethPair("hd0", "10.78.5.1/24", "hd1", "");
    testsupport::AddRouterNamespace("arppeer", "hd1", "10.78.5.2/24");
    const uint32_t index = if_nametoindex("hd0");
    ASSERT_NE(index, 0u);
    auto helper = Start(PrivilegedClass::kEditNeighbours);
    ASSERT_TRUE(helper);
    const auto peer = testsupport::RunCommand({"ip", "-n", "arppeer", "-j", "link", "show", "dev", "hd1"});
    // ip -j prints a JSON array; the first element's "address" is the peer's hardware address in
    // lowercase colon form.
    const std::string peerMac = nlohmann::json::parse(peer.output).at(0).at("address");

    std::array<uint8_t, 6> mac{};
    // The successful detection gets the longer wait of 3000; the failing cases below use 300 to
    // keep the test short.
    ASSERT_EQ(platform::CallDetectHardwareAddress(*helper, index, inet_addr("10.78.5.2"), 3000, mac).error, 0);
    // Six two-digit bytes with five colons make 17 characters, plus the terminator.
    char text[18];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    EXPECT_EQ(text, peerMac);
    // Nobody there; no such interface; a target that is no host's address.
    EXPECT_EQ(platform::CallDetectHardwareAddress(*helper, index, inet_addr("10.78.5.99"), 300, mac).error, ETIMEDOUT);
    EXPECT_EQ(platform::CallDetectHardwareAddress(*helper, 0x7FFFFFF0u, inet_addr("10.78.5.2"), 300, mac).error,
              ENODEV);
    EXPECT_EQ(platform::CallDetectHardwareAddress(*helper, index, inet_addr("224.0.0.1"), 300, mac).error, EINVAL);

    // IPv6: a neighbour solicitation sent by the helper, the advertised address returned.
    testsupport::Ip("addr add fd00:78:5::1/64 dev hd0 nodad");
    testsupport::Ip("-n arppeer addr add fd00:78:5::2/64 dev hd1 nodad");
    // Clearing mac ensures the IPv6 check cannot pass on the IPv4 answer.
    mac = {};
    ASSERT_EQ(platform::CallDetectIpv6HardwareAddress(*helper, index, *CIpAddress::Parse("fd00:78:5::2"), 3000, mac).error,
              0);
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    EXPECT_EQ(text, peerMac);
    EXPECT_EQ(platform::CallDetectIpv6HardwareAddress(*helper, index, *CIpAddress::Parse("fd00:78:5::99"), 300, mac).error,
              ETIMEDOUT);
    // A multicast target and the loopback address are both refused with EINVAL.
    EXPECT_EQ(platform::CallDetectIpv6HardwareAddress(*helper, index, *CIpAddress::Parse("ff02::1"), 300, mac).error,
              EINVAL);
    EXPECT_EQ(platform::CallDetectIpv6HardwareAddress(*helper, index, *CIpAddress::Parse("::1"), 300, mac).error, EINVAL);
    // Deleting hd0 also removes hd1, and the peer namespace is deleted after it.
    testsupport::RunCommand({"ip", "link", "del", "hd0"});
    testsupport::RunCommand({"ip", "netns", "del", "arppeer"});
}

// Every operation of the protocol (the retired ones too), with bodies the
// helpers refuse or that touch nothing but loopback.
std::vector<std::vector<uint8_t>> EveryRequest() {
    // A loopback row between ports 1 and 2; the copy below differs only in netns = 1.
    platform::SocketRow row{};
    row.local[0] = row.remote[0] = 127;
    row.local[3] = row.remote[3] = 1;
    row.localPort = htons(1);
    row.remotePort = htons(2);
    platform::SocketRow elsewhere = row;
    elsewhere.netns = 1;
    platform::KernelRoute local{};
    // A local route is refused, so every route operation below leaves the tables untouched.
    local.type = RTN_LOCAL;  // refused: the local table's business
    platform::Ipv4Neighbour neighbour{};
    // 0x7FFFFFF0 serves as an interface index no link has, as the ENODEV case above shows.
    neighbour.interfaceIndex = 0x7FFFFFF0u;
    platform::Neighbour neighbour6{};
    neighbour6.address = *CIpAddress::Parse("fd00::1");
    neighbour6.interfaceIndex = 0x7FFFFFF0u;
    platform::ProbeRequest probe;
    probe.destination = CIpAddress::FromText("127.0.0.1");
    probe.timeoutMs = 200;
    // Fields in order: the dnsmasq resolver, the pid 0x7FFFFFF0 and an empty configuration path.
    const platform::ResolverCacheRequest resolver{platform::CachingResolver::Dnsmasq, 0x7FFFFFF0, ""};
    std::vector<std::vector<uint8_t>> requests = {
        platform::EncodeCloseConnection(row),
        platform::EncodeCloseConnection(elsewhere),
        platform::EncodeEndProcess(1),
        platform::EncodeProbes({probe}),
        platform::EncodeNeighbour(platform::PrivilegedOp::kNeighbourSet, neighbour),
        platform::EncodeNeighbour(platform::PrivilegedOp::kNeighbourDelete, neighbour),
        platform::EncodeDetectHardwareAddress(1, inet_addr("127.0.0.1"), 200),
        platform::EncodeIpv6Neighbour(platform::PrivilegedOp::kIpv6NeighbourSet, neighbour6),
        platform::EncodeIpv6Neighbour(platform::PrivilegedOp::kIpv6NeighbourDelete, neighbour6),
        platform::EncodeDetectIpv6HardwareAddress(1, *CIpAddress::Parse("::1"), 200),
        platform::EncodeRoute(platform::PrivilegedOp::kRouteAdd, local),
        platform::EncodeRoute(platform::PrivilegedOp::kRouteAppend, local),
        platform::EncodeRoute(platform::PrivilegedOp::kRouteReplace, local),
        platform::EncodeRoute(platform::PrivilegedOp::kRouteDelete, local),
        platform::EncodeLinkSetState(0x7FFFFFF0u, true),
        platform::EncodeLinkSetAddress(0x7FFFFFF0u, {0x02, 0, 0, 0, 0, 1}),
        platform::EncodeResolverRequest(platform::PrivilegedOp::kResolverFlush, resolver),
        platform::EncodeResolverRequest(platform::PrivilegedOp::kResolverReload, resolver),
    };
    // The retired numbers, with the bodies they once had: 3 (family 4 and
    // 6), 12 (interface 1, loopback), 20-22 (a route of one next hop) and
    // 23-26 (an IPv4 route without next hops).
    const std::vector<uint8_t> oneHopRoute(26, 0);
    // IPv4 routes without next hops get a 28-byte zero body; the routes of one next hop get 26
    // bytes.
    const std::vector<uint8_t> ipv4Route(28, 0);
    // Each retired payload is a 0 byte, the operation number and its body, e.g. {0, 3, 4} for
    // number 3 with family 4.
    std::vector<std::vector<uint8_t>> retired = {{0, 3, 4}, {0, 3, 6}, {0, 12, 0, 0, 0, 1}};
    // Numbers 20 to 22 take the one-hop body and 23 to 26 the IPv4 route body.
    for (uint8_t op : {20, 21, 22, 23, 24, 25, 26}) {
        retired.push_back({0, op});
        const std::vector<uint8_t>& body = op < 23 ? oneHopRoute : ipv4Route;
        retired.back().insert(retired.back().end(), body.begin(), body.end());
    }
    // Each raw payload is framed the same way as the encoded requests before being queued.
    for (const std::vector<uint8_t>& payload : retired) {
        platform::CWireWriter writer;
        writer.Bytes(payload.data(), payload.size());
        requests.push_back(writer.Frame());
    }
    return requests;
}

// As "nobody" on the window's end of the pipe: sends every request and reads
// each answer with room for descriptors. Exit status 0 when every request
// was answered and no descriptor came, 1 when one came, 2 when an answer was
// missing.
int AskEverythingAsNobody(int channel, uid_t uid, gid_t gid) {
    // Supplementary groups and the group id are dropped before the user id, since once the uid is
    // nobody the process can no longer change its groups; status 3 marks that failure.
    if (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 || setresuid(uid, uid, uid) != 0) return 3;
    // Answers are reassembled into frames bounded by kMaxAnswerSize.
    platform::CFrameAssembler frames(platform::kMaxAnswerSize);
    bool descriptor = false;
    for (const std::vector<uint8_t>& request : EveryRequest()) {
        if (platform::SendFrame(channel, request) != 0) return 2;
        for (;;) {
            // Reads until one whole answer frame is buffered, so each request is matched by
            // exactly one answer before the next is sent.
            if (frames.Next()) break;
            uint8_t buffer[512];
            iovec part{buffer, sizeof buffer};
            // Room for eight descriptors means any that the helper passes are received and
            // noticed; MSG_CMSG_CLOEXEC keeps them from leaking into any later exec.
            alignas(cmsghdr) char control[CMSG_SPACE(8 * sizeof(int))];
            msghdr message{};
            message.msg_iov = &part;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            const ssize_t got = recvmsg(channel, &message, MSG_CMSG_CLOEXEC);
            // End of stream or an error before the answer is complete counts as a missing answer,
            // status 2.
            if (got <= 0) return 2;
            for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header))
                if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS) descriptor = true;
            frames.Append(buffer, size_t(got));
        }
    }
    return descriptor ? 1 : 0;
}

// For each class the helper runs as this user with one socket end as stdin and reads its greeting
// here; a forked child then drops to nobody and sends every request over the other end.
TEST_F(HelperNetns, NoOperationOfAnyClassHandsADescriptorToTheWindow) {
    REQUIRE_PRIVATE_NETNS();
    const passwd* nobody = getpwnam("nobody");
    ASSERT_TRUE(nobody);
    for (int value = 0; value < platform::kPrivilegedClassCount; ++value) {
        const char* name = platform::InfoOf(PrivilegedClass(value)).name;
        SCOPED_TRACE(name);
        int ends[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        const pid_t helper = fork();
        if (helper == 0) {
            // dup2 leaves the copy on stdin without close-on-exec, while both socketpair ends
            // close on exec, so the helper keeps only stdin.
            dup2(ends[1], STDIN_FILENO);
            execl(HELPER_PATH, HELPER_PATH, name, nullptr);
            // 127 is the child's status when the helper cannot be executed.
            _exit(127);
        }
        // The parent drops its copy of the helper's end, so the helper's input closes once every
        // window end is closed.
        close(ends[1]);
        ASSERT_GT(helper, 0);
        platform::CFrameAssembler frames(platform::kMaxAnswerSize);
        std::vector<uint8_t> greeting;
        ASSERT_EQ(platform::ReceiveFrame(ends[0], frames, greeting, 10000), 0);
        const pid_t window = fork();
        // The child's exit status is AskEverythingAsNobody's result, checked below against the
        // meanings 1 and 2.
        if (window == 0) _exit(AskEverythingAsNobody(ends[0], nobody->pw_uid, nobody->pw_gid));
        ASSERT_GT(window, 0);
        int status = -1;
        ASSERT_EQ(waitpid(window, &status, 0), window);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: a descriptor arrived, 2: an answer was missing";
        // Closing the last window end gives the helper end of input, so it exits and the waitpid
        // below returns.
        close(ends[0]);
        ASSERT_EQ(waitpid(helper, &status, 0), helper);
    }
}

TEST_F(HelperNetns, SwitchesALinkAndChangesItsAddress) {
    REQUIRE_PRIVATE_NETNS();
    // A veth pair with no addresses is enough for state and address changes.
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
    // The link counts as up when ip's JSON "flags" array holds "UP".
    const auto isUp = [&] { return link().at("flags").get<std::set<std::string>>().count("UP") == 1; };

    ASSERT_EQ(helper->Call(platform::EncodeLinkSetState(index, false)).error, 0);
    EXPECT_FALSE(isUp());
    ASSERT_EQ(helper->Call(platform::EncodeLinkSetState(index, true)).error, 0);
    EXPECT_TRUE(isUp());

    // A locally administered unicast address is accepted; ip reports it in lowercase, and the link
    // stays up after the change.
    ASSERT_EQ(helper->Call(platform::EncodeLinkSetAddress(index, {0x02, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E})).error, 0);
    EXPECT_EQ(link().at("address"), "02:1a:2b:3c:4d:5e");
    EXPECT_TRUE(isUp());
    // A group address is refused by the helper itself, and nothing changes.
    EXPECT_EQ(helper->Call(platform::EncodeLinkSetAddress(index, {0x03, 0, 0, 0, 0, 1})).error, EINVAL);
    EXPECT_EQ(link().at("address"), "02:1a:2b:3c:4d:5e");
    // Index 999999 names no link, giving ENODEV.
    EXPECT_EQ(helper->Call(platform::EncodeLinkSetState(999999, true)).error, ENODEV);
}

TEST_F(HelperNetns, ARefusedAuthenticationStartsNothing) {
    REQUIRE_PRIVATE_NETNS();
    // A launcher that exits with 126 or 127 must yield no connection and EACCES.
    for (const char* code : {"126", "127"}) {
        PrivilegedResult result;
        EXPECT_FALSE(CHelperConnection::Start(PrivilegedClass::kCloseConnections, HELPER_PATH, result,
                                              Launcher(std::string("exit ") + code)));
        EXPECT_EQ(result.error, EACCES) << code;
    }
    PrivilegedResult missing;
    // A launcher path that does not exist gives ENOENT.
    EXPECT_FALSE(CHelperConnection::Start(PrivilegedClass::kCloseConnections, HELPER_PATH, missing,
                                          m_dir.File("no-such-pkexec")));
    EXPECT_EQ(missing.error, ENOENT);
}

TEST_F(HelperNetns, PkexecByItsPathWithAMinimalEnvironmentAndOnlyAHelperNobodyElseMayChange) {
    REQUIRE_PRIVATE_NETNS();
    // The window's own environment holds what pkexec must never see.
    setenv("LARKSPUR_TEST_SECRET", "window only", 1);
    const char* oldPath = getenv("PATH");
    const std::string savedPath = oldPath ? oldPath : "";
    // The leading empty element in PATH would mean the current folder; the launcher must see the
    // fixed PATH instead.
    setenv("PATH", ":/usr/bin:/bin", 1);  // an empty element: the current folder
    const std::string seen = m_dir.File("environment");
    PrivilegedResult result;
    // The launcher writes its whole environment to a file, then runs the helper.
    auto helper = CHelperConnection::Start(PrivilegedClass::kEndProcesses, HELPER_PATH, result,
                                           Launcher("env > " + seen + "\nexec \"$@\""));
    // The environment is restored before any ASSERT can leave the test early with it changed.
    setenv("PATH", savedPath.c_str(), 1);
    unsetenv("LARKSPUR_TEST_SECRET");
    ASSERT_TRUE(helper) << result.message;
    std::ifstream in(seen);
    std::set<std::string> names;
    for (std::string line; std::getline(in, line);) {
        // Each variable's name is the text before its first "=".
        names.insert(line.substr(0, line.find('=')));
        if (line.rfind("PATH=", 0) == 0) {
            EXPECT_EQ(line, "PATH=/usr/sbin:/usr/bin:/sbin:/bin");
        }
    }
    EXPECT_EQ(names.count("LARKSPUR_TEST_SECRET"), 0u);
    // Only PATH, PWD and names starting with LANG or LC_ may reach the launcher.
    for (const std::string& name : names)
        EXPECT_TRUE(name == "PATH" || name == "PWD" || name.rfind("LANG", 0) == 0 || name.rfind("LC_", 0) == 0)
            << name;

    // A launcher by name alone would be looked for on PATH: refused.
    PrivilegedResult byName;
    // A launcher named without a path is refused with EINVAL.
    EXPECT_FALSE(CHelperConnection::Start(PrivilegedClass::kEndProcesses, HELPER_PATH, byName, "pkexec"));
    EXPECT_EQ(byName.error, EINVAL);

    // The helper wherever another user could swap it before pkexec runs it.
    const passwd* nobody = getpwnam("nobody");
    ASSERT_TRUE(nobody);
    // Makes a subfolder with the given mode (chmod after mkdir so the umask cannot strip bits),
    // copies the helper into it and gives the copy the given owner with group root.
    const auto place = [&](const std::string& folder, mode_t mode, uid_t owner) {
        mkdir(m_dir.File(folder).c_str(), 0700);
        chmod(m_dir.File(folder).c_str(), mode);
        const std::string copy = m_dir.File(folder + "/larkspur-helper");
        EXPECT_EQ(testsupport::RunCommand({"cp", HELPER_PATH, copy}).exitCode, 0);
        EXPECT_EQ(chown(copy.c_str(), owner, 0), 0);
        return copy;
    };
    // The temporary folder itself is set to 0755, so the cases differ only in their subfolders and
    // file owners.
    chmod(m_dir.Path().c_str(), 0755);
    const struct {
        const char* what;
        std::string helper;
        int error;
    } cases[] = {
        {"a folder anyone may write", place("open", 0777, 0), EPERM},
        {"a folder its group may write", place("group", 0775, 0), 0},  // group root
        {"another user's file in a sticky shared folder", place("sticky-other", 01777, nobody->pw_uid), EPERM},
        {"root's file in a sticky shared folder", place("sticky-root", 01777, 0), 0},
        {"a relative path", "larkspur-helper", EINVAL},
    };
    // Each case must give its expected error, and a connection must exist exactly when that error
    // is 0.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        PrivilegedResult started;
        auto connection = CHelperConnection::Start(PrivilegedClass::kEndProcesses, test.helper, started,
                                                   Launcher("exec \"$@\""));
        EXPECT_EQ(started.error, test.error) << started.message;
        EXPECT_EQ(connection != nullptr, test.error == 0);
    }
}

}  // namespace
