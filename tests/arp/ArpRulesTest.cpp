// ARP rules on a fake neighbour source, with the actions the cache page
// carries out: matching, Hide and Select, Restore (once per spoofed address
// seen), making entries static, the notice and the program once per entry,
// the monitor switch, and the rule file's "ARP" section.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <string>
#include <vector>

#include "ArpFakes.h"
#include "arp/ArpForm.h"
#include "arp/ArpRuleActions.h"
#include "arp/ArpText.h"
#include "arp/QuillArpTable.h"
#include "monitor/RuleProgram.h"
#include "monitor/XmlDatabase.h"
#include "support/TempDir.h"

namespace {

// Keeps each notice as the text ArpNoticeText builds from the entry and the rule's message, so
// tests compare the exact text a user would be shown rather than the raw entry.
class FakeNotifier : public IArpNotifier {
public:
    std::vector<std::string> notices;
    void ShowArpNotice(const CArpEntry& entry, const std::string& message) override {
        notices.push_back(ArpNoticeText(entry, message));
    }
};

// Parses dashed MAC text into six bytes. A parse failure is reported as a test failure naming the
// text, and the all-zero array is then returned, so later checks fail visibly.
std::vector<uint8_t> Mac(const char* text) {
    std::array<uint8_t, 6> bytes{};
    EXPECT_TRUE(ParseMacText(text, bytes)) << text;
    return {bytes.begin(), bytes.end()};
}

// Builds a neighbour row on interface 2 through NeighbourRow, then overwrites the first six
// hardware bytes with the parsed MAC. The type defaults to dynamic, which is the only kind the
// make-static action rewrites.
platform::Neighbour RowWithMac(const char* address, const char* mac, uint32_t type = platform::kNeighbourTypeDynamic) {
    platform::Neighbour row = NeighbourRow(address, 2, 0, type);
    const std::vector<uint8_t> bytes = Mac(mac);
    std::copy(bytes.begin(), bytes.end(), row.hardware.begin());
    return row;
}

class ArpRulesTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so launcher, sound, notifier and log exist before
    // actions takes them. The table owns the fake source, and the raw pointer stays only so tests
    // can set rows and read writes. Rewrites go through table.SetEntry, so they land in
    // source->written.
    ArpRulesTest()
        : source(new FakeNeighbours), table(std::unique_ptr<platform::INeighbourTable>(source)),
          actions({[this](const platform::Neighbour& row) { return table.SetEntry(row); }, launcher, sound,
                   notifier, [this](const std::string& line) { log.push_back(line); }}),
          listener(table, actions) {
        // Set after construction because the listener needs the finished table; through it, tests
        // read which entries the table reported as shown.
        table.listener = &listener;
    }

    // Adds an enabled rule with the given action bits. A condition is switched on only when its
    // argument is given, so nullptr means the rule matches regardless of that field. inet_addr
    // stores the address in network byte order. The returned pointer stays owned by the table and
    // is what ChangeRule expects.
    CArpRule* AddRule(uint32_t actionBits, const char* ip = nullptr, const char* mac = nullptr) {
        auto rule = std::make_unique<CArpRule>();
        rule->enabled = true;
        rule->actions = actionBits;
        if (ip) {
            rule->ipOn = true;
            rule->ip = inet_addr(ip);
        }
        if (mac) {
            rule->macOn = true;
            rule->mac = Mac(mac);
        }
        return table.AddRule(std::move(rule));
    }

    // Looks the first entry up by id to get a mutable reference. It is dereferenced unchecked, so
    // it needs at least one row to have been refreshed in.
    CArpEntry& Only() { return *table.FindEntry(table.Entries().front().id); }

    FakeNeighbours* source;  // owned by the table
    CQuillArpTable table;
    FakeLauncher launcher;
    FakeSound sound;
    FakeNotifier notifier;
    std::vector<std::string> log;
    CArpRuleActions actions;
    RuleListener listener;
};

