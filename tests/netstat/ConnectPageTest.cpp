// The connections view on a fake connection table: highlight and hold times,
// closed rows, placement after the predecessor, the filter, the UDP switch,
// commands by state, host names from the resolver, rules that hide, plain
// mode, the status bar and the property bar.
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QHeaderView>
#include <QLabel>
#include <QToolButton>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <memory>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>
#include <cstring>

#include "app/Language.h"
#include "app/SettingsKeys.h"
#include "app/ui/AdminRights.h"
#include "app/ui/Commands.h"
#include "controls/ExtReportCtrl.h"
#include "netstat/ui/ConMonitorPage.h"
#include "netstat/ui/ConnectPropertyPages.h"
#include "netstat/TrafficColumns.h"
#include "netstat/ui/NetstatPage.h"
#include "netstat/ui/TrafficColumnsView.h"
#include "support/ModalBox.h"
#include "support/TempDir.h"
#include "ViewFakes.h"

using namespace viewfakes;

namespace {
QColor ToQColor(ColorRef color) { return QColor(RedOf(color), GreenOf(color), BlueOf(color)); }
}  // namespace

class ConnectPageTest : public QObject {
    Q_OBJECT

    testsupport::TempDir m_dir;
    std::unique_ptr<FakeSources> m_fakes;
    std::unique_ptr<CNetstatPage> m_page;

    CConnectPage* Connect() const { return m_page->ConnectPage(); }
    CReportModel* Model() const { return Connect()->List()->Model(); }
    FakeSocketTable& Sockets() const { return *m_fakes->socketTable; }

    void Start(bool pids = true) {
        m_page.reset();
        m_fakes = std::make_unique<FakeSources>(pids);
        m_page = std::make_unique<CNetstatPage>(nullptr, m_fakes->Sources());
    }
    QStringList Column(int column) const {
        QStringList texts;
        for (int row = 0; row < Model()->RowCount(); ++row) texts << Model()->Text(row, column);
        return texts;
    }
    int RowOfLocalPort(const QString& port) const { return Column(CConnectPage::kColLocalPort).indexOf(port); }
    void Select(int row) { Connect()->List()->SetSelectionMark(row); }
    QColor Background(int row) const { return Model()->RowBackground(row); }
    QColor Grid(int row) const {
        const CGeneralSettings& general = AppSettings().General;
        return ToQColor(row % 2 ? general.GridColor2.Get() : general.GridColor1.Get());
    }

private slots:
    void initTestCase() {
        m_dir.Write("Larkspur.xml", "<?xml version=\"1.0\" standalone=\"no\"?><Larkspur></Larkspur>");
        QVERIFY(CXmlSettings::GetInstance().Open(m_dir.File("Larkspur.xml")));
        QVERIFY(LoadLanguageFile(qEnvironmentVariable("LARKSPUR_SOURCE_DIR").toStdString() +
                                 "/data/Language/English.rc"));
    }

    void init() {
        CNetStatSettings& settings = AppSettings().NetStat;
        settings.AutoRefresh.Set(0);  // the tests refresh and tick by hand
        settings.Highlight.Set(3000);
        settings.ShowUdp.Set(1);
        settings.ConvertPort.Set(0);
        settings.ShowProperty.Set(1);
        settings.Save(CXmlSettings::GetInstance());
        Start();
    }

    void cleanup() {
        m_page.reset();
        m_fakes.reset();
    }

