// The rule file: round trips, the reader's edge cases, sections kept as read,
// and a file that survives a failed or interrupted write.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "RulesTestSupport.h"
#include "app/FileNotices.h"
#include "monitor/XmlDatabase.h"
#include "support/DamagedFiles.h"
#include "support/TempDir.h"

namespace {

using rulestest::FakeTable;

// Copies each rule by value in list order, so the result outlives the table it came from.
std::vector<CConRule> Rules(CQuillConnectTable& table) {
    std::vector<CConRule> rules;
    for (const CConRule* rule = table.GetFirstRule(); rule; rule = table.GetNextRule(rule)) rules.push_back(*rule);
    return rules;
}

// Uses a fresh database and a fresh table on each call, so the rules come only from the file at
// path, not from the test's own database object.
std::vector<CConRule> LoadRules(const std::string& path) {
    CXmlDatabase database;
    database.Open(path);
    FakeTable fake;
    database.LoadConnectRules(*fake.table);
    return Rules(*fake.table);
}

// Keeps added ARP rules in order and hands them back unchanged when asked for the rules to store.
struct ArpRules : IArpRuleSet {
    void AddArpRule(const CArpRuleData& rule) override { rules.push_back(rule); }
    std::vector<CArpRuleData> GetArpRules() override { return rules; }
    std::vector<CArpRuleData> rules;
};

// The same as ArpRules, for HTTP items.
struct HttpItems : IHttpItemList {
    void AddHttpItem(const CHttpItemData& item) override { items.push_back(item); }
    std::vector<CHttpItemData> GetHttpItems() override { return items; }
    std::vector<CHttpItemData> items;
};

// Texts with non-ASCII letters, XML special characters, quotes, inner and outer spaces and a
// newline check that the writer escapes them and the reader keeps them, spaces around the process
// name included.
CConRule FullRule() {
    CConRule rule;
    rule.name = "Größe «Regel» & <1>";
    rule.enabled = true;
    rule.localAddressOn = true;
    rule.localAddress = CIpAddress::FromText("10.1.2.3");
    rule.localPortOn = true;
    rule.localPort = htons(8080);
    rule.remoteAddressOn = true;
    rule.remoteAddress = CIpAddress::FromText("2001:db8::1");
    rule.remotePortOn = true;
    rule.remotePort = htons(443);
    rule.protocolOn = true;
    rule.protocol = kProtocolTcp;
    rule.stateOn = true;
    rule.state = kStateTimeWait;
    rule.countryOn = true;
    rule.country = "Côte d'Ivoire";
    rule.processOn = true;
    rule.process = " fire fox ";
    rule.hostNameOn = true;
    rule.hostName = "例え.jp";
    rule.command = "/opt/my tools/run me";
    rule.commandParameters = "\"%HOSTNAME%\" --x='y'";
    rule.commandWindow = false;
    rule.message = "Zeile 1\nZeile 2 — ✓";
    rule.textColorOn = true;
    rule.textColor = 0x0A0B0C;
    rule.backColorOn = true;
    rule.backColor = 0x010203;
    rule.bold = true;
    rule.actions = kActionClose | kActionTerminate | kActionSound | kActionSelect | kActionRunProgram | kActionMessage;
    return rule;
}

class XmlDatabaseTest : public testing::Test {
protected:
    std::string Path() const { return dir.File("Monitor.xml"); }
    // Adds a copy of each rule to the table, opens the file and stores; each store writes the file
    // itself.
    void Store(std::vector<CConRule> rules) {
        for (CConRule& rule : rules) fake.table->AddRule(std::make_unique<CConRule>(rule));
        database.Open(Path());
        database.StoreConnectRules(*fake.table);
    }

