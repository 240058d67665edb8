// The NetStat report on a fake socket table: rows and texts as the list shows
// them, rules that hide (and never act), the UDP switch, a failed read, and
// host names with and without --resolve, the traffic columns.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "FakeSocketTable.h"
#include "app/Language.h"
#include "app/StringIds.h"
#include "names/CountryDatabase.h"
#include "names/HostCache.h"
#include "names/Resolver.h"
#include "netstat/NetstatReport.h"
#include "netstat/ProcessNameCache.h"
#include "netstat/QuillConnectTable.h"
#include "netstat/TrafficColumns.h"
#include "../names/FakeNameLookup.h"

namespace {

using netstattest::FakeSocketTable;
using netstattest::Row;

// Every positive pid gets a made-up name "procN" and a path; zero or negative pids, the rows
// without an owner, get an empty process.
class FakeProcesses : public IProcessNames {
public:
    CProcessName Find(int32_t pid) override
    {
        if (pid <= 0)
            return {};
        return {"proc" + std::to_string(pid), "/usr/bin/proc" + std::to_string(pid), 1};
    }
};

class NetstatReportTest : public ::testing::Test {
protected:
    NetstatReportTest()
    {
        // The fixture keeps raw pointers to the fake table and the name lookup after handing them
        // to their owners, so tests can change rows, results and names later.
        auto source = std::make_unique<FakeSocketTable>();
        fake = source.get();
        table = std::make_unique<CQuillConnectTable>(std::move(source));
        auto lookup = std::make_unique<FakeNameLookup>();
        names = lookup.get();
        hostCache = std::make_unique<CQuillHostCache>(std::move(lookup));
        resolver = std::make_unique<CQuillResolver>(*hostCache);

        // Four sockets: an established and a listening TCP4 row, a TCP6 TIME_WAIT row with pid -1
        // and so no owner, and one UDP4 row.
        fake->rows[platform::kTcp4] = {Row("10.0.0.1", 5000, "192.0.2.7", 443, platform::kTcpEstablished, 100),
                                       Row("0.0.0.0", 22, "0.0.0.0", 0, platform::kTcpListen, 200)};
        fake->rows[platform::kTcp6] = {Row("::1", 8080, "::1", 40000, platform::kTcpTimeWait, -1)};
        fake->rows[platform::kUdp4] = {Row("127.0.0.1", 53, "0.0.0.0", 0, platform::kTcpListen, 300)};
        // Ports are shown as numbers rather than service names, so cells read "5000" and "22".
        options.convertPort = false;
    }
    // Releases the fake lookup in the destructor body, before the fixture's members are destroyed.
    ~NetstatReportTest() override { names->Release(); }

    bool Build()
    {
        // Each Build starts from an empty document, so a second call in one test never sees the
        // sections of the first.
        document = {};
        return BuildNetstatReport({*table, processes, countries, *hostCache, *resolver}, options, document, error);
    }
    const report::Table& Rows() const { return document.sections.at(0).table; }
    int Column(const std::string& key) const
    {
        const auto& columns = Rows().columns;
        for (size_t index = 0; index < columns.size(); ++index)
            if (columns[index].key == key)
                return int(index);
        ADD_FAILURE() << "no column " << key;
        return 0;
    }
    std::string Cell(size_t row, const std::string& key) const { return Rows().rows.at(row).at(Column(key)); }

    // Adds an enabled rule with the given actions, its match fields set by the callback.
    void AddRule(void (*set)(CConRule&), uint32_t actions)
    {
        auto rule = std::make_unique<CConRule>();
        set(*rule);
        rule->actions = actions;
        rule->enabled = true;
        table->AddRule(std::move(rule));
    }