    void newRowIsHighlightedForTheHoldTimeThenNormal() {
        Sockets().rows[platform::kTcp4] = {Row("10.0.0.1", 22, "10.0.0.2", 5000)};
        Connect()->OnRefresh();
        QCOMPARE(Model()->RowCount(), 1);
        const QColor fresh = ToQColor(AppSettings().General.clrNew.Get());
        QCOMPARE(Background(0), fresh);
        Connect()->OnHoldTick();
        Connect()->OnHoldTick();
        QCOMPARE(Background(0), fresh);  // 1000 ms left
        Connect()->OnHoldTick();
        QCOMPARE(Background(0), Grid(0));
        QCOMPARE(Connect()->RecordOfRow(0)->status, uint32_t(kStatusNormal));

        // Texts of the columns, process and country looked up once.
        QCOMPARE(Model()->RowTexts(0).mid(0, CConnectPage::kColumnCount), QStringList({"TCP", "10.0.0.1", "22", "10.0.0.2", "5000", "ESTABLISHED",
                                                    "proc100", "Germany", "100", "", Model()->Text(0, 10)}));
        QVERIFY(!Model()->data(Model()->index(0, CConnectPage::kColCountry), Qt::DecorationRole).isNull());
        QCOMPARE(m_fakes->processes.calls, 1);
    }

    void closedRowTurnsOldShowsNotAvailableAndGoes_data() {
        QTest::addColumn<int>("highlight");
        QTest::addColumn<int>("ticks");
        QTest::newRow("hold 3000") << 3000 << 3;
        QTest::newRow("hold 0: at the next tick") << 0 << 1;
    }
    void closedRowTurnsOldShowsNotAvailableAndGoes() {
        QFETCH(int, highlight);
        QFETCH(int, ticks);
        AppSettings().NetStat.Highlight.Set(highlight);
        Sockets().rows[platform::kTcp4] = {Row("10.0.0.1", 22, "10.0.0.2", 5000),
                                           Row("10.0.0.1", 23, "10.0.0.2", 5001)};
        Connect()->OnRefresh();
        Sockets().rows[platform::kTcp4].pop_back();
        Connect()->OnRefresh();
        QCOMPARE(Model()->Text(1, CConnectPage::kColState), QString("N/A"));
        QCOMPARE(Background(1), ToQColor(AppSettings().General.clrOld.Get()));
        for (int tick = 1; tick < ticks; ++tick) Connect()->OnHoldTick();
        QCOMPARE(Model()->RowCount(), 2);
        Connect()->OnHoldTick();
        QCOMPARE(Model()->RowCount(), 1);
        QCOMPARE(m_fakes->table.GetTcpCount(), 1u);  // purged in the same tick
    }

    void pageMadeAgainLetsRowsGoWithTheirRecords() {
        Sockets().rows[platform::kTcp4] = {Row("10.0.0.1", 22, "10.0.0.2", 5000),
                                           Row("10.0.0.1", 23, "10.0.0.2", 5001)};
        Connect()->OnRefresh();
        Sockets().rows[platform::kTcp4] = {Row("10.0.0.1", 22, "10.0.0.2", 5000),
                                           Row("10.0.0.1", 24, "10.0.0.2", 5002)};
        Connect()->OnRefresh();
        // The page is made again over the same table: 22 and 24 new, 23 closed.
        m_page.reset();
        m_page = std::make_unique<CNetstatPage>(nullptr, m_fakes->Sources());
        QStringList replayed = Column(CConnectPage::kColLocalPort);
        replayed.sort();
        QCOMPARE(replayed, QStringList({"22", "23", "24"}));
        for (int tick = 0; tick < 3; ++tick) Connect()->OnHoldTick();
        // The closed record is purged and its row goes with it; the new rows
        // end their highlight.
        QCOMPARE(m_fakes->table.GetTcpCount(), 2u);
        QCOMPARE(Column(CConnectPage::kColLocalPort), QStringList({"22", "24"}));
        QCOMPARE(Background(0), Grid(0));
        QCOMPARE(Background(1), Grid(1));
        // Every row's record is alive: a walk over the rows reads them all.
        m_fakes->table.Reapply();
        QCOMPARE(Connect()->RecordOfRow(1)->status, uint32_t(kStatusNormal));

        // A record the table removes for another reason takes its row too.
        m_fakes->table.Remove(Connect()->RecordOfRow(0));
        QCOMPARE(Column(CConnectPage::kColLocalPort), QStringList({"24"}));
    }