    testsupport::TempDir dir;
    FakeTable fake;
    CXmlDatabase database;
};

TEST_F(XmlDatabaseTest, RulesRoundTripAndEveryStoreIsOnDisk) {
    CConRule plain;
    plain.name = "plain";
    CConRule edges;
    edges.name = "edges";
    edges.protocolOn = true;  // any protocol: an empty element
    edges.stateOn = true;     // state 0: "N/A"
    edges.actions = kActionHide | kActionSelect;
    edges.command = "x";      // empty parameters are still written
    Store({FullRule(), plain, edges});
    // No Save call: the store itself wrote the file.
    const std::string text = dir.Read("Monitor.xml");
    // The root gets version 3.5.0, and the file holds a NetStat, an Http and an ARP section in
    // that order, even though only connect rules were stored.
    EXPECT_NE(text.find("<Larkspur Version=\"3.5.0\">"), std::string::npos) << text;
    EXPECT_NE(text.find("<Proto/>"), std::string::npos);
    EXPECT_NE(text.find("<State>N/A</State>"), std::string::npos);
    EXPECT_NE(text.find("<LocalPort>8080</LocalPort>"), std::string::npos);
    // Colors are written with the low byte first: 0x0A0B0C gives 12,11,10.
    EXPECT_NE(text.find("<TextColor>12,11,10</TextColor>"), std::string::npos);
    EXPECT_LT(text.find("<NetStat>"), text.find("<Http"));
    EXPECT_LT(text.find("<Http"), text.find("<ARP"));

    edges.actions = kActionHide;  // a rule that hides does not keep Select
    EXPECT_EQ(LoadRules(Path()), (std::vector<CConRule>{FullRule(), plain, edges}));
}

TEST_F(XmlDatabaseTest, ReaderEdgeCases) {
    dir.Write("Monitor.xml", R"(<?xml version="1.0"?>
<!-- kept -->
<Larkspur Version="1.0"><NetStat>
  <Rule Id="9" Name="a" Enabled="true">
    <Action>Hide</Action><Action>Explode</Action><Action>sound</Action>
    <Proto>udp</Proto><State>established</State><LocalPort> 80abc</LocalPort><RemotePort>x</RemotePort>
    <LocalAddr>not an address</LocalAddr><TextColor>255</TextColor><BackColor>1,2,3</BackColor>
    <CommandWindow>FALSE</CommandWindow><Bold>true</Bold><Unknown>1</Unknown><Country/>
  </Rule>
  <Rule Name="no enabled attribute"/>
  <Other Name="b" Enabled="TRUE"><CommandWindow>true</CommandWindow><State>bogus</State><Proto>ICMP</Proto></Other>
</NetStat></Larkspur>)");
    // Two rules load from the three child elements. The second one, enabled and with a command
    // window, matches the Other element named b.
    const std::vector<CConRule> rules = LoadRules(Path());
    ASSERT_EQ(rules.size(), 2u);
    const CConRule& a = rules[0];
    EXPECT_FALSE(a.enabled);  // only "TRUE" enables
    // The unknown "Explode" and the lowercase "sound" are dropped, while lowercase "udp" and
    // "established" are still read below.
    EXPECT_EQ(a.actions, kActionHide);
    EXPECT_TRUE(a.protocolOn);
    EXPECT_EQ(a.protocol, kProtocolUdp);
    EXPECT_TRUE(a.stateOn);
    EXPECT_EQ(a.state, kStateEstablished);
    // " 80abc" reads as 80: the leading space is skipped and everything from the first letter on
    // is ignored. "x" gives port 0 with the condition on.
    EXPECT_EQ(a.localPort, htons(80));
    EXPECT_TRUE(a.remotePortOn);
    EXPECT_EQ(a.remotePort, 0);
    EXPECT_TRUE(a.localAddressOn);
    EXPECT_EQ(a.localAddress, CIpAddress());
    // A single number is taken as the whole packed color, and "1,2,3" as red, green and blue from
    // the low byte up.
    EXPECT_EQ(a.textColor, 255u);
    EXPECT_EQ(a.backColor, 1u + 2u * 256u + 3u * 65536u);
    EXPECT_FALSE(a.commandWindow);
    EXPECT_TRUE(a.bold);
    // An empty Country element turns the condition on with an empty name.
    EXPECT_TRUE(a.countryOn);
    EXPECT_EQ(a.country, "");
    const CConRule& b = rules[1];
    EXPECT_TRUE(b.enabled);
    EXPECT_TRUE(b.commandWindow);
    EXPECT_TRUE(b.stateOn);
    // A state or protocol the reader does not know becomes 0, with its condition still on.
    EXPECT_EQ(b.state, 0u);
    EXPECT_TRUE(b.protocolOn);
    EXPECT_EQ(b.protocol, 0u);

    // Top-level nodes before the root stay; the root's content is rewritten.
    database.Open(Path());
    database.Save();
    const std::string text = dir.Read("Monitor.xml");
    EXPECT_NE(text.find("<!-- kept -->"), std::string::npos);
    EXPECT_NE(text.find("Version=\"3.5.0\""), std::string::npos);
}

TEST_F(XmlDatabaseTest, AnotherRootLoadsNothingAndGetsOursAppended) {
    // A file whose root is another element loads no rules. The first store then appends a Larkspur
    // root after the foreign element, and that rule can be read back.
    dir.Write("Monitor.xml", "<Other><NetStat><Rule Name=\"x\" Enabled=\"TRUE\"/></NetStat></Other>");
    EXPECT_TRUE(LoadRules(Path()).empty());
    CConRule rule;
    rule.name = "mine";
    Store({rule});
    const std::string text = dir.Read("Monitor.xml");
    EXPECT_LT(text.find("<Other>"), text.find("<Larkspur"));
    const std::vector<CConRule> loaded = LoadRules(Path());
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].name, "mine");
}