// The first refresh sees the guarded MAC and writes nothing. The second sees 66-77-88-99-AA-BB and
// must write one row that carries the guarded MAC but keeps the entry's address, interface 2 and
// dynamic type. It must also log an "old -> new" line.
TEST_F(ArpRulesTest, RestoreRewritesASpoofedEntryOncePerAddressSeenAndLeavesAGoodOneAlone) {
    AddRule(kArpActionRestore, "192.168.1.1", "00-11-22-33-44-55");
    source->rows = {RowWithMac("192.168.1.1", "00-11-22-33-44-55")};
    table.Refresh();
    EXPECT_TRUE(source->written.empty());

    source->rows = {RowWithMac("192.168.1.1", "66-77-88-99-AA-BB")};
    table.Refresh();
    ASSERT_EQ(source->written.size(), 1u);
    const platform::Neighbour& rewrite = source->written[0];
    EXPECT_EQ(MacText(rewrite.hardware.data(), rewrite.hardwareLength), "00-11-22-33-44-55");
    EXPECT_EQ(rewrite.address, CIpAddress::FromIpv4(inet_addr("192.168.1.1")));
    EXPECT_EQ(rewrite.interfaceIndex, 2u);
    EXPECT_EQ(rewrite.type, platform::kNeighbourTypeDynamic);
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find("66-77-88-99-AA-BB -> 00-11-22-33-44-55"), std::string::npos) << log.back();

    // The kernel refused, or the spoofer won again with the same address: the
    // rules running again over the entry (rules edited, the same snapshot)
    // write nothing more.
    table.ReapplyRules();
    // Same spoofed MAC after a reapply and a refresh: the count stays at 1 because the rewrite is
    // remembered per spoofed address seen.
    table.Refresh();
    EXPECT_EQ(source->written.size(), 1u);

    // Another spoofed address is another change seen.
    source->rows = {RowWithMac("192.168.1.1", "66-77-88-99-AA-CC")};
    // A different spoofed MAC (…-CC) counts as a new change, so the count becomes 2.
    table.Refresh();
    EXPECT_EQ(source->written.size(), 2u);

    // Put back, and spoofed again with the first address: rewritten again.
    source->rows = {RowWithMac("192.168.1.1", "00-11-22-33-44-55")};
    // Seeing the guarded MAC again clears that memory, so the earlier spoofed MAC (…-BB) is
    // rewritten once more, giving 3 writes.
    table.Refresh();
    source->rows = {RowWithMac("192.168.1.1", "66-77-88-99-AA-BB")};
    table.Refresh();
    EXPECT_EQ(source->written.size(), 3u);
}

// With no MAC condition, the rule has no address to restore to, so a mismatch cannot produce a
// write.
TEST_F(ArpRulesTest, RestoreWithoutAGuardedAddressWritesNothing) {
    AddRule(kArpActionRestore, "192.168.1.1");
    source->rows = {RowWithMac("192.168.1.1", "66-77-88-99-AA-BB")};
    table.Refresh();
    EXPECT_TRUE(source->written.empty());
}

TEST_F(ArpRulesTest, MakeStaticWritesDynamicEntriesWithTheirOwnAddressOnly) {
    AddRule(kArpActionAdd);
    platform::Neighbour incomplete = NeighbourRow("10.0.0.3", 2, 0, platform::kNeighbourTypeInvalid);
    incomplete.hardwareLength = 0;
    source->rows = {RowWithMac("10.0.0.1", "00-11-22-33-44-55"),
                    RowWithMac("10.0.0.2", "00-11-22-33-44-66", platform::kNeighbourTypeStatic), incomplete};
    table.Refresh();
    ASSERT_EQ(source->written.size(), 1u);
    EXPECT_EQ(source->written[0].address, CIpAddress::FromIpv4(inet_addr("10.0.0.1")));
    EXPECT_EQ(source->written[0].type, platform::kNeighbourTypeStatic);
    EXPECT_EQ(MacText(source->written[0].hardware.data(), 6), "00-11-22-33-44-55");
}

