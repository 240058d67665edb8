// The Routes and Statistics pages offscreen on fake tables: the form's
// checks and messages, the list's row clicks, Change and Delete asking first
// and acting on the listed routes, failures listed route by route,
// persistence from the menu; the statistics tabs and their auto refresh.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include "app/Language.h"
#include "app/SettingsKeys.h"
#include "app/StringIds.h"
#include "app/ui/UiText.h"
#include "controls/ExtReportCtrl.h"
#include "netcfg/RouteReport.h"
#include "netcfg/ui/RoutePage.h"
#include "netcfg/ui/StatsPage.h"
#include "support/TempDir.h"
#include "RouteFakes.h"

namespace {

// Counter source whose values are fixed except the UDP datagram count, which equals the number of
// reads so far. This lets the test see every refresh as a new number in the UDP tab.
class FixedCounters : public platform::IProtocolCounterSource {
public:
    // The count is bumped before the values are filled, so after n reads Udp.InDatagrams is n. It
    // always returns 0, so every read succeeds.
    int Read(platform::ProtocolCounters& counters) override {
        ++reads;
        counters = {{"Tcp.MaxConn", -1}, {"Tcp.ActiveOpens", 1234}, {"Udp.InDatagrams", reads}};
        return 0;
    }
    // The statistics test reads this to tell timer-driven refreshes from the one RequestRefresh
    // asks for.
    int reads = 0;
};

}  // namespace

// QtTest runs every private slot on this one object. Members therefore carry over from slot to
// slot, and MakeRoutePage resets the ones a test depends on.
class NetcfgPagesTest : public QObject {
    Q_OBJECT

    testsupport::TempDir m_dir;
    // The fake kernel table. FakeRouteTable keeps a pointer to this vector, so tests push routes
    // in or inspect the result here directly. It must outlive the page.
    std::vector<platform::KernelRoute> m_kernel;
    // Every text the page sends to its message sink, in order, so a test can check that exactly
    // one message, or none, was shown.
    QStringList m_messages;
    // Every question the page asks before Change or Delete, in order.
    QStringList m_questions;
    // What the confirmation hook answers. Set it to false to see the page decline and leave the
    // table alone.
    bool m_answer = true;

    // Taken before the unique_ptr is moved into the engine, so the test can still reach the
    // object. It is only meaningful for the page built last.
    IdleRouteMonitor* m_monitor = nullptr;
    // Lets a test set `undeletable` after the page exists.
    FakeRouteTable* m_fake = nullptr;

    std::unique_ptr<CRoutePage> MakeRoutePage() {
        m_kernel = {Route("0.0.0.0", 0, "192.168.1.1", 100), Route("10.0.0.0", 8, "192.168.1.1", 5),
                    Route("10.0.0.0", 16, "192.168.1.2", 7), Route("172.16.0.0", 12, "192.168.1.3", 1)};
        auto monitor = std::make_unique<IdleRouteMonitor>();
        m_monitor = monitor.get();
        auto fake = std::make_unique<FakeRouteTable>(&m_kernel);
        m_fake = fake.get();
        auto rules = std::make_unique<FakeRules>();
        // An IPv4 rule looking up the main table. The rules list shows it as row 0, "lookup main".
        platform::RoutingRule main;
        main.priority = 32766;
        main.table = RT_TABLE_MAIN;
        // An IPv6 rule for table 100, listed second with family "IPv6".
        platform::RoutingRule vpn;
        vpn.family = AF_INET6;
        vpn.priority = 100;
        vpn.table = 100;
        rules->rules = {main, vpn};
        // The persistent routes go to a file in the temporary directory, so the persistence test
        // can read back exactly what was stored.
        auto engine = std::make_unique<CQuillRoute>(
            std::move(fake),
            std::make_unique<CPersistentRoutes>(m_dir.File("PersistentRoutes")), std::move(monitor),
            std::make_unique<FakeAddresses>(), nullptr, std::move(rules));
        auto page = std::make_unique<CRoutePage>(nullptr, std::move(engine));
        // The previous test's messages, questions and answer would otherwise leak into this one.
        m_messages.clear();
        m_questions.clear();
        m_answer = true;
        page->SetMessageSink([this](const QString& text) { m_messages << text; });
        page->SetConfirmation([this](const QString& question) {
            m_questions << question;
            return m_answer;
        });
        // Rights are always granted, so every action reaches the fake table.
        page->SetRightsCheck([](QWidget*) { return true; });
        return page;
    }