TEST_F(XmlDatabaseTest, SectionsWithoutAnOwnerAreWrittenBackAsRead) {
    const std::string arp = R"(<ARP><Rule Id="1" Name="gw" Enabled="TRUE"><Action>Restore</Action><Ip>192.168.1.1</Ip><Future>kept</Future></Rule></ARP>)";
    const std::string http = R"(<Http><Item Id="1" Enabled="TRUE"><Url>http://example.org/</Url></Item></Http>)";
    // ARP and Http sections that no list owns in this run are written back as read, including the
    // unknown Future child, while the connect rules are replaced.
    dir.Write("Monitor.xml", "<Larkspur Version=\"3.5.0\">" + arp + http + "</Larkspur>");
    CConRule rule;
    rule.name = "new";
    Store({rule});
    const std::string text = dir.Read("Monitor.xml");
    EXPECT_NE(text.find("<Future>kept</Future>"), std::string::npos) << text;
    EXPECT_NE(text.find("<Url>http://example.org/</Url>"), std::string::npos);
    EXPECT_NE(text.find("Name=\"new\""), std::string::npos);
}

TEST_F(XmlDatabaseTest, ArpRulesAndHttpItemsRoundTrip) {
    ArpRules arp;
    CArpRuleData gateway;
    gateway.name = "Passerelle é";
    gateway.enabled = true;
    gateway.actions = 0x7F;
    gateway.ipOn = true;
    inet_pton(AF_INET, "192.168.1.1", &gateway.ip);
    gateway.macOn = true;
    gateway.mac = {0x00, 0x1A, 0x2B, 0xFC, 0xDE, 0x05};
    gateway.hostNameOn = true;
    gateway.hostName = "router";
    gateway.backColorOn = true;
    gateway.backColor = 0x00FF00;
    gateway.message = "changed!";
    gateway.command = "/usr/bin/logger %IP_ADDR% %MAC_ADDR%";
    // A default-built rule and a default-built item are stored next to the full ones, so the empty
    // values round trip as well.
    arp.rules = {gateway, CArpRuleData{}};
    HttpItems http;
    CHttpItemData get;
    get.enabled = true;
    get.url = "http://127.0.0.1:8080/ä";
    get.methodPost = false;
    get.period = 30;
    get.timeAlive = 4;
    get.timeTotal = 5;
    http.items = {get, CHttpItemData{}};
    database.Open(Path());
    database.StoreArpRules(arp);
    database.StoreHttpItems(http);
    const std::string text = dir.Read("Monitor.xml");
    // MAC addresses are written as upper-case hex bytes joined by hyphens.
    EXPECT_NE(text.find("<Mac>00-1A-2B-FC-DE-05</Mac>"), std::string::npos) << text;

    CXmlDatabase again;
    again.Open(Path());
    ArpRules arpLoaded;
    again.LoadArpRules(arpLoaded);
    EXPECT_EQ(arpLoaded.rules, arp.rules);
    HttpItems httpLoaded;
    again.LoadHttpItems(httpLoaded);
    EXPECT_EQ(httpLoaded.items, http.items);
}

TEST_F(XmlDatabaseTest, ArpAndHttpReaderEdgeCases) {
    dir.Write("Monitor.xml", R"(<Larkspur><ARP>
  <Rule Name="a" Enabled="TRUE"><Ip>nonsense</Ip><Mac>00-11-22-33-44</Mac></Rule>
  <Rule Name="b" Enabled="TRUE"><Mac>aa:bb:cc:dd:ee:ff</Mac></Rule>
  <Rule Name="c" Enabled="TRUE"><Mac>zz-11-22-33-44-55</Mac></Rule>
</ARP><Http>
  <Item Enabled="TRUE"><Method>get</Method><Period></Period><TimeAlive>7</TimeAlive></Item>
  <Item><Url>skipped</Url></Item>
</Http></Larkspur>)");
    // An unreadable IP gives 0xFFFFFFFF with its condition still on. A MAC with five bytes or a
    // non-hex byte leaves macOn off, and colons with lower-case hex are accepted.
    database.Open(Path());
    ArpRules arp;
    database.LoadArpRules(arp);
    ASSERT_EQ(arp.rules.size(), 3u);
    EXPECT_TRUE(arp.rules[0].ipOn);
    EXPECT_EQ(arp.rules[0].ip, 0xFFFFFFFFu);
    EXPECT_FALSE(arp.rules[0].macOn);  // too short
    EXPECT_EQ(arp.rules[1].mac, (std::vector<uint8_t>{0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}));
    EXPECT_FALSE(arp.rules[2].macOn);  // not hex: no rule for 00-11-22-33-44-55
    HttpItems http;
    database.LoadHttpItems(http);
    // Only the first Item loads. Its "get" counts as POST, and its empty Period gives 10.
    ASSERT_EQ(http.items.size(), 1u);
    EXPECT_TRUE(http.items[0].methodPost);  // only "GET" exactly means GET
    EXPECT_EQ(http.items[0].period, 10u);
    EXPECT_EQ(http.items[0].timeAlive, 7u);
}