// The colour is added through ChangeRule on a copy of the stored rule. Hide and Select together
// must leave the entry visible and selected with the colour flag on. The status stays normal,
// because the selection, not a new-entry highlight, is what shows.
TEST_F(ArpRulesTest, HideAndSelectTogetherKeepTheEntryShownAndSelected) {
    CArpRule* rule = AddRule(kActionHide | kActionSelect);
    CArpRule styled = *rule;
    styled.backColorOn = true;
    styled.backColor = 0x0000FF;
    table.ChangeRule(rule, styled);
    source->rows = {RowWithMac("10.0.0.1", "00-11-22-33-44-55")};
    table.Refresh();
    EXPECT_FALSE(Only().hidden);
    EXPECT_TRUE(Only().selected);
    EXPECT_TRUE(Only().backColourOn);
    EXPECT_EQ(Only().status, EArpStatus::kNormal);  // the selection shows, not the new highlight
    EXPECT_TRUE(listener.shown[Only().id]);
}

// Each case starts from no rules and adds one Hide rule. ChangeRule then sets enabled and the
// host-name condition. hidden is read with no Refresh, so the cases expect ChangeRule itself to
// rerun matching on the existing entry.
TEST_F(ArpRulesTest, ConditionsOnAddressAndHostNameInAnyCase) {
    struct Case {
        const char* what;
        const char* ruleIp;
        const char* ruleHost;
        bool enabled;
        bool hides;
    } cases[] = {
        {"no condition: every entry", nullptr, nullptr, true, true},
        {"the address", "10.0.0.1", nullptr, true, true},
        {"another address", "10.0.0.2", nullptr, true, false},
        {"lower case inside a longer upper-case name", nullptr, "router", true, true},
        {"a name it does not hold", nullptr, "printer", true, false},
        {"disabled", "10.0.0.1", nullptr, false, false},
    };
    source->rows = {RowWithMac("10.0.0.1", "00-11-22-33-44-55")};
    table.Refresh();
    // Set after the refresh so every case matches against the same upper-case name. The expected
    // results show that "router" is found case-insensitively inside "GW.ROUTER.EXAMPLE" and that
    // "printer" is not found.
    Only().hostName = "GW.ROUTER.EXAMPLE";
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        table.ClearRules();
        CArpRule* rule = AddRule(kActionHide, test.ruleIp);
        CArpRule changed = *rule;
        changed.enabled = test.enabled;
        changed.hostNameOn = test.ruleHost != nullptr;
        changed.hostName = test.ruleHost ? test.ruleHost : "";
        table.ChangeRule(rule, changed);
        EXPECT_EQ(Only().hidden, test.hides);
    }
}

// Turning the monitor off must undo rule effects without removing rules. The hidden entry is
// reported shown with normal status, and the selection ends. Turning it back on reapplies both.
TEST_F(ArpRulesTest, MonitorOffShowsHiddenEntriesAsNormalAndEndsSelections) {
    AddRule(kActionHide, "10.0.0.1");
    AddRule(kActionSelect, "10.0.0.2");
    source->rows = {RowWithMac("10.0.0.1", "00-11-22-33-44-55"), RowWithMac("10.0.0.2", "00-11-22-33-44-66")};
    table.Refresh();
    // Front and back follow the row order given. These references are held across
    // SetMonitorEnabled, so the test needs that call to leave the entry storage in place.
    const CArpEntry& hidden = table.Entries().front();
    const CArpEntry& selected = table.Entries().back();
    ASSERT_TRUE(hidden.hidden);
    ASSERT_TRUE(selected.selected);

    table.SetMonitorEnabled(false);
    EXPECT_FALSE(hidden.hidden);
    EXPECT_TRUE(listener.shown[hidden.id]);
    EXPECT_EQ(hidden.status, EArpStatus::kNormal);
    EXPECT_FALSE(selected.selected);

    table.SetMonitorEnabled(true);
    EXPECT_TRUE(hidden.hidden);
    EXPECT_TRUE(selected.selected);
}