    void addressesSortIpv4BeforeIpv6ByWholeAddress() {
        // Remote ports name the rows; the first four bytes of 2001:db8:: are
        // those of 32.1.13.184.
        Sockets().rows[platform::kTcp6] = {Row("2001:db8::1", 1, "2001:db8:ffff::99", 1),
                                           Row("2001:db8::1", 2, "2001:db8::7", 2),
                                           Row("::ffff:10.0.0.1", 3, "::ffff:5.0.0.1", 3)};
        Sockets().rows[platform::kTcp4] = {Row("10.0.0.1", 4, "32.1.13.184", 4), Row("10.0.0.1", 5, "9.0.0.1", 5)};
        Connect()->OnRefresh();
        Connect()->List()->sortByColumn(CConnectPage::kColRemoteAddress, Qt::AscendingOrder);
        QCOMPARE(Column(CConnectPage::kColRemotePort), QStringList({"3", "5", "4", "2", "1"}));
    }

    void newRowsGoRightAfterTheirPredecessorsRow() {
        Sockets().rows[platform::kTcp4] = {Row("10.0.0.1", 1, "10.0.0.9", 80), Row("10.0.0.1", 2, "10.0.0.9", 80),
                                           Row("10.0.0.1", 3, "10.0.0.9", 80)};
        Connect()->OnRefresh();
        // Sorted by local port, highest first: 3, 2, 1.
        Connect()->List()->sortByColumn(CConnectPage::kColLocalPort, Qt::DescendingOrder);
        QCOMPARE(Column(CConnectPage::kColLocalPort), QStringList({"3", "2", "1"}));
        // A new row after port 1 and another new one after it.
        Sockets().rows[platform::kTcp4] = {Row("10.0.0.1", 1, "10.0.0.9", 80), Row("10.0.0.1", 7, "10.0.0.9", 80),
                                           Row("10.0.0.1", 8, "10.0.0.9", 80), Row("10.0.0.1", 2, "10.0.0.9", 80),
                                           Row("10.0.0.1", 3, "10.0.0.9", 80)};
        Connect()->OnRefresh();
        QCOMPARE(Column(CConnectPage::kColLocalPort), QStringList({"3", "2", "1", "7", "8"}));
        // The first new row of a pass whose predecessor is not shown goes to the top.
        Sockets().rows[platform::kTcp4].insert(Sockets().rows[platform::kTcp4].begin(),
                                               Row("10.0.0.1", 9, "10.0.0.9", 80));
        Connect()->OnRefresh();
        QCOMPARE(Column(CConnectPage::kColLocalPort).first(), QString("9"));
    }

    void filterRefillsWithoutHighlightingOrLookingUpAgain() {
        Sockets().rows[platform::kTcp4] = {Row("10.0.0.1", 22, "10.0.0.2", 5000),
                                           Row("192.168.1.1", 80, "192.168.1.7", 4000)};
        Connect()->OnRefresh();
        for (int tick = 0; tick < 3; ++tick) Connect()->OnHoldTick();
        const int processLookups = m_fakes->processes.calls;
        const int countryLookups = m_fakes->countries.calls;

        Connect()->FilterBox()->setText("192.168");
        QCOMPARE(Column(CConnectPage::kColLocalAddress), QStringList({"192.168.1.1"}));
        Connect()->FilterBox()->setText("no such text");
        QCOMPARE(Model()->RowCount(), 0);
        Connect()->FilterBox()->clear();
        QCOMPARE(Model()->RowCount(), 2);
        QCOMPARE(Background(0), Grid(0));
        QCOMPARE(Background(1), Grid(1));
        QCOMPARE(m_fakes->processes.calls, processLookups);
        QCOMPARE(m_fakes->countries.calls, countryLookups);
        // Case matters.
        Connect()->FilterBox()->setText("germany");
        QCOMPARE(Model()->RowCount(), 0);
    }