    // Sets only destination, mask and gateway. Metric and interface keep whatever the page or an
    // earlier step put there.
    static void Fill(CRoutePage& page, const char* destination, const char* mask, const char* gateway) {
        page.DestinationField()->setText(destination);
        page.MaskField()->setText(mask);
        page.GatewayField()->setText(gateway);
    }

private slots:
    // Runs once before all slots. The settings file must be open and the English language file
    // loaded so that Tr texts and the page's questions match the literals below.
    void initTestCase() {
        m_dir.Write("Larkspur.xml", "<?xml version=\"1.0\" standalone=\"no\"?><Larkspur></Larkspur>");
        QVERIFY(CXmlSettings::GetInstance().Open(m_dir.File("Larkspur.xml")));
        QVERIFY(LoadLanguageFile(qEnvironmentVariable("LARKSPUR_SOURCE_DIR").toStdString() +
                                 "/data/Language/English.rc"));
    }

    // The selectors pick the family and the table; "all tables" adds the
    // table column; the rules tab lists the policy rules.
    void selectorsShowIpv6RoutesOfEveryTableAndTheRules() {
        // The page is shown and exposed because visualRect and the mouse click need a laid-out
        // list.
        auto page = MakeRoutePage();
        page->resize(900, 600);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        // These routes are pushed after the page was built. The family change below makes the page
        // read the table again and see them.
        m_kernel.push_back(Route6("fd00:1::", 64, "fe80::1", 1024));
        m_kernel.push_back(Route6("::", 0, "fd00:1::1", 1024, 100));
        page->FamilyBox()->setCurrentIndex(page->FamilyBox()->findData(int(AF_INET6)));
        // Only fd00:1:: is in the main table. The default route sits in table 100, so one row is
        // listed while a single table is viewed.
        QTRY_COMPARE(page->List()->RowCount(), 1);
        QCOMPARE(page->List()->CellText(0, kRouteColDestination), QStringLiteral("fd00:1::"));
        QCOMPARE(page->List()->CellText(0, kRouteColNextHop), QStringLiteral("fe80::1"));
        QVERIFY(page->List()->isColumnHidden(kRouteColTable));
        // Table 100 holds routes, so it is offered by its number.
        QVERIFY(page->TableBox()->findText(QStringLiteral("100")) >= 0);
        // Choosing "all tables" lists the IPv6 routes of both tables.
        page->TableBox()->setCurrentIndex(page->TableBox()->findData(QVariant::fromValue(kAllRouteTables)));
        QTRY_COMPARE(page->List()->RowCount(), 2);
        QVERIFY(!page->List()->isColumnHidden(kRouteColTable));
        // The order of rows across tables is not fixed here, so the table names are sorted before
        // comparing.
        QStringList tables;
        for (int row = 0; row < 2; ++row) tables << page->List()->CellText(row, kRouteColTable);
        tables.sort();
        QCOMPARE(tables, (QStringList{QStringLiteral("100"), QStringLiteral("main")}));
        QCOMPARE(page->PaneText(0), QStringLiteral("Routes: 2"));
        // A click on an IPv6 row fills the form with its prefix length.
        const QRect first = page->List()->visualRect(page->List()->model()->index(0, kRouteColDestination));
        QTest::mouseClick(page->List()->viewport(), Qt::LeftButton, {}, first.center());
        QCOMPARE(page->DestinationField()->text(), QStringLiteral("fd00:1::"));
        // For IPv6 the mask field shows the prefix length (64), not a dotted mask.
        QCOMPARE(page->MaskField()->text(), QStringLiteral("64"));
        QCOMPARE(page->GatewayField()->text(), QStringLiteral("fe80::1"));

        // The rules appear in the order FakeRules returns them.
        QCOMPARE(page->RulesList()->RowCount(), 2);
        QCOMPARE(page->RulesList()->CellText(0, kRuleColAction), QStringLiteral("lookup main"));
        QCOMPARE(page->RulesList()->CellText(1, kRuleColFamily), QStringLiteral("IPv6"));
    }

    void wrongFormsAreRefusedWithAClearMessage() {
        auto page = MakeRoutePage();
        const struct {
            const char* destination;
            const char* mask;
            const char* gateway;
            uint32_t message;
        } cases[] = {
            {"10.1.2.0", "255.255.0.0", "192.168.1.1", IDS_ROUTE_HOST_BITS},
            {"10.0.0.0", "255.0.255.0", "192.168.1.1", IDS_ROUTE_MASK_NOT_CONTIGUOUS},
            {"10.0.0.0", "255.0.0.0", "172.31.0.1", IDS_ROUTE_GATEWAY_NOT_ON_LINK},
            {"10.0.0.300", "255.0.0.0", "192.168.1.1", IDS_INVALID_IP_ADDRESS},
        };
        for (const auto& c : cases) {
            Fill(*page, c.destination, c.mask, c.gateway);
            page->OnAdd();
            // Each expected message differs from the one before it. A case that added no message
            // would therefore fail here too.
            QCOMPARE(m_messages.last(), Tr(c.message));
        }
        // None of the refused forms reached the table.
        QCOMPARE(m_kernel.size(), size_t(4));
    }

