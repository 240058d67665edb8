// The neighbour layer, the ARP engine and the `arp` verb on the real kernel
// inside the private namespace: a veth pair into a peer namespace; pinging
// the peer makes its entry appear; a static and a dynamic entry set and
// deleted, each compared with `ip -4 neigh`; the best interface; the verb's
// rows against `ip -4 -j neigh`; an ARP request answered by the peer; a
// Restore rule putting the guarded address back after the peer's changed;
// the peer's new entry written to the ARP log.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <net/if.h>

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <tuple>

#include "app/Language.h"
#include "app/report/CommandReport.h"
#include "ArpFakes.h"
#include "arp/ArpLog.h"
#include "arp/ArpRuleActions.h"
#include "arp/ArpReport.h"
#include "arp/ArpText.h"
#include "arp/QuillArpTable.h"
#include "support/Netns.h"
#include "platform/arp/ArpRequest.h"
#include "support/Process.h"
#include "support/TempDir.h"

namespace {

constexpr const char* kPeer = "10.2.0.2";

// "address MAC type" per row, MAC in the list's form.
using Rows = std::set<std::string>;

std::string Key(const std::string& address, const std::string& mac, uint32_t type) {
    return address + " " + mac + " " + std::to_string(type);
}

// Maps the JSON "state" array of `ip -j neigh` onto the engine's type numbers; the checks run in
// order, so PERMANENT wins over any other state, and an empty or unknown array gives Other.
uint32_t TypeOfIpStates(const nlohmann::json& states) {
    auto has = [&](const char* name) { return std::find(states.begin(), states.end(), name) != states.end(); };
    if (has("PERMANENT")) return platform::kNeighbourTypeStatic;
    if (has("REACHABLE") || has("STALE") || has("DELAY") || has("PROBE")) return platform::kNeighbourTypeDynamic;
    if (has("FAILED") || has("INCOMPLETE")) return platform::kNeighbourTypeInvalid;
    return platform::kNeighbourTypeOther;
}

// "aa:bb:..." as "AA-BB-...".
std::string ListMac(std::string mac) {
    // e.g. "02:00:00:00:0a:0b" becomes "02-00-00-00-0A-0B"; an empty text stays empty.
    std::replace(mac.begin(), mac.end(), ':', '-');
    std::transform(mac.begin(), mac.end(), mac.begin(), ::toupper);
    return mac;
}

// Every IPv4 neighbour `ip` knows, in every state.
Rows IpNeighbours() {
    // "nud all" also lists entries in states that a plain `ip neigh show` leaves out, so nothing
    // the engine sees is missing here.
    const auto result = testsupport::RunCommand({"ip", "-4", "-j", "neigh", "show", "nud", "all"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    Rows rows;
    for (const auto& row : nlohmann::json::parse(result.output))
        rows.insert(Key(row.at("dst"), ListMac(row.value("lladdr", "")), TypeOfIpStates(row.value("state", nlohmann::json::array()))));
    return rows;
}

Rows EngineRows(CQuillArpTable& table) {
    // Refreshing first makes the entries reflect the kernel at this moment; removed entries still
    // held by the table are skipped below because the kernel no longer has them.
    table.Refresh();
    Rows rows;
    for (const CArpEntry& entry : table.Entries()) {
        // `ip -4` lists IPv4 only.
        if (entry.status == EArpStatus::kRemoved || entry.address.IsIpv6()) continue;
        rows.insert(Key(entry.address.ToText(), MacText(entry.hardware.data(), entry.hardwareLength), entry.type));
    }
    return rows;
}

std::string PeerMac() {
    // `-n arppeer` reads the link inside the peer namespace; the JSON is an array with one
    // element, the one link asked for.
    const auto result = testsupport::RunCommand({"ip", "-n", "arppeer", "-j", "link", "show", "arp1"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return ListMac(nlohmann::json::parse(result.output).at(0).at("address"));
}

// Builds a neighbour on arp0 from text; both "02:00:..." and "02-00-..." forms are given to
// ParseMacText by the tests. The address stays in network order, as inet_addr returns it.
platform::Ipv4Neighbour Entry(const char* address, const char* mac, uint32_t type) {
    platform::Ipv4Neighbour entry;
    entry.address = inet_addr(address);
    entry.interfaceIndex = if_nametoindex("arp0");
    std::array<uint8_t, 6> bytes{};
    EXPECT_TRUE(ParseMacText(mac, bytes));
    std::copy(bytes.begin(), bytes.end(), entry.hardware.begin());
    entry.hardwareLength = 6;
    entry.type = type;
    return entry;
}

class ArpNetnsTest : public ::testing::Test {
protected:
    // Loads the language file before the namespace check, so it loads even where the veth setup is
    // skipped; without a private namespace, each test stops in SetUp through REQUIRE_PRIVATE_NETNS
    // and touches no interface.
    static void SetUpTestSuite() {
        // The list's type texts: distinct only with the language file loaded.
        const char* source = std::getenv("LARKSPUR_SOURCE_DIR");
        ASSERT_TRUE(source);
        ASSERT_TRUE(LoadLanguageFile(std::string(source) + "/data/Language/English.rc"));
        if (!testsupport::InPrivateNetns()) return;
        // arp1 gets no address here; its address, kPeer/24, comes only from AddRouterNamespace.
        testsupport::AddVethPair("arp0", "10.2.0.1/24", "arp1", "");
        testsupport::AddRouterNamespace("arppeer", "arp1", std::string(kPeer) + "/24");
    }
    void SetUp() override { REQUIRE_PRIVATE_NETNS(); }

    // gtest builds a new fixture for every test, so each test starts from a table that has not
    // been refreshed yet.
    CQuillArpTable m_table{platform::CreateNeighbourTable()};
};

TEST_F(ArpNetnsTest, PingingThePeerMakesItsEntryAppear) {
    m_table.Refresh();
    const auto result = testsupport::RunCommand({"ping", "-c", "1", "-W", "2", kPeer});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    // The ping's answer needed the peer's address: the entry is there now.
    const Rows rows = EngineRows(m_table);
    EXPECT_EQ(rows.count(Key(kPeer, PeerMac(), platform::kNeighbourTypeDynamic)), 1u) << testing::PrintToString(rows);
    const auto peer = std::find_if(m_table.Entries().begin(), m_table.Entries().end(),
                                   [](const CArpEntry& entry) { return entry.address == CIpAddress::FromIpv4(inet_addr(kPeer)); });
    ASSERT_NE(peer, m_table.Entries().end());
    EXPECT_EQ(peer->interfaceIndex, if_nametoindex("arp0"));
    EXPECT_EQ(peer->status, EArpStatus::kNew);
}

TEST_F(ArpNetnsTest, StaticAndDynamicEntriesSetAndDeletedAsIpSeesThem) {
    // The same set, replace and delete cycle runs once per type, so both the static and the
    // dynamic paths are checked against `ip`.
    for (uint32_t type : {platform::kNeighbourTypeStatic, platform::kNeighbourTypeDynamic}) {
        const auto entry = Entry("10.2.0.9", "02:00:00:00:00:09", type);
        ASSERT_EQ(platform::SetIpv4Neighbour(entry), 0);
        const std::string key = Key("10.2.0.9", "02-00-00-00-00-09", type);
        EXPECT_EQ(IpNeighbours().count(key), 1u) << testing::PrintToString(IpNeighbours());
        EXPECT_EQ(EngineRows(m_table).count(key), 1u);
        // A second set replaces the entry.
        const auto replaced = Entry("10.2.0.9", "02-00-00-00-00-0A", type);
        ASSERT_EQ(platform::SetIpv4Neighbour(replaced), 0);
        EXPECT_EQ(IpNeighbours().count(Key("10.2.0.9", "02-00-00-00-00-0A", type)), 1u);

        // Deleted through the table; the direct delete below returning ENOENT then shows the
        // kernel entry is really gone.
        ASSERT_EQ(m_table.DeleteEntry(platform::ToNeighbour(replaced)), 0);
        for (const std::string& row : IpNeighbours()) EXPECT_NE(row.rfind("10.2.0.9 ", 0), 0u) << row;
        EXPECT_EQ(platform::DeleteIpv4Neighbour(replaced), ENOENT);
    }
}

TEST_F(ArpNetnsTest, RefusesEntriesWithoutInterfaceAddressOrSixBytes) {
    // Each bad copy differs from a valid entry in one field only, so every EINVAL comes from that
    // field alone.
    auto entry = Entry("10.2.0.10", "02:00:00:00:00:10", platform::kNeighbourTypeStatic);
    auto noInterface = entry;
    noInterface.interfaceIndex = 0;
    auto noAddress = entry;
    noAddress.address = 0;
    auto shortAddress = entry;
    shortAddress.hardwareLength = 4;
    for (const auto& bad : {noInterface, noAddress, shortAddress}) EXPECT_EQ(platform::SetIpv4Neighbour(bad), EINVAL);
    EXPECT_EQ(platform::DeleteIpv4Neighbour(noInterface), EINVAL);
}

TEST_F(ArpNetnsTest, BestInterfaceIsTheVethOfThePeersNetwork) {
    uint32_t index = 0;
    ASSERT_EQ(m_table.BestInterface(inet_addr("10.2.0.77"), index), 0);
    EXPECT_EQ(index, if_nametoindex("arp0"));
    EXPECT_EQ(m_table.BestInterface(inet_addr("192.0.2.1"), index), ENETUNREACH);
}

TEST_F(ArpNetnsTest, ReportVerbListsWhatIpLists) {
    ASSERT_EQ(testsupport::RunCommand({"ping", "-c", "1", "-W", "2", kPeer}).exitCode, 0);
    ASSERT_EQ(platform::SetIpv4Neighbour(Entry("10.2.0.11", "02-00-00-00-00-11", platform::kNeighbourTypeStatic)), 0);
    RegisterArpReportVerbs();
    const report::Verb* verb = report::FindVerb("arp");
    ASSERT_TRUE(verb);
    report::Document document;
    std::string error;
    // The verb runs with no arguments and must fill exactly one section with one table.
    ASSERT_EQ(verb->run({}, document, error), report::kExitOk) << error;
    ASSERT_EQ(document.sections.size(), 1u);
    const report::Table& table = document.sections[0].table;
    ASSERT_EQ(table.columns.size(), size_t(kArpColumnCount) + 2);  // with the JSON-only router and family
    Rows reported;
    for (const auto& row : table.rows) {
        if (row[0].rfind("10.2.0.", 0) == 0) {
            EXPECT_EQ(row[kArpColInterfaceAddress], "10.2.0.1") << row[0];
            EXPECT_EQ(row[kArpColInterface], "arp0") << row[0];
        }
        // Columns 0, 2 and 4 are compared as address, MAC and type text, the form built for the
        // expected set below.
        reported.insert(row[0] + " " + row[2] + " " + row[4]);
    }
    Rows expected;
    for (const std::string& row : IpNeighbours()) {
        if (row.rfind("0.0.0.0 ", 0) == 0) continue;  // the loopback link's own entry, no neighbour
        // The type as the list writes it: the last word is the number.
        const auto blank = row.rfind(' ');
        expected.insert(row.substr(0, blank) + " " + ArpTypeText(std::stoul(row.substr(blank + 1))));
    }
    EXPECT_EQ(reported, expected);
    EXPECT_EQ(reported.count("10.2.0.11 02-00-00-00-00-11 Static"), 1u) << testing::PrintToString(reported);
    // Removes the static entry again so it does not show up in the rows of other tests.
    ASSERT_EQ(platform::DeleteIpv4Neighbour(Entry("10.2.0.11", "02-00-00-00-00-11", 0)), 0);
}

TEST_F(ArpNetnsTest, AnArpRequestGetsThePeersRealAddress) {
    std::array<uint8_t, 6> mac{};
    ASSERT_EQ(platform::SendArpRequest(inet_addr(kPeer), mac), 0);
    EXPECT_EQ(MacText(mac.data(), 6), PeerMac());
    // Nobody at the address, and no route to it.
    EXPECT_EQ(platform::SendArpRequest(inet_addr("10.2.0.99"), mac, 300), ETIMEDOUT);
    EXPECT_EQ(platform::SendArpRequest(inet_addr("192.0.2.1"), mac, 300), ENETUNREACH);
}

TEST_F(ArpNetnsTest, ARestoreRulePutsTheGuardedAddressBackWhenThePeerChangesIt) {
    ASSERT_EQ(testsupport::RunCommand({"ping", "-c", "1", "-W", "2", kPeer}).exitCode, 0);
    // The peer's real MAC, taken in the list's dash form while the kernel still has the true
    // entry.
    const std::string guarded = PeerMac();
    FakeLauncher launcher;
    FakeSound sound;
    class NoNotices : public IArpNotifier {
        void ShowArpNotice(const CArpEntry&, const std::string&) override {}
    } notifier;
    std::vector<std::string> log;
    // The Restore action writes through the same table that raised the event, and each log line
    // lands in the vector.
    CArpRuleActions actions({[this](const platform::Neighbour& row) { return m_table.SetEntry(row); }, launcher,
                             sound, notifier, [&](const std::string& line) { log.push_back(line); }});
    RuleListener listener(m_table, actions);
    // The table's events go to the listener until it is cleared below; the listener and actions
    // are locals, so the pointer must be cleared before they go.
    m_table.listener = &listener;
    auto rule = std::make_unique<CArpRule>();
    rule->enabled = true;
    rule->ipOn = true;
    rule->ip = inet_addr(kPeer);
    rule->macOn = true;
    std::array<uint8_t, 6> bytes{};
    ASSERT_TRUE(ParseMacText(guarded, bytes));
    rule->mac.assign(bytes.begin(), bytes.end());
    rule->actions = kArpActionRestore;
    m_table.AddRule(std::move(rule));
    // The peer still has the guarded MAC: the rule matches, there is nothing to restore and no log
    // line.
    m_table.Refresh();
    EXPECT_TRUE(log.empty());

    // The peer takes another address and asks for ours: its request carries
    // the new address, which our kernel takes for the peer's.
    const std::string spoofed = "02:00:00:00:0A:0B";
    ASSERT_EQ(testsupport::RunCommand({"ip", "-n", "arppeer", "link", "set", "arp1", "address", spoofed}).exitCode, 0);
    ASSERT_EQ(testsupport::RunCommand({"ip", "-n", "arppeer", "neigh", "flush", "all"}).exitCode, 0);
    ASSERT_EQ(testsupport::RunCommand({"ip", "netns", "exec", "arppeer", "ping", "-c", "1", "-W", "2", "10.2.0.1"})
                  .exitCode, 0);
    // Matches the peer's address and a MAC as a prefix, whatever the type.
    auto peerIn = [](const Rows& rows, const std::string& mac) {
        return std::any_of(rows.begin(), rows.end(), [&](const std::string& row) {
            return row.rfind(std::string(kPeer) + " " + mac + " ", 0) == 0;
        });
    };
    ASSERT_TRUE(peerIn(IpNeighbours(), ListMac(spoofed))) << testing::PrintToString(IpNeighbours());

    m_table.Refresh();  // sees the change, rewrites once
    ASSERT_EQ(log.size(), 1u);
    // The single line names the change as "<seen MAC> -> <restored MAC>".
    EXPECT_NE(log[0].find(ListMac(spoofed) + " -> " + guarded), std::string::npos) << log[0];
    EXPECT_TRUE(peerIn(IpNeighbours(), guarded)) << testing::PrintToString(IpNeighbours());
    // The kernel now holds the guarded MAC, so the rule finds nothing to restore again.
    m_table.Refresh();  // sees its own rewrite: nothing more
    EXPECT_EQ(log.size(), 1u);
    m_table.listener = nullptr;
    std::string colons = guarded;
    std::replace(colons.begin(), colons.end(), '-', ':');
    // The peer's real MAC is set back in `ip`'s colon form, so later tests read the same PeerMac.
    ASSERT_EQ(testsupport::RunCommand({"ip", "-n", "arppeer", "link", "set", "arp1", "address", colons}).exitCode, 0);
}

TEST_F(ArpNetnsTest, ThePeersNewEntryBecomesALineOfTheArpLog) {
    // The flush makes the peer's entry absent, so the ping below has to make it anew and the table
    // reports it as added.
    ASSERT_EQ(testsupport::RunCommand({"ip", "neigh", "flush", "dev", "arp0"}).exitCode, 0);
    testsupport::TempDir dir;
    auto log = std::make_unique<CArpLog>(CArpLogOptions{dir.File(CArpLog::kFolderName), {}, {}});
    // The log page's part: what the table reports as added.
    class ToLog : public IArpListener {
    public:
        explicit ToLog(CArpLog& log) : m_log(log) {}
        void OnEntryAdded(CArpEntry& entry) override { m_log.Add(entry, kArpLogAdded); }
        void OnEntryChanged(CArpEntry&) override {}
        void OnEntryRemoved(CArpEntry&) override {}
        void OnRuleMatched(const CArpRule&, CArpEntry&) override {}
        void OnRulesChanged() override {}

    private:
        CArpLog& m_log;
    } toLog(*log);
    m_table.listener = &toLog;
    // This first refresh takes in what the kernel has after the flush; the assertion then shows
    // the peer is not among those entries.
    m_table.Refresh();
    ASSERT_TRUE(std::none_of(m_table.Entries().begin(), m_table.Entries().end(),
                             [](const CArpEntry& entry) { return entry.address == CIpAddress::FromIpv4(inet_addr(kPeer)); }));
    ASSERT_EQ(testsupport::RunCommand({"ping", "-c", "1", "-W", "2", kPeer}).exitCode, 0);
    // This refresh finds the peer's new entry; ToLog passes it to the log as an added line.
    m_table.Refresh();
    m_table.listener = nullptr;
    const std::string folder = log->GetFolder();
    log.reset();  // writes what is queued

    std::vector<std::vector<std::string>> rows;
    // Every month folder and every day file in it are read, so the test does not depend on the
    // current date.
    for (const CLogMonth& month : ListLogMonths(folder))
        for (const std::string& file : month.files)
            for (auto& row : ReadLogFile(LogDayPath(folder, {month.folder, file}))) rows.push_back(std::move(row));
    // The guard on the size keeps short lines from being indexed past their end.
    const auto peer = std::find_if(rows.begin(), rows.end(), [](const auto& row) { return row.size() > 2 && row[2] == kPeer; });
    ASSERT_NE(peer, rows.end()) << rows.size() << " lines";
    // The time field is compared with itself, since it cannot be known ahead; the other fields
    // must be "Added", the address, the address again and the peer's MAC.
    EXPECT_EQ(*peer, (std::vector<std::string>{(*peer)[0], "Added", kPeer, kPeer, PeerMac()}));
}

}  // namespace