    FakeSocketTable* fake = nullptr;
    FakeNameLookup* names = nullptr;
    std::unique_ptr<CQuillConnectTable> table;
    FakeProcesses processes;
    CCountryDatabase countries;
    std::unique_ptr<CQuillHostCache> hostCache;
    std::unique_ptr<CQuillResolver> resolver;
    CNetstatReportOptions options;
    report::Document document;
    std::string error;
};

TEST_F(NetstatReportTest, RowsCarryTheListsColumnsAndTexts)
{
    ASSERT_TRUE(Build()) << error;
    EXPECT_EQ(document.title, GetString(IDS_REPORT_CONNECTIONS));
    const auto& rows = Rows();
    ASSERT_EQ(rows.columns.size(), 11u);
    EXPECT_EQ(rows.columns[0].title, GetString(IDS_COL_PROTOCOL));
    // There are 11 columns, but each expected row lists 10: the last column, first seen, is
    // dropped below.
    ASSERT_EQ(rows.rows.size(), 4u);  // TCP first, then UDP, each in table order

    const std::string na = GetString(IDS_NOT_AVAILABLE);
    const std::vector<std::string> expected[] = {
        {"TCP", "10.0.0.1", "5000", "192.0.2.7", "443", "ESTABLISHED", "proc100", "", "100", ""},
        {"TCP", "0.0.0.0", "22", na, na, "LISTEN", "proc200", "", "200", ""},
        {"TCP", "::1", "8080", "::1", "40000", "TIME_WAIT", "", "", "", ""},  // no owner
        {"UDP", "127.0.0.1", "53", na, na, "LISTEN", "proc300", "", "300", ""},
    };
    for (size_t row = 0; row < 4; ++row) {
        std::vector<std::string> cells(rows.rows[row].begin(), rows.rows[row].end() - 1);  // not first seen
        EXPECT_EQ(cells, expected[row]) << "row " << row;
    }
    EXPECT_TRUE(rows.columns[Column("pid")].numeric);
    EXPECT_TRUE(rows.columns[Column("local_port")].numeric);
}

TEST_F(NetstatReportTest, WithoutOwnersAtAllThePidIsTheUnsignedMinusOne)
{
    // Copies the fake's rows into a new source that reports pids as unavailable, with every pid
    // set to -1.
    auto source = std::make_unique<FakeSocketTable>(*fake);
    source->pidAvailable = false;
    for (auto& rows : source->rows)
        for (platform::SocketRow& row : rows)
            row.pid = -1;
    table = std::make_unique<CQuillConnectTable>(std::move(source));
    ASSERT_TRUE(Build()) << error;
    // With no pid source at all, pid -1 is printed as an unsigned 32-bit number, 4294967295. This
    // differs from the single unowned row in the first test, whose pid cell is empty.
    EXPECT_EQ(Cell(0, "pid"), "4294967295");
    EXPECT_EQ(Cell(0, "process"), "");
}

TEST_F(NetstatReportTest, RulesHideRowsButTakeNoActionOutsideTheReport)
{
    // Process names match regardless of case here: "PROC200" hides the row of "proc200".
    AddRule([](CConRule& rule) { rule.processOn = true, rule.process = "PROC200"; }, kActionHide);
    // A rule that asks to close, terminate and select the port-5000 connection. The report applies
    // none of these, so fake->closed stays empty.
    AddRule([](CConRule& rule) { rule.localPortOn = true, rule.localPort = htons(5000); },
            kActionClose | kActionTerminate | kActionSelect);
    ASSERT_TRUE(Build()) << error;
    ASSERT_EQ(Rows().rows.size(), 3u);
    for (size_t row = 0; row < 3; ++row)
        EXPECT_NE(Cell(row, "process"), "proc200");
    EXPECT_TRUE(fake->closed.empty());
}

TEST_F(NetstatReportTest, UdpRowsFollowTheShowUdpSwitch)
{
    options.showUdp = false;
    ASSERT_TRUE(Build()) << error;
    EXPECT_EQ(Rows().rows.size(), 3u);
    // With UDP off, the fake records a single read, with false as its flag.
    EXPECT_EQ(fake->reads, std::vector<bool>{false});
}

TEST_F(NetstatReportTest, AFailedTableReadFailsTheReport)
{
    // An error from the TCP4 table fails the whole report, and the message mentions the connection
    // table.
    fake->results[platform::kTcp4] = EACCES;
    EXPECT_FALSE(Build());
    EXPECT_NE(error.find("connection table"), std::string::npos);

    fake->results[platform::kTcp4] = 0;
    // EAFNOSUPPORT from the TCP6 table is tolerated, so the report still builds.
    fake->results[platform::kTcp6] = EAFNOSUPPORT;  // no IPv6 on this machine
    EXPECT_TRUE(Build()) << error;
}

// Equal endpoints in two namespaces are two rows; "all" labels each by its
// namespace in a last column; a namespace the source cannot read fails.
TEST_F(NetstatReportTest, AllNamespacesAddANamespaceColumnWithEachRowsLabel)
{
    // A copy of the established row in another namespace: same endpoints, different inode, listed
    // as a row of its own.
    platform::SocketRow foreign = fake->rows[platform::kTcp4][0];
    foreign.netns = 4026532001u;
    fake->rows[platform::kTcp4].push_back(foreign);
    options.namespaces = {platform::NamespaceSelection::kAll, 0};
    options.namespaceLabels = CNamespaceLabels("This system");
    options.namespaceLabels.Update({{4026532001u, false, "blue", -1, "", ""}});
    ASSERT_TRUE(Build()) << error;
    EXPECT_EQ(fake->selected.kind, platform::NamespaceSelection::kAll);
    ASSERT_EQ(Rows().rows.size(), 5u);
    EXPECT_EQ(Rows().columns.back().key, "namespace");
    EXPECT_EQ(Rows().columns.back().title, GetString(IDS_COL_NAMESPACE));
    std::vector<std::string> labels;
    for (size_t row = 0; row < 3; ++row)
        labels.push_back(Cell(row, "namespace"));
    // The first three rows in output order are the two TCP4 rows of this system, then the copy
    // labelled "blue". Its local port, 5000, shows that it is the copy of row 0.
    EXPECT_EQ(labels, (std::vector<std::string>{"This system", "This system", "blue"}));
    EXPECT_EQ(Cell(2, "local_port"), "5000");

    // A refused namespace selection fails the report with a message that mentions the namespace.
    fake->selectResult = EPERM;
    EXPECT_FALSE(Build());
    EXPECT_NE(error.find("namespace"), std::string::npos) << error;
}

TEST_F(NetstatReportTest, ResolvedNamesFillTheColumnAndMeetTheRules)
{
    names->names["192.0.2.7"] = "secret.example";
    // The same peer through a dual-stack socket: named by its IPv4 address.
    fake->rows[platform::kTcp6].push_back(Row("::ffff:10.0.0.1", 5001, "::ffff:192.0.2.7", 443));
    // A copy of the fake and its rows; the later builds each get a new table made from it.
    const FakeSocketTable sockets = *fake;  // for the fresh tables below
    ASSERT_TRUE(Build());
    // Without --resolve, only names already in the host cache are used, and no reverse lookup is
    // made.
    EXPECT_EQ(Cell(0, "host_name"), "");  // without --resolve: the host cache only
    EXPECT_TRUE(names->reverseCalls.empty());

    options.resolve = true;
    table = std::make_unique<CQuillConnectTable>(std::make_unique<FakeSocketTable>(sockets));
    ASSERT_TRUE(Build()) << error;
    EXPECT_EQ(Cell(0, "host_name"), "secret.example");
    EXPECT_EQ(Cell(3, "remote_address"), "::ffff:192.0.2.7");
    EXPECT_EQ(Cell(3, "host_name"), "secret.example");
    // Reverse lookups get 4-byte addresses or true IPv6 ones, never the v4-mapped form.
    for (const auto& call : names->reverseCalls)  // never the mapped form
        EXPECT_TRUE(call.length == 4 || call.address.Unmapped().IsIpv6()) << call.address.ToText();

    resolver = std::make_unique<CQuillResolver>(*hostCache);
    table = std::make_unique<CQuillConnectTable>(std::make_unique<FakeSocketTable>(sockets));
    AddRule([](CConRule& rule) { rule.hostNameOn = true, rule.hostName = "secret"; }, kActionHide);
    ASSERT_TRUE(Build()) << error;
    EXPECT_EQ(Rows().rows.size(), 3u);
}

TEST_F(NetstatReportTest, ALookUpThatHangsEndsAtTheTimeout)
{
    // Hold makes the lookups hang. With a 200 ms timeout, the build still succeeds and leaves the
    // host name empty.
    names->Hold();
    options.resolve = true;
    options.timeoutMs = 200;
    ASSERT_TRUE(Build()) << error;
    EXPECT_EQ(Cell(0, "host_name"), "");
}

}  // namespace