// Sound plays on each of the two matches, but the notice and the program run once per entry. After
// the MAC changes, the notice fires again while the program stays at one start. The notice text is
// address, MAC, a blank line, then the message; with no host name there is no host line.
TEST_F(ArpRulesTest, NoticeOncePerEntryAgainAfterAChangeAndProgramOnce) {
    CArpRule* rule = AddRule(kActionMessage | kActionRunProgram | kActionSound, "10.0.0.1");
    CArpRule changed = *rule;
    changed.message = "guard";
    changed.command = "true --ip=%IP_ADDR% %MAC_ADDR% \"%HOSTNAME%\"";
    table.ChangeRule(rule, changed);
    source->rows = {RowWithMac("10.0.0.1", "00-11-22-33-44-55")};
    table.Refresh();
    table.ReapplyRules();
    table.Refresh();
    ASSERT_EQ(notifier.notices.size(), 1u);
    EXPECT_EQ(notifier.notices[0], "10.0.0.1\n00-11-22-33-44-55\n\nguard");
    ASSERT_EQ(launcher.started.size(), 1u);
    // %IP_ADDR% is replaced inside "--ip=…". The quoted %HOSTNAME% of an unnamed entry becomes one
    // empty argument rather than disappearing.
    EXPECT_EQ(launcher.started[0], (std::vector<std::string>{"true", "--ip=10.0.0.1", "00-11-22-33-44-55", ""}));
    EXPECT_EQ(sound.played, 2);  // the sound plays on every match

    source->rows = {RowWithMac("10.0.0.1", "00-11-22-33-44-66")};
    table.Refresh();
    EXPECT_EQ(notifier.notices.size(), 2u);
    EXPECT_EQ(launcher.started.size(), 1u);

    // A resolved name re-arms both.
    CArpRuleActions::OnNameResolved(Only());
    Only().hostName = "host; rm -rf ~";
    // Runs the rules on this one entry directly, without a refresh. The new notice now has the
    // host name as its second line.
    table.MatchRules(Only());
    EXPECT_EQ(notifier.notices.size(), 3u);
    EXPECT_EQ(notifier.notices.back(), "10.0.0.1\nhost; rm -rf ~\n00-11-22-33-44-66\n\nguard");
    ASSERT_EQ(launcher.started.size(), 2u);
    EXPECT_EQ(launcher.started[1].back(), "host; rm -rf ~");  // one argument, never a shell
}

// LaunchCommandText returns false, and starts nothing, both for a program that cannot be found and
// for empty command text.
TEST(ArpRuleCommand, AProgramThatCannotBeFoundStartsNothing) {
    FakeLauncher launcher;
    CArpEntry entry;
    EXPECT_FALSE(LaunchCommandText(launcher, "/no/such/program.exe", ArpPlaceholders(entry), false));
    EXPECT_FALSE(LaunchCommandText(launcher, "", ArpPlaceholders(entry), false));
    EXPECT_TRUE(launcher.started.empty());
}

// With the third argument true, the rule gets the Hide action. With false, it gets no actions at
// all. The host-name condition is switched on only when the entry has a name. For an IPv6 entry,
// the rule's address text has no prefix length, so it matches just that address.
TEST(ArpRuleFromEntry, HideAndAddToRulesTakeTheEntrysAddresses) {
    CArpEntry entry;
    entry.address = CIpAddress::FromIpv4(inet_addr("10.0.0.9"));
    entry.hardwareLength = 6;
    entry.hardware = {0, 0x11, 0x22, 0x33, 0x44, 0x55};
    const CArpRule hide = MakeRuleFromEntry(entry, "Hide #1", true);
    EXPECT_TRUE(hide.enabled && hide.ipOn && hide.macOn && !hide.hostNameOn);
    EXPECT_EQ(hide.actions, uint32_t(kActionHide));
    EXPECT_EQ(hide.mac, Mac("00-11-22-33-44-55"));
    entry.hostName = "gw";
    const CArpRule add = MakeRuleFromEntry(entry, "Rule #2", false);
    EXPECT_EQ(add.actions, 0u);
    EXPECT_TRUE(add.hostNameOn);
    EXPECT_EQ(add.hostName, "gw");

    // An IPv6 entry gives an IPv6 rule for exactly its address.
    entry.address = *CIpAddress::Parse("fe80::9");
    const CArpRule hide6 = MakeRuleFromEntry(entry, "Hide #3", true);
    EXPECT_TRUE(hide6.ipv6 && hide6.ipOn);
    EXPECT_EQ(ArpRuleAddressText(hide6), "fe80::9");
    EXPECT_TRUE(ArpRuleMatches(hide6, entry));
}