    void switchingUdpOffRemovesUdpRowsAndRecords() {
        Sockets().rows[platform::kTcp4] = {Row("10.0.0.1", 22, "10.0.0.2", 5000)};
        Sockets().rows[platform::kUdp4] = {Row("0.0.0.0", 53, "0.0.0.0", 0, platform::kTcpListen)};
        Sockets().rows[platform::kUdp6] = {Row("::", 5353, "::", 0, platform::kTcpListen)};
        Connect()->OnRefresh();
        QCOMPARE(Model()->RowCount(), 3);
        QCOMPARE(m_page->PaneText(1), QString("UDP: 2"));
        AppSettings().NetStat.ShowUdp.Set(0);
        m_page->OnOptions();
        QCOMPARE(Column(CConnectPage::kColProtocol), QStringList({"TCP"}));
        QCOMPARE(m_fakes->table.GetUdpCount(), 0u);
        QCOMPARE(m_page->PaneText(1), QString("UDP: 0"));
        // Back on: the sockets return as new records.
        AppSettings().NetStat.ShowUdp.Set(1);
        m_page->OnOptions();
        QCOMPARE(m_fakes->table.GetUdpCount(), 2u);
        QCOMPARE(Model()->RowCount(), 3);
    }

    void closeAndSendFollowTheSelectedState() {
        Sockets().rows[platform::kTcp4] = {Row("0.0.0.0", 80, "0.0.0.0", 0, platform::kTcpListen),
                                           Row("10.0.0.1", 81, "10.0.0.2", 4000, platform::kTcpTimeWait),
                                           Row("10.0.0.1", 82, "10.0.0.2", 4001, platform::kTcpEstablished)};
        Connect()->OnRefresh();
        QVERIFY(!m_page->IsCommandEnabled(cmd::kCloseConnection));  // nothing selected
        QSignalSpy commands(m_page.get(), &CPageBase::commandStateChanged);
        Select(RowOfLocalPort("80"));
        QCOMPARE(commands.count(), 1);  // the main window asks again
        QVERIFY(!m_page->IsCommandEnabled(cmd::kCloseConnection));
        QVERIFY(!Connect()->IsSendEnabled());
        QCOMPARE(Model()->Text(RowOfLocalPort("80"), CConnectPage::kColRemoteAddress), QString("N/A"));
        Select(RowOfLocalPort("81"));
        QVERIFY(!m_page->IsCommandEnabled(cmd::kCloseConnection));
        QVERIFY(Connect()->IsSendEnabled());
        Select(RowOfLocalPort("82"));
        QVERIFY(m_page->IsCommandEnabled(cmd::kCloseConnection));
        m_page->OnCommand(cmd::kCloseConnection);
        QCOMPARE(Sockets().closed.size(), size_t(1));
        QCOMPARE(ntohs(Sockets().closed[0].localPort), uint16_t(82));
    }

    void closeAndTerminateFailuresAreShown() {
        Sockets().rows[platform::kTcp4] = {Row("10.0.0.1", 82, "10.0.0.2", 4001)};
        Connect()->OnRefresh();
        Select(0);
        Sockets().closeResult = EPERM;
        auto text = testsupport::CloseNextModalBox();
        m_page->OnCommand(cmd::kCloseConnection);
        QCOMPARE(*text, "Can't close the connection: " + QString::fromUtf8(strerror(EPERM)));

        if (!HasAdminRights()) QSKIP("terminating asks for administrator rights first");
        // A process that has ended and been reaped.
        const pid_t child = fork();
        if (child == 0) _exit(0);
        QVERIFY(child > 0);
        QCOMPARE(waitpid(child, nullptr, 0), child);
        text = testsupport::CloseNextModalBox();
        Connect()->TerminateProcess(child);
        QCOMPARE(*text, QString("Can't end the process %1: %2").arg(child).arg(QString::fromUtf8(strerror(ESRCH))));
    }