    void failureShowsTheSystemsText() {
        auto page = MakeRoutePage();
        Fill(*page, "10.0.0.0", "255.0.0.0", "192.168.1.1");
        page->MetricField()->setValue(5);
        page->OnAdd();  // the same route is there
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages.last(), Tr(IDS_ROUTE_ADD_FAILED) + CPageBase::FormatError(EEXIST));
    }

    void clickingTheSameRowTwiceKeepsEditedFields() {
        auto page = MakeRoutePage();
        QCOMPARE(page->List()->RowCount(), 4);
        page->FillFormFromRow(1);
        QCOMPARE(page->DestinationField()->text(), QStringLiteral("10.0.0.0"));
        QCOMPARE(page->MaskField()->text(), QStringLiteral("255.0.0.0"));
        QCOMPARE(page->GatewayField()->text(), QStringLiteral("192.168.1.1"));
        QCOMPARE(page->InterfaceField()->text(), QStringLiteral("192.168.1.10"));
        QCOMPARE(page->MetricField()->value(), 5);
        // After editing, filling the same row again keeps the edit. Filling row 2 overwrites it.
        page->GatewayField()->setText("192.168.1.99");
        page->FillFormFromRow(1);
        QCOMPARE(page->GatewayField()->text(), QStringLiteral("192.168.1.99"));
        page->FillFormFromRow(2);
        QCOMPARE(page->GatewayField()->text(), QStringLiteral("192.168.1.2"));
    }

    void deleteWithTwoRowsSelectedDeletesExactlyThose() {
        auto page = MakeRoutePage();
        Fill(*page, "0.0.0.0", "0.0.0.0", "192.168.1.1");  // the form names another route
        auto* selection = page->List()->selectionModel();
        selection->select(page->List()->model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        selection->select(page->List()->model()->index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // Declined first: the question states the count, and all four routes stay.
        m_answer = false;
        page->OnDeleteButton();
        QCOMPARE(m_questions, QStringList({QStringLiteral("Delete these 2 routes?")}));
        QCOMPARE(m_kernel.size(), size_t(4));
        m_answer = true;
        page->OnDeleteButton();
        QCOMPARE(m_kernel.size(), size_t(2));
        QCOMPARE(m_kernel[0].prefixLength, uint8_t(0));
        QCOMPARE(m_kernel[1].prefixLength, uint8_t(16));
        QVERIFY(m_messages.isEmpty());
    }

    // Without a selection Delete takes the one listed route the form names.
    void deleteWithoutSelectionTakesTheListedRouteOfTheForm() {
        // Metric 3 matches no listed route (the listed /16 has metric 7), so the page reports it
        // and asks nothing.
        auto page = MakeRoutePage();
        Fill(*page, "10.0.0.0", "255.255.0.0", "192.168.1.2");
        page->MetricField()->setValue(3);
        page->OnDeleteButton();
        QCOMPARE(m_messages, QStringList({Tr(IDS_ROUTE_NOT_LISTED)}));
        page->MetricField()->setValue(7);
        page->OnDeleteButton();
        // With metric 7 the form names row 2, and the question shows the mask as /16.
        QCOMPARE(m_questions, QStringList({QStringLiteral("Delete the route 10.0.0.0/16 via 192.168.1.2 (metric 7)?")}));
        QCOMPARE(m_kernel.size(), size_t(3));
        QCOMPARE(m_kernel[2].prefixLength, uint8_t(12));
    }

    // Row 3 fails to delete with EBUSY while the other three go. A single message names the
    // failure and lists each failed route with its error text.
    void failedDeletesAreListedRouteByRoute() {
        auto page = MakeRoutePage();
        m_fake->undeletable = m_kernel[3];
        page->List()->selectAll();
        page->DeleteSelectedRows();
        QCOMPARE(m_kernel.size(), size_t(1));
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages[0], Tr(IDS_ROUTE_DELETE_SOME_FAILED) + "\n172.16.0.0/12 via 192.168.1.3 (metric 1): " +
                                    CPageBase::FormatError(EBUSY));
    }

    // Change replaces the route of the row filled last, after asking, and no other.
    void changeActsOnTheFilledRowAfterAsking() {
        // Change with no filled row only reports a message and asks nothing.
        auto page = MakeRoutePage();
        page->OnChange();
        QCOMPARE(m_messages, QStringList({Tr(IDS_ROUTE_SELECT_TO_CHANGE)}));
        page->FillFormFromRow(1);
        page->MetricField()->setValue(9);
        // Declined: the question shows the old and new route, and row 1 keeps metric 5.
        m_answer = false;
        page->OnChange();
        QCOMPARE(m_questions, QStringList({QStringLiteral("Replace the route 10.0.0.0/8 via 192.168.1.1 (metric 5) by "
                                                          "10.0.0.0/8 via 192.168.1.1 (metric 9)?")}));
        QCOMPARE(m_kernel[1].metric, 5u);
        m_answer = true;
        page->OnChange();
        QCOMPARE(m_kernel.size(), size_t(4));
        QCOMPARE(m_kernel[1].prefixLength, uint8_t(16));  // the /16 to the same destination is left alone
        QCOMPARE(m_kernel[1].metric, 7u);
        QCOMPARE(m_kernel.back().metric, 9u);
        QCOMPARE(m_kernel.back().prefixLength, uint8_t(8));
        QCOMPARE(m_messages.size(), 1);
    }

    // Fire wakes the fake monitor's WaitForChange. The page then reads the table again, which can
    // happen later, so QTRY_COMPARE waits for the count to reach 5.
    void watcherWakesThePage() {
        auto page = MakeRoutePage();
        QCOMPARE(page->PaneText(0), QStringLiteral("Routes: 4"));
        m_kernel.push_back(Route("192.0.2.0", 24, "192.168.1.1", 3));
        m_monitor->Fire();
        QTRY_COMPARE(page->PaneText(0), QStringLiteral("Routes: 5"));
    }

    // The toggle acts on the selection mark, row 3. Rows are numbered from 1, so row 3 shows "4",
    // and a "*" marks it persistent.
    void persistentMenuFlipsTheMarkAndTheStoredValue() {
        auto page = MakeRoutePage();
        page->List()->SetSelectionMark(3);
        page->TogglePersistent();
        QCOMPARE(page->List()->Text(3, 0), QStringLiteral("4*"));
        // A stored route is "destination,mask,gateway,metric": the /12 prefix is written as
        // 255.240.0.0.
        QCOMPARE(m_dir.Read("PersistentRoutes"), std::string("172.16.0.0,255.240.0.0,192.168.1.3,1\n"));
        page->TogglePersistent();
        QCOMPARE(page->List()->Text(3, 0), QStringLiteral("4"));
        QCOMPARE(m_dir.Read("PersistentRoutes"), std::string(""));
        // Persistence changes only the mark and the file; the kernel table and row count stay as
        // they were.
        QCOMPARE(m_kernel.size(), size_t(4));
        QCOMPARE(page->PaneText(0), QStringLiteral("Routes: 4"));
    }

    // The settings are written before the page is built, so it starts with auto refresh on at an
    // interval of 100.
    void statisticsTabsAndAutoRefresh() {
        AppSettings().Statistics.AutoRefresh.Set(1);
        AppSettings().Statistics.Interval.Set(100);
        auto counters = std::make_unique<FixedCounters>();
        FixedCounters* source = counters.get();
        CStatsPage page(nullptr, std::make_unique<CQuillStatistics>(std::move(counters)));
        QCOMPARE(page.Tabs()->count(), 4);
        CReportModel* tcp = page.TabList(StatsTab::Tcp)->Model();
        QCOMPARE(tcp->ColumnCount(), 3);
        // Row 3 holds Tcp.MaxConn. Its -1 is shown as the dynamic text rather than a number.
        QCOMPARE(tcp->Text(3, 2), Tr(IDS_TCP_MAX_CONN_DYNAMIC));
        // Row 4 holds Tcp.ActiveOpens: 1234 is grouped by thousands with a space.
        QCOMPARE(tcp->Text(4, 2), QStringLiteral("1 234"));
        QCOMPARE(page.TabList(StatsTab::Udp)->Model()->ColumnCount(), 4);
        QCOMPARE(page.TabList(StatsTab::Icmp)->Model()->RowCount(), 13);  // no IPv6 part, no headings
        // The timer must have read at least three times before auto refresh is switched off.
        QTRY_VERIFY(source->reads >= 3);
        // Switching off is also stored in the settings (0).
        page.SetAutoRefresh(false);
        QCOMPARE(AppSettings().Statistics.AutoRefresh.Get(), 0);
        QVERIFY(!page.IsAutoRefreshing());
        const int reads = source->reads;
        // RequestRefresh reads once before returning: the count is already one higher, and the UDP
        // tab shows that same number.
        page.RequestRefresh();
        QCOMPARE(source->reads, reads + 1);
        QCOMPARE(page.TabList(StatsTab::Udp)->Model()->Text(0, 2), QString::number(reads + 1));
    }
};

// QTEST_MAIN supplies main and the application object, and the moc include provides the Q_OBJECT
// code of the class defined in this file.
QTEST_MAIN(NetcfgPagesTest)
#include "PagesTest.moc"