// Round trip: store, save, reopen and load into a fresh table, then compare the whole rule. The
// first Open targets a file that does not exist yet, and its result is not checked.
TEST(ArpRuleFile, RulesGoIntoTheArpSectionAndComeBack) {
    testsupport::TempDir folder;
    const std::string path = folder.Path() + "/Monitor.xml";
    CQuillArpTable stored(std::make_unique<FakeNeighbours>());
    auto rule = std::make_unique<CArpRule>();
    rule->name = "Gateway";
    rule->enabled = true;
    rule->ipOn = true;
    rule->ip = inet_addr("192.168.1.1");
    rule->macOn = true;
    rule->mac = Mac("00-11-22-33-44-55");
    rule->actions = uint32_t(kArpActionRestore) | kActionMessage;
    rule->message = "spoofed";
    const CArpRule expected = *rule;
    stored.AddRule(std::move(rule));
    {
        CXmlDatabase file;
        file.Open(path);
        file.StoreArpRules(stored);
        ASSERT_TRUE(file.Save());
    }
    CXmlDatabase again;
    ASSERT_TRUE(again.Open(path));
    CQuillArpTable loaded(std::make_unique<FakeNeighbours>());
    again.LoadArpRules(loaded);
    ASSERT_EQ(loaded.GetRuleCount(), 1u);
    EXPECT_EQ(*loaded.Rules().front(), expected);
}

// An IPv6 row of the fake source, hardware address 02-00-00-00-00-<lastByte>.
platform::Neighbour Ipv6Row(const char* address, uint8_t lastByte) {
    // The IPv4 text only seeds the row; the address is then replaced by the parsed IPv6 one.
    platform::Neighbour row = NeighbourRow("10.0.0.1", 2, lastByte);
    row.address = *CIpAddress::Parse(address);
    return row;
}

// Prefix example: fe80::/10 keeps the top ten bits, 1111111010. febf begins 1111111010 and
// matches. fec0 begins 1111111011 and does not.
TEST(ArpRuleIpv6, ARuleMatchesEntriesOfItsFamilyByAddressOrPrefix) {
    struct Case {
        const char* rule;  // the rule dialog's address text; "" for a host-name rule of that family
        bool ipv6Rule;
        const char* entry;
        bool matches;
    } cases[] = {
        {"fd00::5", true, "fd00::5", true},
        {"fd00::5", true, "fd00::6", false},
        {"fd00::/64", true, "fd00::ffff:1", true},
        {"fd00::/64", true, "fd00:0:0:1::1", false},
        {"fe80::/10", true, "febf::1", true},   // the partial byte of the prefix counts
        {"fe80::/10", true, "fec0::1", false},
        {"::/0", true, "2001:db8::1", true},
        {"::/0", true, "10.0.0.1", false},       // an IPv6 rule never matches an IPv4 entry
        {"10.0.0.1", false, "10.0.0.1", true},
        {"", false, "fd00::5", false},           // an IPv4 rule (every old rule) stays IPv4
        {"", true, "fd00::5", true},
        {"fd00::/129", true, "fd00::5", false},  // damaged: matches nothing
        {"fd00::zz", true, "fd00::", false},
    };
    // Each rule also carries the host name "gw", which "gw.lan" contains, so each expected result
    // turns on family and address alone.
    for (const Case& test : cases) {
        CArpRule rule;
        rule.enabled = true;
        rule.ipv6 = test.ipv6Rule;
        // Empty rule text means no address condition. Then only the family set on the line above
        // decides whether the entry's family can match.
        rule.ipOn = *test.rule != 0;
        if (rule.ipOn) ReadArpRuleAddress(test.rule, rule);
        rule.hostNameOn = true;
        rule.hostName = "gw";
        CArpEntry entry;
        entry.CopyFrom(Ipv6Row(test.entry, 1));
        entry.hostName = "gw.lan";
        EXPECT_EQ(ArpRuleMatches(rule, entry), test.matches) << test.rule << " / " << test.entry;
    }
}