    void resolvedHostNameFillsItsColumn() {
        Sockets().rows[platform::kTcp4] = {Row("10.0.0.1", 22, "10.0.0.2", 5000), Row("10.0.0.1", 23, "10.0.0.3", 5000)};
        Connect()->OnRefresh();
        QCOMPARE(Model()->Text(0, CConnectPage::kColHostName), QString());
        const CIpAddress address = CIpAddress::FromText("10.0.0.2");
        m_fakes->hostCache.Add(address, "peer.example.test");
        // The resolver calls from its own thread.
        std::thread([&] { static_cast<IResolveListener*>(Connect())->OnResolved(address); }).join();
        QTRY_COMPARE(Model()->Text(0, CConnectPage::kColHostName), QString("peer.example.test"));
        QCOMPARE(Model()->Text(1, CConnectPage::kColHostName), QString());
        // A name already cached is there from the start.
        Sockets().rows[platform::kTcp4].push_back(Row("10.0.0.1", 24, "10.0.0.2", 6000));
        Connect()->OnRefresh();
        QCOMPARE(Model()->Text(2, CConnectPage::kColHostName), QString("peer.example.test"));
    }

    void hidingRuleKeepsTheRowOutUntilItGoes() {
        Sockets().rows[platform::kTcp4] = {Row("10.0.0.1", 1, "10.0.0.9", 80), Row("10.0.0.1", 2, "10.0.0.9", 80),
                                           Row("10.0.0.1", 3, "10.0.0.9", 80)};
        Connect()->OnRefresh();
        Select(1);
        m_page->OnCommand(cmd::kHideConnection);
        QCOMPARE(Column(CConnectPage::kColLocalPort), QStringList({"1", "3"}));
        QCOMPARE(m_page->PaneText(2), QString("Rules: 1"));
        m_fakes->table.RemoveAllRules();
        QCOMPARE(Column(CConnectPage::kColLocalPort), QStringList({"1", "2", "3"}));

        // Add to Rules adds a rule that keeps the row and opens the rules tab.
        Select(0);
        m_page->OnCommand(cmd::kAddToRules);
        QCOMPARE(m_page->Tabs()->currentWidget(), static_cast<QWidget*>(m_page->RulesPage()));
        QCOMPARE(m_fakes->table.GetRuleCount(), 1u);
        QCOMPARE(Model()->RowCount(), 3);
    }

    void plainModeHidesTheProcessColumn() {
        Start(false);
        Sockets().rows[platform::kTcp4] = {Row("10.0.0.1", 22, "10.0.0.2", 5000, platform::kTcpEstablished, -1)};
        Connect()->OnRefresh();
        QVERIFY(Connect()->List()->isColumnHidden(CConnectPage::kColProcess));
        QCOMPARE(Model()->Text(0, CConnectPage::kColPid), QString("4294967295"));
        QCOMPARE(Connect()->PropertyBar()->count(), 1);
        QCOMPARE(m_fakes->processes.calls, 0);
    }

    void statusBarAndSwitchPanes() {
        Sockets().rows[platform::kTcp4] = {Row("10.0.0.1", 22, "10.0.0.2", 5000)};
        Connect()->OnRefresh();
        QCOMPARE(m_page->PaneText(0), QString("TCP: 1"));
        QCOMPARE(m_page->PaneText(3), QString("Auto refresh: Off"));
        QVERIFY(m_page->PaneText(5).startsWith("Time: "));
        QVERIFY(m_page->PaneText(5).size() > 8);
        m_page->AutoRefreshPane()->click();
        QCOMPARE(AppSettings().NetStat.AutoRefresh.Get(), 1);
        QCOMPARE(m_page->PaneText(3), QString("Auto refresh: On"));
        m_page->LoggingPane()->click();
        QCOMPARE(m_page->PaneText(4), QString("Logging: On"));
        m_page->LoggingPane()->click();
        AppSettings().NetStat.AutoRefresh.Set(0);
    }