// A missing file makes Open fail and load nothing, while Save still succeeds and creates a file
// with an empty NetStat section.
TEST_F(XmlDatabaseTest, MissingFileLoadsNothingAndTheFirstStoreCreatesIt) {
    EXPECT_FALSE(database.Open(Path()));
    EXPECT_TRUE(LoadRules(Path()).empty());
    EXPECT_TRUE(database.Save());
    EXPECT_NE(dir.Read("Monitor.xml").find("<NetStat/>"), std::string::npos);
}

// A rule file the program cannot read is kept aside, told, and never written
// over: the rules it held are in the copy, and the next save starts afresh.
TEST_F(XmlDatabaseTest, DamagedFilesAreKeptAsideAndTold) {
    // Two stored copies of FullRule give the damaged-file helper a complete, valid file to spoil.
    Store({FullRule(), FullRule()});
    const std::string good = dir.Read("Monitor.xml");
    for (const auto& damaged : testsupport::DamagedXmlFiles(good, "Larkspur")) {
        SCOPED_TRACE(damaged.name);
        // Each round starts from an empty folder and no notices, so the one copy found belongs to
        // this round.
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) std::filesystem::remove(entry);
        ResetFileNotices();
        dir.Write("Monitor.xml", damaged.content);
        CXmlDatabase store;
        EXPECT_FALSE(store.Open(Path()));
        FakeTable loaded;
        store.LoadConnectRules(*loaded.table);
        EXPECT_EQ(loaded.table->GetRuleCount(), 0u);

        // Exactly one kept-aside notice must name the copy, and the copy must hold the damaged
        // bytes unchanged.
        const auto notices = TakeFileNotices();
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].kind, FileNoticeKind::kKeptAside);
        ASSERT_FALSE(notices[0].copy.empty());
        EXPECT_TRUE(dir.Read(std::filesystem::path(notices[0].copy).filename().string()) == damaged.content);

        // Save then succeeds and writes a file with no rules, which loads as empty.
        EXPECT_TRUE(store.Save());
        EXPECT_EQ(LoadRules(Path()).size(), 0u);
    }
    // Notices are cleared so they do not reach later tests.
    ResetFileNotices();
}

// Runs `body` in a child process and returns its wait status.
template <typename Body>
int InChild(Body body) {
    // The child gets copies of the parent's memory, so rules it adds to fake.table never reach the
    // parent's table. _exit ends the child without running the test framework's teardown.
    pid_t child = fork();
    if (child == 0) {
        body();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

// A write that runs past the file size limit either fails (SIGXFSZ ignored:
// EFBIG, as on a full disk) or kills the writer in the middle of the write
// (the signal's default action). Either way the previous file must survive.
TEST_F(XmlDatabaseTest, AFailedOrKilledWriteLeavesThePreviousFileIntact) {
    const CConRule rule = FullRule();
    Store({rule});
    const std::string before = dir.Read("Monitor.xml");
    for (bool killed : {false, true}) {
        const int status = InChild([&] {
            // When SIGXFSZ is ignored, a write past the limit fails with EFBIG; left at its
            // default, the signal kills the child in the middle of the write.
            if (!killed) signal(SIGXFSZ, SIG_IGN);
            // The limit leaves 4096 bytes over the current file's size, which fifty more copies of
            // FullRule run past.
            rlimit limit{before.size() + 4096, before.size() + 4096};
            setrlimit(RLIMIT_FSIZE, &limit);
            for (int i = 0; i < 50; ++i) fake.table->AddRule(std::make_unique<CConRule>(rule));
            database.StoreConnectRules(*fake.table);
            // In the run that is not killed, the child reports success only when the store
            // recorded EFBIG.
            _exit(database.GetLastSaveError() == EFBIG ? 0 : 1);
        });
        if (killed) EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
        else EXPECT_EQ(status, 0);
        // In both runs the file on disk must still be byte for byte the one stored before the
        // child started.
        EXPECT_EQ(dir.Read("Monitor.xml"), before) << (killed ? "killed" : "failed");
    }
}

}  // namespace
