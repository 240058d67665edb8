// IPv6 neighbours on the real kernel inside the private namespace: a veth
// pair into a peer namespace holds entries of every state (a ping makes one
// REACHABLE, others are set as PERMANENT, STALE with the router flag, DELAY,
// NOARP and FAILED); the `arp --family 6` verb lists exactly what
// `ip -j -6 neigh show nud all` lists; entries are set and deleted as `ip`
// sees them; a neighbour advertisement spoofed from the peer namespace (sent
// by a raw ICMPv6 socket here) makes a Restore rule put the guarded hardware
// address back, once.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>

#include "ArpFakes.h"
#include "app/Language.h"
#include "app/report/CommandReport.h"
#include "app/report/ReportFormat.h"
#include "arp/ArpReport.h"
#include "arp/ArpRuleActions.h"
#include "arp/ArpText.h"
#include "arp/QuillArpTable.h"
#include "support/Netns.h"
#include "support/Process.h"

namespace {

constexpr const char* kOwn = "fd00:33::1";
constexpr const char* kPeer = "fd00:33::2";

using Rows = std::multiset<std::string>;

std::string ListMac(std::string mac) {
    std::transform(mac.begin(), mac.end(), mac.begin(), [](char c) { return c == ':' ? '-' : char(std::toupper(c)); });
    return mac;
}

// "address link hardware states router" as `ip -j` gives an entry, in the
// list's forms (hardware address with dashes, states as the State column).
Rows IpNeighbours6() {
    const auto result = testsupport::RunCommand({"ip", "-6", "-j", "neigh", "show", "nud", "all"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    Rows rows;
    for (const auto& row : nlohmann::json::parse(result.output)) {
        std::string states;
        for (const auto& state : row.value("state", nlohmann::json::array()))
            states += (states.empty() ? "" : " ") + state.get<std::string>();
        const bool router = row.contains("router");
        if (router) states += (states.empty() ? "" : ", ") + std::string("router");
        rows.insert(row.at("dst").get<std::string>() + " " + row.at("dev").get<std::string>() + " " +
                    ListMac(row.value("lladdr", "")) + " " + states + " " + (router ? "1" : "0"));
    }
    return rows;
}

report::Document RunVerb(const std::string& family) {
    RegisterArpReportVerbs();
    const report::Verb* verb = report::FindVerb("arp");
    EXPECT_TRUE(verb);
    report::Arguments arguments;
    if (!family.empty()) arguments.options["--family"] = family;
    report::Document document;
    std::string error;
    EXPECT_EQ(verb->run(arguments, document, error), report::kExitOk) << error;
    return document;
}

Rows VerbRows(const report::Document& document) {
    Rows rows;
    for (const auto& row : document.sections.at(0).table.rows)
        rows.insert(row[kArpColAddress] + " " + row[kArpColInterface] + " " + row[kArpColMac] + " " +
                    row[kArpColState] + " " + row[kArpColumnCount]);
    return rows;
}

platform::Neighbour Entry(const char* address, const char* mac, uint32_t type, const char* link = "nd0") {
    platform::Neighbour entry;
    entry.address = *CIpAddress::Parse(address);
    entry.interfaceIndex = if_nametoindex(link);
    std::array<uint8_t, 6> bytes{};
    EXPECT_TRUE(ParseMacText(mac, bytes));
    std::copy(bytes.begin(), bytes.end(), entry.hardware.begin());
    entry.hardwareLength = 6;
    entry.type = type;
    return entry;
}

// Sends, from inside the named namespace, an unsolicited neighbour
// advertisement with the override flag to `to`: "`target` is at `mac`".
// A child process enters the namespace so this one stays where it is.
void SendSpoofedAdvertisement(const char* nsName, const char* to, const char* target, const std::array<uint8_t, 6>& mac) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int ns = open((std::string("/run/netns/") + nsName).c_str(), O_RDONLY | O_CLOEXEC);
        if (ns < 0 || setns(ns, CLONE_NEWNET) != 0) _exit(2);
        const int sock = socket(AF_INET6, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMPV6);
        if (sock < 0) _exit(3);
        // The kernel takes neighbour discovery only from hop limit 255 (one link, never routed).
        const int hops = 255;
        setsockopt(sock, IPPROTO_IPV6, IPV6_UNICAST_HOPS, &hops, sizeof hops);
        struct {
            nd_neighbor_advert advert;
            uint8_t optionType, optionLength;
            uint8_t mac[6];
        } __attribute__((packed)) packet{};
        packet.advert.nd_na_type = ND_NEIGHBOR_ADVERT;
        packet.advert.nd_na_flags_reserved = ND_NA_FLAG_OVERRIDE;  // not solicited: an unasked claim
        inet_pton(AF_INET6, target, &packet.advert.nd_na_target);
        packet.optionType = ND_OPT_TARGET_LINKADDR;
        packet.optionLength = 1;  // in units of eight bytes
        std::memcpy(packet.mac, mac.data(), 6);
        sockaddr_in6 destination{};
        destination.sin6_family = AF_INET6;
        inet_pton(AF_INET6, to, &destination.sin6_addr);
        // The kernel fills in the ICMPv6 checksum of a raw ICMPv6 socket.
        const ssize_t sent =
            sendto(sock, &packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&destination), sizeof destination);
        _exit(sent == ssize_t(sizeof packet) ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

std::string PeerMac() {
    const auto result = testsupport::RunCommand({"ip", "-n", "ndpeer", "-j", "link", "show", "nd1"});
    return ListMac(nlohmann::json::parse(result.output).at(0).at("address"));
}

// Waits until `done` holds or two seconds have passed.
template <typename Done>
bool WaitFor(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class ArpNeighbour6NetnsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const char* source = std::getenv("LARKSPUR_SOURCE_DIR");
        ASSERT_TRUE(source);
        ASSERT_TRUE(LoadLanguageFile(std::string(source) + "/data/Language/English.rc"));
        if (!testsupport::InPrivateNetns()) return;
        testsupport::AddVethPair("nd0", "", "nd1", "");
        testsupport::Ip(std::string("addr add ") + kOwn + "/64 dev nd0 nodad");
        testsupport::AddRouterNamespace("ndpeer", "nd1", "");
        testsupport::Ip(std::string("-n ndpeer addr add ") + kPeer + "/64 dev nd1 nodad");
    }
    void SetUp() override { REQUIRE_PRIVATE_NETNS(); }

    CQuillArpTable m_table{platform::CreateNeighbourTable()};
};

TEST_F(ArpNeighbour6NetnsTest, VerbListsEveryStateAsIpDoes) {
    const auto ping = testsupport::RunCommand({"ping", "-6", "-c", "1", "-W", "2", kPeer});
    ASSERT_EQ(ping.exitCode, 0) << ping.output;
    for (const std::string words : {"fd00:33::9 lladdr 02:00:00:00:00:09 dev nd0 nud permanent",
                                    "fd00:33::8 lladdr 02:00:00:00:00:08 dev nd0 router nud stale",
                                    "fd00:33::7 lladdr 02:00:00:00:00:07 dev nd0 nud delay",
                                    "fd00:33::6 dev nd0 nud failed",
                                    "fd00:33::5 lladdr 02:00:00:00:00:05 dev nd0 nud noarp"})
        testsupport::Ip("-6 neigh replace " + words);

    // The kernel moves entries on by itself (DELAY turns into PROBE): the
    // two snapshots are taken again until they agree, within a deadline.
    Rows reported, listed;
    const bool agreed = WaitFor([&] {
        reported = VerbRows(RunVerb("6"));
        listed = IpNeighbours6();
        return reported == listed;
    });
    EXPECT_TRUE(agreed) << "verb " << testing::PrintToString(reported) << "\nip " << testing::PrintToString(listed);
    EXPECT_EQ(reported.count(std::string(kPeer) + " nd0 " + PeerMac() + " REACHABLE 0"), 1u);
    EXPECT_EQ(reported.count("fd00:33::9 nd0 02-00-00-00-00-09 PERMANENT 0"), 1u);
    EXPECT_EQ(reported.count("fd00:33::8 nd0 02-00-00-00-00-08 STALE, router 1"), 1u);
    EXPECT_EQ(reported.count("fd00:33::6 nd0  FAILED 0"), 1u);
    EXPECT_EQ(reported.count("fd00:33::5 nd0 02-00-00-00-00-05 NOARP 0"), 1u);

    // The default stays the IPv4 cache; "all" holds both; JSON types are typed.
    const report::Document ipv4 = RunVerb("");
    for (const auto& row : ipv4.sections.at(0).table.rows) EXPECT_EQ(row[kArpColAddress].find(':'), std::string::npos);
    const report::Document all = RunVerb("all");
    EXPECT_GE(all.sections.at(0).table.rows.size(), reported.size());
    const auto json = nlohmann::json::parse(report::FormatDocument(RunVerb("6"), report::Format::Json));
    bool sawRouter = false;
    for (const auto& row : json) {
        EXPECT_EQ(row.at("family"), 6);
        ASSERT_TRUE(row.at("router").is_boolean());
        sawRouter |= row.at("router").get<bool>() && row.at("address") == "fd00:33::8";
    }
    EXPECT_TRUE(sawRouter) << json.dump();
    for (const char* address : {"fd00:33::9", "fd00:33::8", "fd00:33::7", "fd00:33::6", "fd00:33::5"})
        testsupport::Ip(std::string("-6 neigh del ") + address + " dev nd0");
}

TEST_F(ArpNeighbour6NetnsTest, EntriesSetAndDeletedAsIpSeesThem) {
    auto inIp = [](const std::string& prefix) {
        const Rows rows = IpNeighbours6();
        return std::count_if(rows.begin(), rows.end(), [&](const std::string& row) { return row.rfind(prefix, 0) == 0; });
    };
    for (uint32_t type : {platform::kNeighbourTypeStatic, platform::kNeighbourTypeDynamic}) {
        const char* state = type == platform::kNeighbourTypeStatic ? "PERMANENT" : "REACHABLE";
        ASSERT_EQ(platform::SetIpv6Neighbour(Entry("fd00:33::20", "02:00:00:00:00:20", type)), 0);
        EXPECT_EQ(inIp(std::string("fd00:33::20 nd0 02-00-00-00-00-20 ") + state), 1) << state;
        // Set again with another hardware address: replaced, never doubled.
        ASSERT_EQ(platform::SetIpv6Neighbour(Entry("fd00:33::20", "02:00:00:00:00:21", type)), 0);
        EXPECT_EQ(inIp("fd00:33::20 "), 1);
        EXPECT_EQ(inIp("fd00:33::20 nd0 02-00-00-00-00-21 "), 1);
        ASSERT_EQ(platform::DeleteIpv6Neighbour(Entry("fd00:33::20", "02:00:00:00:00:21", type)), 0);
        EXPECT_EQ(inIp("fd00:33::20 "), 0);
        EXPECT_EQ(platform::DeleteIpv6Neighbour(Entry("fd00:33::20", "02:00:00:00:00:21", type)), ENOENT);
    }
    // What the kernel would take but no cache entry should be.
    auto ipv4 = Entry("fd00:33::21", "02:00:00:00:00:22", platform::kNeighbourTypeStatic);
    ipv4.address = CIpAddress::FromIpv4(inet_addr("10.0.0.1"));
    auto noLink = Entry("fd00:33::21", "02:00:00:00:00:22", platform::kNeighbourTypeStatic);
    noLink.interfaceIndex = 0;
    auto shortMac = Entry("fd00:33::21", "02:00:00:00:00:22", platform::kNeighbourTypeStatic);
    shortMac.hardwareLength = 4;
    for (const auto& bad : {ipv4, noLink, shortMac, Entry("ff02::1", "02:00:00:00:00:22", 4),
                            Entry("::1", "02:00:00:00:00:22", 4), Entry("::", "02:00:00:00:00:22", 4)})
        EXPECT_EQ(platform::SetIpv6Neighbour(bad), EINVAL) << bad.address.ToText();
    EXPECT_EQ(platform::DeleteIpv6Neighbour(noLink), EINVAL);
    EXPECT_EQ(inIp("fd00:33::21 "), 0);
}

TEST_F(ArpNeighbour6NetnsTest, ARestoreRulePutsTheGuardedAddressBackAfterASpoofedAdvertisement) {
    ASSERT_EQ(testsupport::RunCommand({"ping", "-6", "-c", "1", "-W", "2", kPeer}).exitCode, 0);
    const std::string guarded = PeerMac();
    FakeLauncher launcher;
    FakeSound sound;
    class NoNotices : public IArpNotifier {
        void ShowArpNotice(const CArpEntry&, const std::string&) override {}
    } notifier;
    std::vector<std::string> log;
    CArpRuleActions actions({[this](const platform::Neighbour& row) { return m_table.SetEntry(row); }, launcher,
                             sound, notifier, [&](const std::string& line) { log.push_back(line); }});
    RuleListener listener(m_table, actions);
    m_table.listener = &listener;
    auto rule = std::make_unique<CArpRule>();
    rule->enabled = true;
    rule->ipv6 = true;
    rule->ipOn = true;
    ASSERT_TRUE(ParseIpv6Prefix("fd00:33::/64", rule->ip6, rule->prefixLength6));
    rule->macOn = true;
    std::array<uint8_t, 6> bytes{};
    ASSERT_TRUE(ParseMacText(guarded, bytes));
    rule->mac.assign(bytes.begin(), bytes.end());
    rule->actions = kArpActionRestore;
    m_table.AddRule(std::move(rule));
    m_table.Refresh();
    EXPECT_TRUE(log.empty());

    auto peerHas = [](const std::string& mac) {
        const Rows rows = IpNeighbours6();
        return std::any_of(rows.begin(), rows.end(), [&](const std::string& row) {
            return row.rfind(std::string(kPeer) + " nd0 " + mac + " ", 0) == 0;
        });
    };
    const std::array<uint8_t, 6> spoofed{0x02, 0, 0, 0, 0x0A, 0x0B};
    SendSpoofedAdvertisement("ndpeer", kOwn, kPeer, spoofed);
    ASSERT_TRUE(WaitFor([&] { return peerHas("02-00-00-00-0A-0B"); })) << testing::PrintToString(IpNeighbours6());

    m_table.Refresh();  // sees the spoofed address, rewrites once
    ASSERT_EQ(log.size(), 1u) << testing::PrintToString(log);
    EXPECT_NE(log[0].find(std::string(kPeer) + ": 02-00-00-00-0A-0B -> " + guarded), std::string::npos) << log[0];
    EXPECT_TRUE(peerHas(guarded)) << testing::PrintToString(IpNeighbours6());
    m_table.Refresh();  // sees its own rewrite: nothing more
    m_table.Refresh();
    EXPECT_EQ(log.size(), 1u) << testing::PrintToString(log);
    m_table.listener = nullptr;
}

}  // namespace
