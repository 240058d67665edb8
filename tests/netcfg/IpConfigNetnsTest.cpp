// The IP Config engine on the real kernel inside the private namespace: a
// veth link whose peer sits in a router namespace, with IPv4 and IPv6
// addresses and default routes through it. Links and addresses are compared
// with `ip -j -d link` and `ip -j addr`; the counters move after known UDP
// traffic; the report verbs agree with the engine and refuse unknown names.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/if.h>
#include <netinet/in.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "app/Language.h"
#include "app/StringIds.h"
#include "app/report/CommandReport.h"
#include "platform/IpAddress.h"
#include "netcfg/IpConfigReport.h"
#include "netcfg/IpConfigRows.h"
#include "netcfg/QuillIfConfig.h"
#include "support/Netns.h"
#include "support/Process.h"
#include "support/TempDir.h"

namespace {

// Runs the command, records a failure with its output if it exits nonzero, and parses the output
// as JSON; unparsable output throws out of the test.
nlohmann::json IpJson(const std::vector<std::string>& argv) {
    const auto result = testsupport::RunCommand(argv);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return nlohmann::json::parse(result.output);
}

// "ab:cd:..." as the engine's hardware address text writes it ("AB-CD-...").
std::string HyphenForm(std::string colonText) {
    // For example "02:00:5e:10:ab:01" becomes "02-00-5E-10-AB-01"; the cast to unsigned char keeps
    // toupper defined for every byte.
    for (char& c : colonText) c = c == ':' ? '-' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return colonText;
}

std::string AddressText(const platform::LinkAddress& address) {
    // IPv6 takes all sixteen bytes; IPv4 copies the first four as they lie in the buffer, the
    // layout inet_pton wrote.
    if (address.ipv6) return CIpAddress::FromIpv6(address.address.data()).ToText();
    uint32_t ipv4 = 0;
    std::memcpy(&ipv4, address.address.data(), 4);
    return CIpAddress::FromIpv4(ipv4).ToText();
}

class IpConfigNetnsTest : public ::testing::Test {
protected:
    // Loads the English texts once for the suite; GetString results below depend on it.
    static void SetUpTestSuite() {
        const char* source = std::getenv("LARKSPUR_SOURCE_DIR");
        ASSERT_TRUE(source && LoadLanguageFile(std::string(source) + "/data/Language/English.rc"));
    }

    // REQUIRE_PRIVATE_NETNS comes first so nothing touches the machine's own links; m_linked is
    // static, so the links, addresses and routes are built once per process and every later test
    // sees them.
    void SetUp() override {
        REQUIRE_PRIVATE_NETNS();
        if (m_linked) return;
        testsupport::AddVethPair("ic0", "10.61.0.1/24", "ic1", "");
        testsupport::AddRouterNamespace("icpeer", "ic1", "10.61.0.2/24");
        testsupport::Ip("link set ic0 mtu 1400");
        testsupport::Ip("addr add 10.62.0.1/16 dev ic0");
        // nodad skips duplicate address detection so the address is usable at once instead of
        // tentative.
        testsupport::Ip("-6 addr add fd00:61::1/64 dev ic0 nodad");
        testsupport::Ip("route add default via 10.61.0.2 dev ic0");
        // With the IPv4 default route above, this gives ic0 two gateways, IPv4 first, as
        // AdapterGateways is expected to list them.
        testsupport::Ip("-6 route add default via fd00:61::2 dev ic0");
        m_linked = true;
    }

    // Returns a copy of the named link's row, or records a failure and returns an empty row so the
    // test carries on.
    static CIfRow Row(CQuillIfConfig& engine, const std::string& name) {
        for (const CIfRow& row : engine.GetRows())
            if (row.link.name == name) return row;
        ADD_FAILURE() << "no link " << name;
        return {};
    }