TEST_F(NetstatReportTest, TrafficColumnsAreAddedAsShownAndRatesReadTheTablesTwice)
{
    // Traffic counters on the established row; below they appear as bytes sent "1 234 567" and an
    // RTT of "2.50" ms.
    fake->rows[platform::kTcp4][0].traffic = {1234567, 89, 2500, 4, true};
    ASSERT_TRUE(Build()) << error;
    EXPECT_EQ(fake->reads.size(), 1u);
    // With no traffic column asked for, the table is read once and the counters are not requested.
    EXPECT_FALSE(fake->trafficWanted);  // none shown: the dump is not asked for them

    // A new table on a copy of the fake; fake is set to null because the copy, not the fake,
    // serves the rows from here on.
    table = std::make_unique<CQuillConnectTable>(std::make_unique<FakeSocketTable>(*fake));
    fake = nullptr;
    options.trafficColumns = TrafficColumnBit(kTrafficBytesSent) | TrafficColumnBit(kTrafficRtt);
    ASSERT_TRUE(Build()) << error;
    // The eleven base columns plus the two chosen traffic columns, appended in that order.
    ASSERT_EQ(Rows().columns.size(), 13u);
    EXPECT_EQ(Rows().columns[11].key, "bytes_sent");
    EXPECT_EQ(Rows().columns[12].key, "rtt_ms");
    // Byte counts are grouped in threes with spaces; the RTT has two decimals.
    EXPECT_EQ(Cell(0, "bytes_sent"), "1 234 567");
    EXPECT_EQ(Cell(0, "rtt_ms"), "2.50");
    EXPECT_EQ(Cell(3, "bytes_sent"), "");  // UDP has no counters

    auto source = std::make_unique<FakeSocketTable>();
    FakeSocketTable* second = source.get();
    second->rows[platform::kTcp4] = {Row("10.0.0.1", 5000, "192.0.2.7", 443)};
    second->rows[platform::kTcp4][0].traffic = {10, 20, 1, 0, true};
    table = std::make_unique<CQuillConnectTable>(std::move(source));
    // A rate needs two samples: with a 1 ms interval, the table is read twice and the counters are
    // asked for.
    options.trafficColumns = TrafficColumnBit(kTrafficSendRate);
    options.rateIntervalMs = 1;
    ASSERT_TRUE(Build()) << error;
    EXPECT_EQ(second->reads.size(), 2u);
    EXPECT_TRUE(second->trafficWanted);
    ASSERT_EQ(Rows().columns.size(), 12u);
    // Both reads of this fake return the same counters, so the send rate is zero.
    EXPECT_EQ(Cell(0, "send_rate"), RateText(0));
}

TEST(TrafficText, RatesTakeTheirUnitBySize)
{
    // Loads the English strings before RateText is called.
    const char* source = std::getenv("LARKSPUR_SOURCE_DIR");
    ASSERT_TRUE(source && LoadLanguageFile(std::string(source) + "/data/Language/English.rc"));
    const struct {
        uint64_t rate;
        const char* text;
    } cases[] = {
        {0, "0 B/s"},           {1023, "1023 B/s"},           {1024, "1.0 KB/s"},
        {1536, "1.5 KB/s"},     {1048575, "1024.0 KB/s"},     {12897485, "12.3 MB/s"},
    };
    // Below 1024 the rate is whole bytes per second. From 1024 up it is KB/s with one decimal:
    // 1048575 / 1024 rounds to "1024.0 KB/s". Above that, MB/s is used: 12897485 / 1048576 gives
    // "12.3 MB/s".
    for (const auto& c : cases)
        EXPECT_EQ(RateText(c.rate), c.text) << c.rate;
}