    void propertyBarShowsTheSelectedConnection() {
        Sockets().rows[platform::kTcp4] = {Row("10.0.0.1", 22, "10.0.0.2", 5000, platform::kTcpEstablished, getpid())};
        Connect()->OnRefresh();
        m_page->show();
        Select(0);
        CConnectPropertyBar* bar = Connect()->PropertyBar();
        QCOMPARE(bar->count(), 3);
        const auto labels = bar->ConnectPage()->findChildren<QLabel*>();
        QStringList texts;
        for (QLabel* label : labels) texts << label->text();
        QVERIFY(texts.contains("10.0.0.2"));
        QVERIFY(texts.contains("Germany"));
        // The process details arrive from the worker: this test's own process.
        QTRY_VERIFY(bar->ModulePage()->List()->Model()->RowCount() > 0);
        QCOMPARE(bar->ProcessPage()->Pid(), int32_t(getpid()));
        // The close button hides the bar and switches ShowProperty off.
        bar->findChild<QToolButton*>("closePropertyBar")->click();
        QVERIFY(!bar->isVisible());
        QCOMPARE(AppSettings().NetStat.ShowProperty.Get(), 0);
    }

    void trafficColumnsAreOffUntilSwitchedOnAndSortByTheirValues() {
        auto row = [](uint16_t port, uint64_t sent) {
            auto socket = Row("10.0.0.1", port, "10.0.0.2", 443);
            socket.traffic = {sent, 0, 1500, 0, true};
            return socket;
        };
        uint64_t clockMs = 0;
        m_fakes->table.SetClock([&clockMs] { return clockMs; });
        Sockets().rows[platform::kTcp4] = {row(1000, 5000), row(1001, 900)};
        Connect()->OnRefresh();
        CExtReportCtrl* list = Connect()->List();
        CTrafficColumnsView* traffic = Connect()->TrafficColumns();
        const int sent = int(CConnectPage::kColumnCount) + kTrafficBytesSent;
        const int rate = int(CConnectPage::kColumnCount) + kTrafficSendRate;
        for (int column = CConnectPage::kColumnCount; column < Model()->ColumnCount(); ++column)
            QVERIFY(list->isColumnHidden(column));
        QVERIFY(!Sockets().trafficWanted);
        QCOMPARE(m_page->ViewMenuActions().value(0), traffic->Menu()->menuAction());

        // Switched on from the menu: the table reads the counters at once.
        traffic->Menu()->actions().at(kTrafficSendRate)->trigger();
        traffic->Menu()->actions().at(kTrafficBytesSent)->trigger();
        QVERIFY(Sockets().trafficWanted);
        QVERIFY(!list->isColumnHidden(sent) && !list->isColumnHidden(rate));
        QVERIFY(list->isColumnHidden(int(CConnectPage::kColumnCount) + kTrafficRtt));
        QCOMPARE(AppSettings().NetStat.TrafficColumns.Get(),
                 int(TrafficColumnBit(kTrafficBytesSent) | TrafficColumnBit(kTrafficSendRate)));
        QCOMPARE(Model()->Text(RowOfLocalPort("1000"), sent), QString("5 000"));

        // The first sends 1 048 576 bytes in the next second, the second 2 000:
        // "1.0 MB/s" sorts above "2.0 KB/s" although its text sorts below.
        clockMs += 1000;
        Sockets().rows[platform::kTcp4][0].traffic.bytesSent += 1048576;
        Sockets().rows[platform::kTcp4][1].traffic.bytesSent += 2048;
        Connect()->OnRefresh();
        QCOMPARE(Model()->Text(RowOfLocalPort("1000"), rate), QString("1.0 MB/s"));
        QCOMPARE(Model()->Text(RowOfLocalPort("1001"), rate), QString("2.0 KB/s"));
        Model()->sort(rate, Qt::DescendingOrder);
        QCOMPARE(Model()->Text(0, CConnectPage::kColLocalPort), QString("1000"));

        // Reports leave out hidden columns.
        const QString path = QString::fromStdString(m_dir.File("traffic.txt"));
        m_page->OnSaveReport(path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString report = QString::fromUtf8(file.readAll());
        QVERIFY(report.contains("Send Rate") && report.contains("1.0 MB/s"));
        QVERIFY(!report.contains("Retransmissions"));

        // Off again: the dump goes back to the bare table.
        traffic->SetShown(0);
        QVERIFY(!Sockets().trafficWanted);
        AppSettings().NetStat.TrafficColumns.Set(0);
    }
};

QTEST_MAIN(ConnectPageTest)
#include "ConnectPageTest.moc"