    static inline bool m_linked = false;
};

TEST_F(IpConfigNetnsTest, LinksAgreeWithIpLink) {
    CQuillIfConfig engine;
    ASSERT_EQ(engine.Refresh(), 0u);
    // Rows keyed by ifindex to match `ip link` entries; the size check then demands exactly as
    // many links as ip shows.
    std::map<uint32_t, CIfRow> rows;
    for (const CIfRow& row : engine.GetRows()) rows[row.link.index] = row;
    const nlohmann::json links = IpJson({"ip", "-j", "-d", "link"});
    ASSERT_EQ(rows.size(), links.size());
    for (const auto& link : links) {
        const CIfRow& row = rows.at(link.at("ifindex").get<uint32_t>());
        const std::string name = link.at("ifname");
        EXPECT_EQ(row.link.name, name);
        EXPECT_EQ(row.link.mtu, link.at("mtu").get<uint32_t>()) << name;
        // A link ip shows without "address" must give empty hardware text from the engine.
        EXPECT_EQ(HardwareAddressText(row.link.hardwareAddress), HyphenForm(link.value("address", ""))) << name;
        const auto flags = link.at("flags").get<std::set<std::string>>();
        EXPECT_EQ((row.link.flags & IFF_UP) != 0, flags.count("UP") == 1) << name;
        const bool operational = OperationalStatus(row.link) == kOperOperational;
        // Operational means operstate UP, or UNKNOWN with LOWER_UP, which is how the loopback
        // reports itself.
        EXPECT_EQ(operational, link.at("operstate") == "UP" || (link.at("operstate") == "UNKNOWN" && flags.count("LOWER_UP")))
            << name;
    }
    // In a fresh namespace the loopback has index 1.
    EXPECT_EQ(InterfaceType(rows.at(1).link.hardwareType), kIfTypeLoopback);
    // The MTU set in SetUp.
    EXPECT_EQ(Row(engine, "ic0").link.mtu, 1400u);
}

TEST_F(IpConfigNetnsTest, AddressesAndGatewaysAgreeWithIpAddr) {
    CQuillIfConfig engine;
    ASSERT_EQ(engine.Refresh(), 0u);
    std::set<std::string> expected, found;
    for (const auto& link : IpJson({"ip", "-j", "addr"}))
        for (const auto& info : link.at("addr_info"))
            expected.insert(link.at("ifname").get<std::string>() + " " + info.at("local").get<std::string>() + "/" +
                            std::to_string(info.at("prefixlen").get<int>()) + " " + info.value("broadcast", "-"));
    for (const CIfRow& row : engine.GetRows())
        for (const auto& address : row.addresses) {
            const std::string text = AddressText(address);
            std::string broadcast = "-";
            // A zero broadcast field means none and is written "-" to match ip's missing key.
            if (address.broadcast) broadcast = CIpAddress::FromIpv4(address.broadcast).ToText();
            found.insert(row.link.name + " " + text + "/" + std::to_string(address.prefixLength) + " " + broadcast);
        }
    EXPECT_EQ(found, expected);
    EXPECT_EQ(found.count("ic0 10.62.0.1/16 -"), 1u);
    EXPECT_EQ(found.count("ic0 fd00:61::1/64 -"), 1u);

    const CIfRow ic0 = Row(engine, "ic0");
    EXPECT_EQ(AdapterGateways(ic0), (std::vector<std::string>{"10.61.0.2", "fd00:61::2"}));
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(AdapterAddresses(ic0), (Pairs{{"10.61.0.1", "255.255.255.0"}, {"10.62.0.1", "255.255.0.0"}}));
}

// Every next hop of a multipath default route, and an IPv4 default route's
// IPv6 next hop, is a gateway of its adapter, as `ip -j route` lists them.
TEST_F(IpConfigNetnsTest, GatewaysOfMultipathAndIpv6NextHopsAgreeWithIpRoute) {
    // A second veth link gives the multipath route its other next hop.
    testsupport::AddVethPair("icm0", "10.69.0.1/24", "icm1", "");
    testsupport::Ip("route replace default nexthop via 10.61.0.2 dev ic0 nexthop via 10.69.0.2 dev icm0");
    // `via inet6` gives an IPv4 default route an IPv6 next hop, so fd00:61::2 appears twice on
    // ic0.
    testsupport::Ip("route add default via inet6 fd00:61::2 dev ic0 metric 50");
    std::map<std::string, std::multiset<std::string>> expected;
    // Collects expected gateways per device from both families: multipath routes list hops under
    // "nexthops", and a hop's gateway is in "via.host" when it is of the other family, else in
    // "gateway".
    for (const char* family : {"-4", "-6"})
        for (const auto& route : IpJson({"ip", family, "-j", "route", "show", "default"})) {
            const auto add = [&](const nlohmann::json& hop) {
                const std::string gateway =
                    hop.contains("via") ? hop.at("via").at("host").get<std::string>() : hop.value("gateway", "");
                if (!gateway.empty()) expected[hop.at("dev")].insert(gateway);
            };
            if (route.contains("nexthops"))
                for (const auto& hop : route.at("nexthops")) add(hop);
            else
                add(route);
        }
    CQuillIfConfig engine;
    ASSERT_EQ(engine.Refresh(), 0u);
    for (const char* name : {"ic0", "icm0"}) {
        const std::vector<std::string> gateways = AdapterGateways(Row(engine, name));
        EXPECT_EQ(std::multiset<std::string>(gateways.begin(), gateways.end()), expected[name]) << name;
    }
    EXPECT_EQ(expected["icm0"], (std::multiset<std::string>{"10.69.0.2"}));
    EXPECT_EQ(expected["ic0"].count("fd00:61::2"), 2u);  // the IPv6 default and the IPv4 one through IPv6
    // Puts back the single default route of SetUp and drops icm0, since the namespace setup is
    // shared with the other tests.
    testsupport::Ip("route del default via inet6 fd00:61::2 dev ic0 metric 50");
    testsupport::Ip("route replace default via 10.61.0.2 dev ic0");
    testsupport::Ip("link del icm0");
}

TEST_F(IpConfigNetnsTest, CountersMoveAfterKnownTraffic) {
    CQuillIfConfig engine;
    ASSERT_EQ(engine.Refresh(), 0u);
    const platform::LinkCounters before = Row(engine, "ic0").link.counters;

    constexpr int kDatagrams = 20;
    constexpr size_t kPayload = 200;
    // Port 9 is the discard port; nothing needs to answer because only ic0's own counters are
    // checked.
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(9);
    inet_pton(AF_INET, "10.61.0.2", &peer.sin_addr);
    const std::string payload(kPayload, 'x');
    for (int i = 0; i < kDatagrams; ++i)
        ASSERT_EQ(sendto(fd, payload.data(), payload.size(), 0, reinterpret_cast<sockaddr*>(&peer), sizeof peer),
                  static_cast<ssize_t>(kPayload));
    close(fd);

    // The datagrams leave once the peer's address is resolved; wait for them with a deadline.
    const uint64_t frame = kPayload + 8 + 20 + 14;  // UDP, IPv4 and Ethernet headers
    platform::LinkCounters after = before;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Refreshes until 20 more packets are counted or ten seconds pass; the unsigned differences
    // are safe as long as the counters only grow.
    while (after.txPackets - before.txPackets < kDatagrams && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
        ASSERT_EQ(engine.Refresh(), 0u);
        after = Row(engine, "ic0").link.counters;
    }
    EXPECT_GE(after.txPackets - before.txPackets, uint64_t{kDatagrams});
    EXPECT_GE(after.txBytes - before.txBytes, kDatagrams * frame);
    EXPECT_GE(after.rxPackets - before.rxPackets, 1u);  // at least the peer's ARP answer
}

TEST_F(IpConfigNetnsTest, SpeedIsTakenOnlyFromTheSysfsOfThisNamespace) {
    // The /sys of this process belongs to the machine's namespace; a sysfs
    // mounted here shows this namespace's links.
    testsupport::TempDir dir;
    // Mounted read-only; the engine is built on this mount's class/net path and the row copied
    // before the unmount.
    ASSERT_EQ(mount("sysfs", dir.Path().c_str(), "sysfs", MS_RDONLY, nullptr), 0) << strerror(errno);
    CQuillIfConfig engine(platform::CreateLinkTable(dir.Path() + "/class/net"));
    const uint32_t refreshed = engine.Refresh();
    const CIfRow ic0 = Row(engine, "ic0");
    // Unmounts before the assertion, because a failing ASSERT returns and would leave the mount
    // behind.
    umount(dir.Path().c_str());
    ASSERT_EQ(refreshed, 0u);
    EXPECT_GT(ic0.link.speedMbps, 0);  // veth reports a nominal speed

    // The machine's /sys has no ic0 of this index and address: no speed rather than a stranger's.
    CQuillIfConfig hostSysfs;
    ASSERT_EQ(hostSysfs.Refresh(), 0u);
    // -1 stands for no speed known.
    EXPECT_EQ(Row(hostSysfs, "ic0").link.speedMbps, -1);
}

TEST_F(IpConfigNetnsTest, ReportVerbsWriteTheEngineRowsAndRefuseUnknownNames) {
    // The verbs must be registered before FindVerb can find them.
    RegisterInterfacesReportVerbs();
    RegisterAdaptersReportVerbs();
    report::Arguments args;
    args.options["--interface"] = "ic0";

    report::Document interfaces;
    std::string error;
    ASSERT_EQ(report::FindVerb("interfaces")->run(args, interfaces, error), report::kExitOk) << error;
    ASSERT_EQ(interfaces.sections.size(), 1u);
    std::multimap<std::string, std::string> values;
    // Maps the property in column 1 to its value in column 2; a multimap because ic0 has two IPv4
    // address rows.
    for (const auto& row : interfaces.sections[0].table.rows) values.emplace(row[1], row[2]);
    // Numbers are grouped with a space, so the MTU 1400 reads "1 400".
    EXPECT_EQ(values.find(GetString(IDS_ROW_MTU))->second, "1 400");
    EXPECT_EQ(values.count(GetString(IDS_ROW_IP_ADDRESS)), 2u);
    EXPECT_EQ(values.find(GetString(IDS_ROW_IPV6_ADDRESS))->second, "fd00:61::1/64");

    report::Document adapters;
    ASSERT_EQ(report::FindVerb("adapters")->run(args, adapters, error), report::kExitOk) << error;
    ASSERT_EQ(adapters.sections.size(), 3u);  // properties, addresses, gateways
    // The gateway section numbers its rows from 1, IPv4 first.
    EXPECT_EQ(adapters.sections[2].table.rows,
              (std::vector<std::vector<std::string>>{{"1", "10.61.0.2"}, {"2", "fd00:61::2"}}));

    // Both verbs must refuse an unknown interface with a usage exit and name it in the error.
    for (const char* verb : {"interfaces", "adapters"}) {
        report::Arguments unknown;
        unknown.options["--interface"] = "no-such-link0";
        report::Document document;
        EXPECT_EQ(report::FindVerb(verb)->run(unknown, document, error), report::kExitUsage) << verb;
        EXPECT_NE(error.find("no-such-link0"), std::string::npos) << error;
    }
}

}  // namespace