TEST_F(ArpRulesTest, RestoreGuardsAnIpv6NeighbourOncePerAddressSeen) {
    CArpRule rule;
    rule.enabled = true;
    rule.ipOn = true;
    ReadArpRuleAddress("fe80::/64", rule);
    rule.macOn = true;
    rule.mac = Mac("02-00-00-00-00-01");
    rule.actions = kArpActionRestore;
    table.AddRule(std::make_unique<CArpRule>(rule));
    source->rows = {NeighbourRow("10.0.0.9", 2, 9), Ipv6Row("fe80::1", 1)};
    table.Refresh();
    EXPECT_TRUE(source->written.empty());

    // An advertisement claims the router's address: one rewrite, however often the rules run.
    source->rows = {NeighbourRow("10.0.0.9", 2, 9), Ipv6Row("fe80::1", 0x66)};
    table.Refresh();
    table.ReapplyRules();
    table.Refresh();
    ASSERT_EQ(source->written.size(), 1u);
    EXPECT_EQ(source->written[0].address, *CIpAddress::Parse("fe80::1"));
    EXPECT_EQ(source->written[0].hardware[5], 1);
    ASSERT_EQ(log.size(), 1u);
    // The log line has the form "  restore <address>: <seen> -> <guarded>", with two leading
    // spaces.
    EXPECT_EQ(log[0], "  restore fe80::1: 02-00-00-00-00-66 -> 02-00-00-00-00-01");
}

// The prefix rule gets its family from ReadArpRuleAddress, and the name-only rule gets it set by
// hand. Both must load back equal, and the prefix must print back unchanged.
TEST(ArpRuleFile, Ipv6RulesComeBackAndOldRulesStayIpv4) {
    testsupport::TempDir folder;
    const std::string path = folder.Path() + "/Monitor.xml";
    CQuillArpTable stored(std::make_unique<FakeNeighbours>());
    CArpRule prefix;
    prefix.name = "Routers";
    prefix.enabled = true;
    prefix.ipOn = true;
    ReadArpRuleAddress("fd00:0:0:1::/64", prefix);
    CArpRule byName;
    byName.name = "By name";
    byName.ipv6 = true;
    byName.hostNameOn = true;
    byName.hostName = "gw";
    stored.AddRule(std::make_unique<CArpRule>(prefix));
    stored.AddRule(std::make_unique<CArpRule>(byName));
    {
        CXmlDatabase file;
        file.Open(path);
        file.StoreArpRules(stored);
        ASSERT_TRUE(file.Save());
    }
    CXmlDatabase again;
    ASSERT_TRUE(again.Open(path));
    CQuillArpTable loaded(std::make_unique<FakeNeighbours>());
    again.LoadArpRules(loaded);
    ASSERT_EQ(loaded.GetRuleCount(), 2u);
    EXPECT_EQ(*loaded.Rules()[0], prefix);
    EXPECT_EQ(*loaded.Rules()[1], byName);
    EXPECT_EQ(ArpRuleAddressText(prefix), "fd00:0:0:1::/64");

    // A file written before IPv6 rules: no family, an IPv4 rule.
    testsupport::TempDir oldFolder;
    const std::string oldPath = oldFolder.Path() + "/Monitor.xml";
    {
        // Writes the XML by hand with no family attribute and no address element. Loading it must
        // give an IPv4 rule that keeps its host-name condition.
        std::FILE* file = std::fopen(oldPath.c_str(), "w");
        std::fputs("<?xml version=\"1.0\"?><Larkspur><ARP><Rule Id=\"1\" Name=\"Old\" Enabled=\"TRUE\">"
                   "<Hostname>gw</Hostname></Rule></ARP></Larkspur>",
                   file);
        std::fclose(file);
    }
    CXmlDatabase old;
    ASSERT_TRUE(old.Open(oldPath));
    CQuillArpTable oldRules(std::make_unique<FakeNeighbours>());
    old.LoadArpRules(oldRules);
    ASSERT_EQ(oldRules.GetRuleCount(), 1u);
    EXPECT_FALSE(oldRules.Rules()[0]->ipv6);
    EXPECT_TRUE(oldRules.Rules()[0]->hostNameOn);
}

}  // namespace
