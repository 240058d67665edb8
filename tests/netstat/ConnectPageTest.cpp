// The connections view on a fake connection table: highlight and hold times,
// closed rows, placement after the predecessor, the filter, the UDP switch,
// commands by state, host names from the resolver, rules that hide, plain
// mode, the status bar and the property bar.
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QToolBar>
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

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstring>

#include "app/Language.h"
#include "app/SettingsKeys.h"
#include "app/ui/AdminRights.h"
#include "app/StringIds.h"
#include "app/ui/Commands.h"
#include "app/ui/StatusText.h"
#include "app/ui/UiText.h"
#include "controls/ExtReportCtrl.h"
#include "controls/ListHold.h"
#include "netstat/ui/ConMonitorPage.h"
#include "netstat/ui/ConnectPropertyPages.h"
#include "names/CountryDatabase.h"
#include "netstat/NetstatReport.h"
#include "netstat/TrafficColumns.h"
#include "netstat/ui/NamespaceSelector.h"
#include "netstat/ui/NetstatPage.h"
#include "netstat/ui/TrafficColumnsView.h"
#include "support/ModalBox.h"
#include "support/TempDir.h"
#include "ViewFakes.h"

using namespace viewfakes;

namespace {
// Splits a ColorRef into its three channels, so settings colors can be compared with the list's
// QColor backgrounds.
QColor ToQColor(ColorRef color) { return QColor(RedOf(color), GreenOf(color), BlueOf(color)); }

// Calls `act` with the next popup menu (a context menu), on the user-interface thread.
void OnNextPopup(std::function<void(QMenu*)> act) {
    // A menu's exec blocks the caller, so a 10 ms timer polls for the active popup from the event
    // loop. It stops and deletes itself once it finds one.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, act = std::move(act)] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            timer->stop();
            timer->deleteLater();
            act(menu);
        }
    });
    timer->start(10);
}

// Answers the next message box with `button`; the shared text becomes its message.
std::shared_ptr<QString> AnswerNextBox(QMessageBox::StandardButton button) {
    auto text = std::make_shared<QString>();
    testsupport::OnNextModalWindow([text, button](QWidget* window) {
        auto* box = qobject_cast<QMessageBox*>(window);
        // Any window that is not a message box is closed, and the shared text stays empty.
        if (!box) return window->close(), void();
        *text = box->text();
        box->button(button)->click();
    });
    return text;
}
}  // namespace

// A fresh page and fresh fakes are made for every slot by init. Settings live in one file shared
// by all slots, so a slot that changes a setting init does not reset must restore it itself.
class ConnectPageTest : public QObject {
    Q_OBJECT

    testsupport::TempDir m_dir;
    // Declared before m_page, and reset after it in cleanup, because the page works on the sources
    // these fakes provide.
    std::unique_ptr<FakeSources> m_fakes;
    std::unique_ptr<CNetstatPage> m_page;

    CConnectPage* Connect() const { return m_page->ConnectPage(); }
    // The list as the user sees it (sorted and filtered).
    CExtReportCtrl* Shown() const { return Connect()->List(); }
    FakeSocketTable& Sockets() const { return *m_fakes->socketTable; }

    // Drops the old page before replacing the fakes it used. With `pids` false the fakes give no
    // process data, which is the plain mode of plainModeHidesTheProcessColumn.
    void Start(bool pids = true) {
        m_page.reset();
        m_fakes = std::make_unique<FakeSources>(pids);
        m_page = std::make_unique<CNetstatPage>(nullptr, m_fakes->Sources());
    }
    // The texts of one column in shown order, after sorting and filtering.
    QStringList Column(int column) const {
        QStringList texts;
        for (int row = 0; row < Shown()->RowCount(); ++row) texts << Shown()->Text(row, column);
        return texts;
    }
    // -1 when no shown row has this local port.
    int RowOfLocalPort(const QString& port) const { return Column(CConnectPage::kColLocalPort).indexOf(port); }
    void Select(int row) { Connect()->List()->SetSelectionMark(row); }
    QColor Background(int row) const { return Shown()->RowBackground(row); }
    // The background of a normal row: the two grid colors alternate by row parity, starting with
    // GridColor1 at row 0.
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

    // Runs before every slot. It puts the settings the tests depend on into a known state, saves
    // them and builds a new page.
    void init() {
        CNetStatSettings& settings = AppSettings().NetStat;
        settings.AutoRefresh.Set(0);  // the tests refresh and tick by hand
        // Each OnHoldTick counts 1000 ms, so a 3000 ms highlight ends at the third tick.
        settings.Highlight.Set(3000);
        settings.ShowUdp.Set(1);
        // Ports show as numbers, not service names.
        settings.ConvertPort.Set(0);
        settings.ShowProperty.Set(1);
        settings.Save(CXmlSettings::GetInstance());
        Start();
    }

    // The page goes before the fakes it uses.
    void cleanup() {
        m_page.reset();
        m_fakes.reset();
    }

    void newRowIsHighlightedForTheHoldTimeThenNormal() {
        Sockets().rows[platform::kTcp4] = {Row("10.0.0.1", 22, "10.0.0.2", 5000)};
        Connect()->OnRefresh();
        QCOMPARE(Shown()->RowCount(), 1);
        const QColor fresh = ToQColor(AppSettings().General.clrNew.Get());
        QCOMPARE(Background(0), fresh);
        // After two ticks 1000 ms of the 3000 are left. The third tick ends the highlight and
        // moves the record to kStatusNormal.
        Connect()->OnHoldTick();
        Connect()->OnHoldTick();
        QCOMPARE(Background(0), fresh);  // 1000 ms left
        Connect()->OnHoldTick();
        QCOMPARE(Background(0), Grid(0));
        QCOMPARE(Connect()->RecordOfRow(0)->status, uint32_t(kStatusNormal));

        // Texts of the columns, process and country looked up once.
        QCOMPARE(Shown()->RowTexts(0).mid(0, CConnectPage::kColumnCount), QStringList({"TCP", "10.0.0.1", "22", "10.0.0.2", "5000", "ESTABLISHED",
                                                    "proc100", "Germany", "100", "", Shown()->Text(0, 10)}));
        // The country column carries a flag icon as well as its text.
        QVERIFY(!Shown()->model()->data(Shown()->model()->index(0, CConnectPage::kColCountry), Qt::DecorationRole).isNull());
        QCOMPARE(m_fakes->processes.calls, 1);
    }

    // The closed row goes at the tick where the hold time runs out: 3000 ms takes 3 ticks, and 0
    // takes the next tick.
    void closedRowTurnsOldKeepsItsLastStateAndGoes_data() {
        QTest::addColumn<int>("highlight");
        QTest::addColumn<int>("ticks");
        QTest::newRow("hold 3000") << 3000 << 3;
        QTest::newRow("hold 0: at the next tick") << 0 << 1;
    }
    void closedRowTurnsOldKeepsItsLastStateAndGoes() {
        QFETCH(int, highlight);
        QFETCH(int, ticks);
        AppSettings().NetStat.Highlight.Set(highlight);
        Sockets().rows[platform::kTcp4] = {Row("10.0.0.1", 22, "10.0.0.2", 5000),
                                           Row("10.0.0.1", 23, "10.0.0.2", 5001, platform::kTcpFinWait2)};
        Connect()->OnRefresh();
        // Dropping the FIN_WAIT2 row from the source closes its record. The row stays, in the
        // closed color, with its last state text.
        Sockets().rows[platform::kTcp4].pop_back();
        Connect()->OnRefresh();
        QCOMPARE(Shown()->RowTexts(1).mid(0, 6),
                 QStringList({"TCP", "10.0.0.1", "23", "10.0.0.2", "5001", "FIN_WAIT2"}));
        QCOMPARE(Background(1), ToQColor(AppSettings().General.clrOld.Get()));
        // Shown again by the filter, the row still says what it was.
        Connect()->FilterBox()->setText("5001");
        QCOMPARE(Shown()->Text(0, CConnectPage::kColState), QString("FIN_WAIT2"));
        Connect()->FilterBox()->clear();
        // ticks - 1 ticks keep both rows. The last tick removes the closed row, and its record
        // leaves the table in the same tick.
        for (int tick = 1; tick < ticks; ++tick) Connect()->OnHoldTick();
        QCOMPARE(Shown()->RowCount(), 2);
        Connect()->OnHoldTick();
        QCOMPARE(Shown()->RowCount(), 1);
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
        // Only the set of replayed ports is compared, so it is sorted first.
        QStringList replayed = Column(CConnectPage::kColLocalPort);
        replayed.sort();
        QCOMPARE(replayed, QStringList({"22", "23", "24"}));
        // Three ticks use up the 3000 ms hold. The closed row goes, and the new rows return to the
        // grid colors.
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
        Sockets().rows[platform::kTcp4] = {Row("10.0.0.1", 3, "10.0.0.9", 80), Row("10.0.0.1", 1, "10.0.0.9", 80),
                                           Row("10.0.0.1", 2, "10.0.0.9", 80)};
        Connect()->OnRefresh();
        // Unsorted: a new row after port 1 and another new one after it.
        Sockets().rows[platform::kTcp4] = {Row("10.0.0.1", 3, "10.0.0.9", 80), Row("10.0.0.1", 1, "10.0.0.9", 80),
                                           Row("10.0.0.1", 7, "10.0.0.9", 80), Row("10.0.0.1", 8, "10.0.0.9", 80),
                                           Row("10.0.0.1", 2, "10.0.0.9", 80)};
        // Unsorted, new rows go after the row of their predecessor in the source: 7 follows 1 and
        // 8 follows 7, while 2 keeps its place.
        Connect()->OnRefresh();
        QCOMPARE(Column(CConnectPage::kColLocalPort), QStringList({"3", "1", "7", "8", "2"}));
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
        // Three ticks end the highlight first, so the grid check after the refill cannot be masked
        // by a new-row color.
        for (int tick = 0; tick < 3; ++tick) Connect()->OnHoldTick();
        const int processLookups = m_fakes->processes.calls;
        const int countryLookups = m_fakes->countries.calls;

        // The filter keeps rows that have the text in a column: "192.168" keeps only the second
        // socket.
        Connect()->FilterBox()->setText("192.168");
        QCOMPARE(Column(CConnectPage::kColLocalAddress), QStringList({"192.168.1.1"}));
        Connect()->FilterBox()->setText("no such text");
        QCOMPARE(Shown()->RowCount(), 0);
        Connect()->FilterBox()->clear();
        QCOMPARE(Shown()->RowCount(), 2);
        QCOMPARE(Background(0), Grid(0));
        QCOMPARE(Background(1), Grid(1));
        // Refilling after the filter reuses what the records hold. No process or country lookup
        // runs again.
        QCOMPARE(m_fakes->processes.calls, processLookups);
        QCOMPARE(m_fakes->countries.calls, countryLookups);
        // Case matters.
        Connect()->FilterBox()->setText("germany");
        QCOMPARE(Shown()->RowCount(), 0);
    }

    void switchingUdpOffRemovesUdpRowsAndRecords() {
        Sockets().rows[platform::kTcp4] = {Row("10.0.0.1", 22, "10.0.0.2", 5000)};
        Sockets().rows[platform::kUdp4] = {Row("0.0.0.0", 53, "0.0.0.0", 0, platform::kTcpListen)};
        Sockets().rows[platform::kUdp6] = {Row("::", 5353, "::", 0, platform::kTcpListen)};
        Connect()->OnRefresh();
        QCOMPARE(Shown()->RowCount(), 3);
        // Pane 1 shows the UDP count of the table.
        QCOMPARE(m_page->PaneText(1), QString("UDP: 2"));
        AppSettings().NetStat.ShowUdp.Set(0);
        // OnOptions applies the setting. UDP records leave the table itself, not just the list.
        m_page->OnOptions();
        QCOMPARE(Column(CConnectPage::kColProtocol), QStringList({"TCP"}));
        QCOMPARE(m_fakes->table.GetUdpCount(), 0u);
        QCOMPARE(m_page->PaneText(1), QString("UDP: 0"));
        // Back on: the sockets return as new records.
        AppSettings().NetStat.ShowUdp.Set(1);
        m_page->OnOptions();
        QCOMPARE(m_fakes->table.GetUdpCount(), 2u);
        QCOMPARE(Shown()->RowCount(), 3);
    }

    // Commands depend on the selected row's state. A listener allows neither close nor send, and
    // its remote address shows "N/A". TIME_WAIT allows send but not close. ESTABLISHED allows
    // close.
    void closeAndSendFollowTheSelectedState() {
        Sockets().rows[platform::kTcp4] = {Row("0.0.0.0", 80, "0.0.0.0", 0, platform::kTcpListen),
                                           Row("10.0.0.1", 81, "10.0.0.2", 4000, platform::kTcpTimeWait),
                                           Row("10.0.0.1", 82, "10.0.0.2", 4001, platform::kTcpEstablished)};
        Connect()->OnRefresh();
        QVERIFY(!m_page->IsCommandEnabled(cmd::kCloseConnection));  // nothing selected
        // Each change of selection emits commandStateChanged once, so the window reads the command
        // states again.
        QSignalSpy commands(m_page.get(), &CPageBase::commandStateChanged);
        Select(RowOfLocalPort("80"));
        QCOMPARE(commands.count(), 1);  // the main window asks again
        QVERIFY(!m_page->IsCommandEnabled(cmd::kCloseConnection));
        QVERIFY(!Connect()->IsSendEnabled());
        QCOMPARE(Shown()->Text(RowOfLocalPort("80"), CConnectPage::kColRemoteAddress), QString("N/A"));
        Select(RowOfLocalPort("81"));
        QVERIFY(!m_page->IsCommandEnabled(cmd::kCloseConnection));
        QVERIFY(Connect()->IsSendEnabled());
        Select(RowOfLocalPort("82"));
        QVERIFY(m_page->IsCommandEnabled(cmd::kCloseConnection));
        m_page->OnCommand(cmd::kCloseConnection);
        QCOMPARE(Sockets().closed.size(), size_t(1));
        // The fake records closed sockets with ports in network byte order.
        QCOMPARE(ntohs(Sockets().closed[0].localPort), uint16_t(82));
    }

    void closeAndTerminateFailuresAreShown() {
        Sockets().rows[platform::kTcp4] = {Row("10.0.0.1", 82, "10.0.0.2", 4001)};
        Connect()->OnRefresh();
        Select(0);
        // The fake's close fails with EPERM. The box that follows shows strerror's text after a
        // fixed prefix.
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
        // The question first, then the failure.
        testsupport::OnNextModalWindow([&text](QWidget* question) {
            qobject_cast<QMessageBox*>(question)->button(QMessageBox::Yes)->click();
            text = testsupport::CloseNextModalBox();
        });
        Connect()->TerminateProcess(child);
        QCOMPARE(*text, QString("Can't end the process %1: %2").arg(child).arg(QString::fromUtf8(strerror(ESRCH))));
    }

    // Rows a change of namespaces brings in were there before: not new, not
    // highlighted. "All" labels each row in the Namespace column; a
    // namespace that cannot be read is said and the program's own comes back.
    void namespaceChoiceShowsItsRowsAndLabelsThemInAll() {
        Sockets().rows[platform::kTcp4] = {Row("10.0.0.1", 22, "10.0.0.2", 5000)};
        // Same addresses and ports as the first row, but in another namespace. The view starts on
        // the program's own namespace and shows only the first.
        platform::SocketRow foreign = Row("10.0.0.1", 22, "10.0.0.2", 5000);
        foreign.netns = 4026532001u;
        Sockets().rows[platform::kTcp4].push_back(foreign);
        Connect()->OnRefresh();
        QCOMPARE(Shown()->RowCount(), 1);
        const int column = Connect()->NamespaceColumn();
        // The namespace column stays hidden while one namespace is viewed.
        QVERIFY(Connect()->List()->isColumnHidden(column));

        Connect()->SelectNamespaces({platform::NamespaceSelection::kAll, 0});
        QCOMPARE(Shown()->RowCount(), 2);
        QVERIFY(!Connect()->List()->isColumnHidden(column));
        // With "All", rows of the program's own namespace say "This system", and the other
        // namespace is named by its number.
        QCOMPARE(Column(column), (QStringList{"This system", "net:[4026532001]"}));
        // Rows brought in by a change of namespace get no highlight and start as normal records.
        QCOMPARE(Background(1), Grid(1));
        QCOMPARE(Connect()->RecordOfRow(1)->status, kStatusNormal);

        Connect()->SelectNamespaces({platform::NamespaceSelection::kOne, 4026532001u});
        QCOMPARE(Shown()->RowCount(), 1);
        QCOMPARE(Connect()->RecordOfRow(0)->netns, 4026532001u);
        QVERIFY(Connect()->List()->isColumnHidden(column));

        // The fake fails the namespace switch with EPERM. The box text starts with the
        // namespace-failure message.
        Sockets().selectResult = EPERM;
        auto text = testsupport::CloseNextModalBox();
        Connect()->SelectNamespaces({platform::NamespaceSelection::kAll, 0});
        QVERIFY(text->startsWith(Tr(IDS_NAMESPACE_FAILED)));
        Sockets().selectResult = 0;
        Connect()->SelectNamespaces({});  // what the page does itself when the box is closed
        QCOMPARE(Shown()->RowCount(), 1);
        QCOMPARE(Connect()->RecordOfRow(0)->netns, 0u);
    }

    // The monitor goes on whatever the list shows: while another namespace
    // is viewed, this system's new and changed connections are logged and
    // judged by the rules, the viewed namespace's are neither, and switching
    // back and forth judges nothing again. With the option on, every
    // namespace is logged and judged, once, whatever is viewed.
    void viewingAnotherNamespaceLeavesTheMonitorRunning() {
        // Keeps the local port, in host order, of every notice the rule action sends.
        struct : IConnectNotifier {
            QList<uint16_t> ports;  // local port of every notice
            void ShowConnectionNotice(const CConnection& record, const std::string&) override {
                ports << ntohs(record.localPort);
            }
        } notices;
        // Logs what the table reports as added, changed and closed, by local port.
        struct : IConnectListener {
            QStringList events;
            void OnConnectionAdded(CConnection& record) override { Add("added", record); }
            void OnConnectionChanged(CConnection& record) override { Add("changed", record); }
            void OnConnectionClosed(CConnection& record) override { Add("closed", record); }
            void OnRuleMatched(CConRule&, CConnection&) override {}
            void OnRulesChanged() override {}
            void Add(const char* what, const CConnection& record) {
                events << QString("%1 %2").arg(what).arg(ntohs(record.localPort));
            }
        } log;
        m_page.reset();
        m_fakes = std::make_unique<FakeSources>();
        CConnectPageSources sources = m_fakes->Sources();
        sources.notifier = &notices;
        m_page = std::make_unique<CNetstatPage>(nullptr, sources);
        // The log listener only follows the monitored records, as the checks below show.
        Connect()->SetLogListener(&log);
        auto rule = std::make_unique<CConRule>();
        rule->name = "every connection";
        rule->enabled = true;
        rule->actions = kActionMessage;
        // A rule with no conditions and a message action, so each connection judged by the monitor
        // sends one notice.
        m_fakes->table.AddRule(std::move(rule));
        auto foreign = [](uint16_t port) {
            platform::SocketRow row = Row("10.0.0.1", port, "10.0.0.2", 5000);
            row.netns = 4026532001u;
            return row;
        };
        Sockets().rows[platform::kTcp4] = {Row("10.0.0.1", 1, "10.0.0.2", 5000), foreign(101)};
        Connect()->OnRefresh();
        // Port 101 is in the other namespace and is neither judged nor noticed while only the
        // program's own namespace is monitored.
        QCOMPARE(notices.ports, QList<uint16_t>{1});

        const platform::NamespaceSelection other{platform::NamespaceSelection::kOne, 4026532001u};
        Connect()->SelectNamespaces(other);
        QCOMPARE(Column(CConnectPage::kColLocalPort), QStringList{"101"});
        // While the other namespace is viewed, port 1 changes state and port 2 appears in the
        // program's own namespace.
        Sockets().rows[platform::kTcp4][0].state = platform::kTcpCloseWait;
        Sockets().rows[platform::kTcp4].push_back(Row("10.0.0.1", 2, "10.0.0.2", 5000));
        Sockets().rows[platform::kTcp4].push_back(foreign(102));
        Connect()->OnRefresh();
        // Only own-namespace events are logged: port 1 added then changed, port 2 added. 101 and
        // 102 are not.
        QCOMPARE(log.events, (QStringList{"added 1", "changed 1", "added 2"}));
        QCOMPARE(notices.ports, (QList<uint16_t>{1, 1, 2}));  // a changed state is told again
        QCOMPARE(Column(CConnectPage::kColLocalPort), (QStringList{"101", "102"}));
        // The TCP pane counts what is viewed: 101 and 102.
        QCOMPARE(m_page->PaneText(0), CountText(IDS_TCP, 2));

        // Switching namespaces back and forth three times adds no log entry and no notice.
        for (int round = 0; round < 3; ++round) {
            Connect()->SelectNamespaces({});
            QCOMPARE(Column(CConnectPage::kColLocalPort), (QStringList{"1", "2"}));
            Connect()->SelectNamespaces(other);
        }
        QCOMPARE(log.events.size(), 3);
        QCOMPARE(notices.ports, (QList<uint16_t>{1, 1, 2}));

        // With MonitorAllNamespaces on, OnOptions and one refresh bring the other namespace under
        // the monitor.
        AppSettings().NetStat.MonitorAllNamespaces.Set(1);
        Connect()->OnOptions();
        Connect()->OnRefresh();
        for (int round = 0; round < 3; ++round) {
            Connect()->SelectNamespaces({});
            Connect()->SelectNamespaces(other);
        }
        // Judged once each from the moment they are covered; there before, so not logged as new.
        std::sort(notices.ports.begin(), notices.ports.end());
        // 101 and 102 are noticed once each despite three rounds of switching.
        QCOMPARE(notices.ports, (QList<uint16_t>{1, 1, 2, 101, 102}));
        QCOMPARE(log.events.size(), 3);
        Sockets().rows[platform::kTcp4].push_back(foreign(103));
        Connect()->SelectNamespaces({});
        Connect()->OnRefresh();
        QCOMPARE(log.events.last(), QString("added 103"));
        QCOMPARE(notices.ports.last(), uint16_t(103));
        // init does not reset this setting, so it is switched off again here for later slots.
        AppSettings().NetStat.MonitorAllNamespaces.Set(0);
        Connect()->OnOptions();
        Connect()->SetLogListener(nullptr);
    }

    void namespaceSelectorOffersOthersOnlyWithTheRightToEnterThem() {
        std::vector<platform::NetNamespace> list = {{1, true, "", 1, "init", ""},
                                                    {2, false, "blue", -1, "", ""},
                                                    {3, false, "", 40, "sleep", "0::/user.slice\n"}};
        CNamespaceSelector selector(nullptr, [&] { return list; }, 1);
        QStringList items;
        for (int item = 0; item < selector.count(); ++item) items << selector.itemText(item);
        // Unnamed namespaces are offered by process name and pid. "All namespaces" comes last.
        QCOMPARE(items, (QStringList{"This system", "blue", "sleep (40)", "All namespaces"}));
        QCOMPARE(selector.toolTip(), TrPlain(IDS_NAMESPACE_TIP));
        QSignalSpy chosen(&selector, &CNamespaceSelector::selectionChanged);
        selector.setCurrentIndex(2);
        // setCurrentIndex alone does not emit activated, so the test emits it as a user's choice
        // would.
        emit selector.activated(2);
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(selector.Selection().inode, 3u);
        QCOMPARE(selector.Selection().kind, platform::NamespaceSelection::kOne);

        // Gone when the list is read again: back to this system, and said so.
        list.pop_back();
        // The chosen namespace has vanished from the list. The selector goes back to its first
        // item and reports kOwn. QTRY_COMPARE allows the signal to arrive after Reload returns.
        selector.Reload();
        QCOMPARE(selector.currentIndex(), 0);
        QTRY_COMPARE(chosen.count(), 2);
        QCOMPARE(chosen.last().at(0).value<platform::NamespaceSelection>().kind, platform::NamespaceSelection::kOwn);

        // Built with 0 instead of 1 as its last argument, the selector offers only "This system"
        // and its tooltip says why.
        CNamespaceSelector withoutRights(nullptr, [&] { return list; }, 0);
        QCOMPARE(withoutRights.count(), 1);
        QCOMPARE(withoutRights.toolTip(), TrPlain(IDS_NAMESPACE_NO_RIGHTS));
    }

    void resolvedHostNameFillsItsColumn() {
        Sockets().rows[platform::kTcp4] = {Row("10.0.0.1", 22, "10.0.0.2", 5000), Row("10.0.0.1", 23, "10.0.0.3", 5000)};
        Connect()->OnRefresh();
        QCOMPARE(Shown()->Text(0, CConnectPage::kColHostName), QString());
        const CIpAddress address = CIpAddress::FromText("10.0.0.2");
        m_fakes->hostCache.Add(address, "peer.example.test");
        // The resolver calls from its own thread.
        std::thread([&] { static_cast<IResolveListener*>(Connect())->OnResolved(address); }).join();
        // The resolver thread's call reaches the list asynchronously, so QTRY_COMPARE waits. Only
        // the row with that remote address gets the name.
        QTRY_COMPARE(Shown()->Text(0, CConnectPage::kColHostName), QString("peer.example.test"));
        QCOMPARE(Shown()->Text(1, CConnectPage::kColHostName), QString());
        // A name already cached is there from the start.
        Sockets().rows[platform::kTcp4].push_back(Row("10.0.0.1", 24, "10.0.0.2", 6000));
        Connect()->OnRefresh();
        QCOMPARE(Shown()->Text(2, CConnectPage::kColHostName), QString("peer.example.test"));
    }

    void hidingRuleKeepsTheRowOutUntilItGoes() {
        Sockets().rows[platform::kTcp4] = {Row("10.0.0.1", 1, "10.0.0.9", 80), Row("10.0.0.1", 2, "10.0.0.9", 80),
                                           Row("10.0.0.1", 3, "10.0.0.9", 80)};
        Connect()->OnRefresh();
        Select(1);
        // Hide on the selected row adds one rule (pane 2 shows "Rules: 1"). The row stays out
        // until the rules are removed.
        m_page->OnCommand(cmd::kHideConnection);
        QCOMPARE(Column(CConnectPage::kColLocalPort), QStringList({"1", "3"}));
        QCOMPARE(m_page->PaneText(2), QString("Rules: 1"));
        m_fakes->table.RemoveAllRules();
        QCOMPARE(Column(CConnectPage::kColLocalPort), QStringList({"1", "2", "3"}));

        // Add to Rules adds a rule that keeps the row and opens the rules tab.
        Select(0);
        // Add to Rules adds a rule without actions, so all three rows stay shown, and the rules
        // tab becomes current.
        m_page->OnCommand(cmd::kAddToRules);
        QCOMPARE(m_page->Tabs()->currentWidget(), static_cast<QWidget*>(m_page->RulesPage()));
        QCOMPARE(m_fakes->table.GetRuleCount(), 1u);
        QCOMPARE(Shown()->RowCount(), 3);
    }

    void plainModeHidesTheProcessColumn() {
        Start(false);
        // The last Row argument, -1, is the owner pid of this socket.
        Sockets().rows[platform::kTcp4] = {Row("10.0.0.1", 22, "10.0.0.2", 5000, platform::kTcpEstablished, -1)};
        Connect()->OnRefresh();
        QVERIFY(Connect()->List()->isColumnHidden(CConnectPage::kColProcess));
        // Without process data the pid shows unsigned, 4294967295 for -1, the process column is
        // hidden, the bar has one page and no process lookup runs.
        QCOMPARE(Shown()->Text(0, CConnectPage::kColPid), QString("4294967295"));
        QCOMPARE(Connect()->PropertyBar()->count(), 1);
        QCOMPARE(m_fakes->processes.calls, 0);
    }

    void statusBarAndSwitchPanes() {
        Sockets().rows[platform::kTcp4] = {Row("10.0.0.1", 22, "10.0.0.2", 5000)};
        Connect()->OnRefresh();
        // Panes in order: 0 TCP count, 1 UDP, 2 rules, 3 auto refresh, 4 logging, 5 time.
        QCOMPARE(m_page->PaneText(0), QString("TCP: 1"));
        QCOMPARE(m_page->PaneText(3), QString("Auto refresh: Off"));
        QVERIFY(m_page->PaneText(5).startsWith("Time: "));
        QVERIFY(m_page->PaneText(5).size() > 8);
        // Clicking a pane toggles its setting and updates its text.
        m_page->AutoRefreshPane()->click();
        QCOMPARE(AppSettings().NetStat.AutoRefresh.Get(), 1);
        QCOMPARE(m_page->PaneText(3), QString("Auto refresh: On"));
        m_page->LoggingPane()->click();
        QCOMPARE(m_page->PaneText(4), QString("Logging: On"));
        // Logging is clicked twice so it ends off again.
        m_page->LoggingPane()->click();
        // Auto refresh goes back to the off state the other slots expect.
        AppSettings().NetStat.AutoRefresh.Set(0);
    }

    // The list and `report netstat` make their rows with one function: on
    // the same sockets they show the same texts, across protocols, families,
    // listening sockets and sockets no process owns.
    void pageRowsAreTheReportRows() {
        const std::string format = AppSettings().General.TimestampFormat.Get();
        AppSettings().General.TimestampFormat.Set("%Y-%m-%d");  // one pass may start a new second
        // Start builds the page again, so the rows are made with the date-only timestamp format.
        Start();
        Sockets().rows[platform::kTcp4] = {Row("192.0.2.1", 22, "198.51.100.2", 5000),
                                           Row("0.0.0.0", 80, "0.0.0.0", 0, platform::kTcpListen, 200),
                                           Row("192.0.2.1", 4000, "198.51.100.9", 443, platform::kTcpTimeWait, -1)};
        Sockets().rows[platform::kTcp6] = {Row("::1", 8080, "::1", 40000, platform::kTcpCloseWait, 300)};
        Sockets().rows[platform::kUdp4] = {Row("127.0.0.1", 53, "0.0.0.0", 0, platform::kTcpListen, 400)};
        Connect()->OnRefresh();
        QSet<QStringList> pageRows;
        // Only the fixed columns are compared, since the report has exactly kColumnCount columns.
        for (int row = 0; row < Shown()->RowCount(); ++row) {
            QStringList texts;
            for (int column = 0; column < CConnectPage::kColumnCount; ++column) texts << Shown()->Text(row, column);
            pageRows.insert(texts);
        }

        CQuillConnectTable reportTable(std::make_unique<FakeSocketTable>(Sockets()));
        // An empty country database for the report.
        CCountryDatabase noCountries;
        CNetstatReportOptions options;
        options.convertPort = false;
        options.timestampFormat = "%Y-%m-%d";
        report::Document document;
        std::string error;
        QVERIFY(BuildNetstatReport({reportTable, m_fakes->processes, noCountries, m_fakes->hostCache, m_fakes->resolver},
                                   options, document, error));
        AppSettings().General.TimestampFormat.Set(format);
        // The first section's table holds the connection rows.
        const report::Table& table = document.sections.at(0).table;
        QCOMPARE(int(table.columns.size()), int(CConnectPage::kColumnCount));
        QSet<QStringList> reportRows;
        for (const std::vector<std::string>& cells : table.rows) {
            QStringList texts;
            for (const std::string& cell : cells) texts << QString::fromStdString(cell);
            reportRows.insert(texts);
        }
        QCOMPARE(pageRows.size(), 5);
        // Sets ignore row order, since the page may sort differently from the report.
        QCOMPARE(reportRows, pageRows);
    }

    // One click of the mouse on a row: Qt moves the current row before it
    // selects, so the details and the commands must follow the selection
    // itself. The command state is read when the page says it changed, as
    // the window's toolbar reads it.
    void aSingleClickSelectsForTheDetailsAndTheCommands() {
        Sockets().rows[platform::kTcp4] = {Row("10.0.0.1", 1, "10.0.0.7", 4001), Row("10.0.0.1", 2, "10.0.0.8", 4002)};
        Connect()->OnRefresh();
        m_page->resize(900, 600);
        m_page->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
        QList<bool> closeEnabled;
        // Records the close command's state each time the page says command states changed, as a
        // toolbar would read it.
        connect(m_page.get(), &CPageBase::commandStateChanged, this,
                [&] { closeEnabled << m_page->IsCommandEnabled(cmd::kCloseConnection); });
        const auto shownRemote = [this] {
            QStringList texts;
            for (QLabel* label : Connect()->PropertyBar()->ConnectPage()->Info()->findChildren<QLabel*>())
                texts << label->text();
            return texts;
        };
        CExtReportCtrl* list = Connect()->List();
        for (const QString& port : {QString("2"), QString("1")}) {
            const QModelIndex index = Shown()->model()->index(RowOfLocalPort(port), CConnectPage::kColRemoteAddress);
            // Clicks the centre of the remote-address cell of that row.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
            QCOMPARE(Connect()->SelectedRecord(), Connect()->RecordOfRow(index.row()));
            QVERIFY(shownRemote().contains(port == "2" ? "10.0.0.8" : "10.0.0.7"));
            QVERIFY(!closeEnabled.isEmpty() && closeEnabled.last());
        }
        // Drops the connection above, whose lambda refers to this slot's locals.
        m_page->disconnect(this);
    }

    // What happens to the selected row before the command: the user's Hide,
    // a filter that leaves it out, the row going when its connection closed.
    void commandsActOnlyOnTheRowSeenSelected_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("hidden") << "hide";
        QTest::newRow("filtered out") << "filter";
        QTest::newRow("vanished") << "close";
    }
    // Each variant leaves the row of port 2 unseen. The selection, the property bar and every
    // command must then drop it, so close reaches no socket.
    void commandsActOnlyOnTheRowSeenSelected() {
        QFETCH(QString, change);
        Sockets().rows[platform::kTcp4] = {Row("10.0.0.1", 1, "10.0.0.7", 4001), Row("10.0.0.1", 2, "10.0.0.8", 4002),
                                           Row("10.0.0.1", 3, "10.0.0.7", 4003)};
        Connect()->OnRefresh();
        m_page->show();
        Select(RowOfLocalPort("2"));
        QVERIFY(m_page->IsCommandEnabled(cmd::kCloseConnection));
        QVERIFY(Connect()->IsTerminateEnabled());
        const auto shownRemote = [this] {
            QStringList texts;
            for (QLabel* label : Connect()->PropertyBar()->ConnectPage()->Info()->findChildren<QLabel*>())
                texts << label->text();
            return texts.contains("10.0.0.8");
        };
        QVERIFY(shownRemote());

        QSignalSpy commands(m_page.get(), &CPageBase::commandStateChanged);
        if (change == "hide") {
            m_page->OnCommand(cmd::kHideConnection);
        } else if (change == "filter") {
            Connect()->FilterBox()->setText("10.0.0.7");
        } else {
            Sockets().rows[platform::kTcp4].erase(Sockets().rows[platform::kTcp4].begin() + 1);
            Connect()->OnRefresh();
            QVERIFY(!m_page->IsCommandEnabled(cmd::kCloseConnection));  // closed: nothing left to close
            // Three ticks use up the hold time, so the closed row leaves the list.
            for (int tick = 0; tick < 3; ++tick) Connect()->OnHoldTick();
        }
        QStringList ports = Column(CConnectPage::kColLocalPort);
        ports.sort();
        QCOMPARE(ports, QStringList({"1", "3"}));
        QVERIFY(Connect()->List()->selectionModel()->selectedRows().isEmpty());
        QVERIFY(!Connect()->SelectedRecord());
        QVERIFY(commands.count() > 0);
        QVERIFY(!m_page->IsCommandEnabled(cmd::kCloseConnection));
        QVERIFY(!Connect()->IsTerminateEnabled());
        QVERIFY(!Connect()->IsSendEnabled());
        QVERIFY(!shownRemote());
        // A property bar with nothing selected shows pid -1.
        QCOMPARE(Connect()->PropertyBar()->ProcessPage()->Pid(), -1);
        m_page->OnCommand(cmd::kCloseConnection);
        QVERIFY(Sockets().closed.empty());
    }

    // Ctrl+F from the list puts the focus in the filter, which comes before
    // the list in the tab order.
    void ctrlFFocusesTheFilterWhichComesFirst() {
        m_page->show();
        QApplication::setActiveWindow(m_page.get());
        QVERIFY(QTest::qWaitForWindowActive(m_page.get()));
        Connect()->FilterBox()->setText("10.0");
        Connect()->List()->setFocus();
        QTest::keyClick(Connect()->List(), Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Connect()->FilterBox()));
        QCOMPARE(Connect()->FilterBox()->selectedText(), QStringLiteral("10.0"));  // typing replaces it
        QWidgetList chain;  // the page's tab order, from the page round to it again
        // The 500 bound ends the walk if the focus chain does not lead back to the page.
        for (QWidget* widget = m_page->nextInFocusChain(); widget != m_page.get() && chain.size() < 500;
             widget = widget->nextInFocusChain())
            chain << widget;
        QVERIFY(chain.contains(Connect()->List()));
        QVERIFY(chain.indexOf(Connect()->FilterBox()) < chain.indexOf(Connect()->List()));
        Connect()->FilterBox()->clear();
    }

    void filterKeepsTheSelectionOfRowsItLetsThrough() {
        Sockets().rows[platform::kTcp4] = {Row("10.0.0.1", 1, "10.0.0.7", 4001), Row("10.0.0.1", 2, "10.0.0.8", 4002)};
        Connect()->OnRefresh();
        Select(RowOfLocalPort("2"));
        // The filter keeps port 2's row, so clearing it leaves that row selected, and close acts
        // on port 2.
        Connect()->FilterBox()->setText("10.0.0.8");
        Connect()->FilterBox()->clear();
        QCOMPARE(Connect()->SelectedRecord(), Connect()->RecordOfRow(RowOfLocalPort("2")));
        m_page->OnCommand(cmd::kCloseConnection);
        QCOMPARE(Sockets().closed.size(), size_t(1));
        QCOMPARE(ntohs(Sockets().closed[0].localPort), uint16_t(2));
    }

    void terminateAsksFirstNamingProcessAndPid() {
        const pid_t child = fork();
        // The child waits in pause until a signal ends it.
        if (child == 0) {
            pause();
            _exit(0);
        }
        QVERIFY(child > 0);
        // Ends the child if the test stops early; only ever a real child pid
        // (kill() of 0 or -1 would reach a whole group or every process).
        struct Reap {
            pid_t pid;
            ~Reap() {
                if (pid > 0 && kill(pid, SIGKILL) == 0) waitpid(pid, nullptr, 0);
            }
        } reap{child};
        // The socket is owned by the child, so Terminate has a real process to act on.
        Sockets().rows[platform::kTcp4] = {Row("10.0.0.1", 1, "10.0.0.7", 4001, platform::kTcpEstablished, child)};
        Connect()->OnRefresh();
        Select(0);
        // Answering No leaves the child running. kill with signal 0 only checks that it exists.
        auto question = AnswerNextBox(QMessageBox::No);
        Connect()->TerminateProcess(child);
        // The fakes name a process "proc" followed by its pid, so the question reads "proc" and
        // the child's pid.
        QCOMPARE(*question, QString("End the process proc%1 (PID %1)? Work it has not saved is lost.").arg(child));
        QCOMPARE(kill(child, 0), 0);  // still running

        if (!HasAdminRights()) QSKIP("ending the process asks for administrator rights");
        // Answered Yes, the child is ended by a signal, as WIFSIGNALED checks after waitpid.
        AnswerNextBox(QMessageBox::Yes);
        Connect()->TerminateProcess(child);
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        // Already reaped, so Reap's destructor must not kill or wait again.
        reap.pid = 0;  // reaped
        QVERIFY(WIFSIGNALED(status));
    }

    void socketWithoutOwnerHasEmptyPidAndProcess() {
        Sockets().rows[platform::kTcp4] = {Row("10.0.0.1", 22, "10.0.0.2", 5000, platform::kTcpTimeWait, -1),
                                           Row("10.0.0.1", 23, "10.0.0.2", 5001)};
        Connect()->OnRefresh();
        QCOMPARE(Shown()->Text(0, CConnectPage::kColPid), QString());
        QCOMPARE(Shown()->Text(0, CConnectPage::kColProcess), QString());
        QCOMPARE(m_fakes->processes.calls, 1);  // only the owned socket is looked up
        Select(0);
        QVERIFY(!Connect()->IsTerminateEnabled());
        // Copying the empty pid cell puts an empty text on the clipboard.
        Connect()->CopyCell(Connect()->List(), CConnectPage::kColPid);
        QCOMPARE(QApplication::clipboard()->text(), QString());
        // "old" first, so the check below can only pass if the whole-row copy replaced it.
        QApplication::clipboard()->setText("old");
        Connect()->CopyCell(Connect()->List(), -1);
        // A column of -1 copies the whole row, cells joined by ", ". Empty process, pid and host
        // name leave empty fields around "Germany".
        QVERIFY(QApplication::clipboard()->text().contains("TIME_WAIT, , Germany, , "));
    }

    void ipv4MappedPeerIsShownAndLookedUpAsIpv4() {
        const CIpAddress peer = CIpAddress::FromText("10.0.0.2");
        m_fakes->hostCache.Add(peer, "peer.example.test");
        Sockets().rows[platform::kTcp6] = {Row("::ffff:127.0.0.1", 22, "::ffff:10.0.0.2", 5000),
                                           Row("::ffff:127.0.0.1", 23, "::ffff:10.0.0.3", 5001)};
        Connect()->OnRefresh();
        // The mapped texts stay as they are, but the host name comes from the cache entry for the
        // IPv4 address.
        QCOMPARE(Shown()->RowTexts(0).mid(0, 10),
                 QStringList({"TCP", "::ffff:127.0.0.1", "22", "::ffff:10.0.0.2", "5000", "ESTABLISHED", "proc100",
                              "Germany", "100", "peer.example.test"}));
        // A name the resolver finds for the IPv4 address reaches the mapped row.
        const CIpAddress other = CIpAddress::FromText("10.0.0.3");
        m_fakes->hostCache.Add(other, "other.example.test");
        std::thread([&] { static_cast<IResolveListener*>(Connect())->OnResolved(other); }).join();
        QTRY_COMPARE(Shown()->Text(1, CConnectPage::kColHostName), QString("other.example.test"));
        // The filter finds it by the IPv4 text; Send to gives the IPv4 address.
        Connect()->FilterBox()->setText("127.0.0.1");
        QCOMPARE(Shown()->RowCount(), 2);
        Connect()->FilterBox()->clear();
        Select(0);
        QSignalSpy sent(Connect()->PropertyBar(), &CConnectPropertyBar::sendIp);
        // The first action of the bar's toolbar is Send to. It emits the IPv4 form of the mapped
        // peer.
        Connect()->PropertyBar()->ConnectPage()->findChildren<QToolBar*>().first()->actions().first()->trigger();
        QCOMPARE(sent.value(0).value(0).toString(), QString("10.0.0.2"));
    }

    void sortHoldsThroughFilterRefreshAndReplay() {
        QTemporaryDir dir;
        Sockets().rows[platform::kTcp4] = {Row("10.0.0.1", 3, "10.0.0.9", 80), Row("10.0.0.1", 1, "10.0.0.9", 80),
                                           Row("10.0.0.1", 2, "10.0.0.9", 80)};
        Connect()->OnRefresh();
        Connect()->List()->sortByColumn(CConnectPage::kColLocalPort, Qt::AscendingOrder);
        Connect()->FilterBox()->setText("10.0.0");
        Connect()->FilterBox()->clear();
        // The sort survives the filter being set and cleared.
        QCOMPARE(Column(CConnectPage::kColLocalPort), QStringList({"1", "2", "3"}));
        // New rows go to their place, not after their predecessor.
        Sockets().rows[platform::kTcp4].insert(Sockets().rows[platform::kTcp4].begin() + 1,
                                               Row("10.0.0.1", 5, "10.0.0.9", 80));
        Sockets().rows[platform::kTcp4].push_back(Row("10.0.0.1", 0, "10.0.0.9", 80));
        Connect()->OnRefresh();
        QCOMPARE(Column(CConnectPage::kColLocalPort), QStringList({"0", "1", "2", "3", "5"}));
        // Save Report writes the rows as they are shown.
        m_page->OnSaveReport(dir.filePath("report.txt"));
        QFile report(dir.filePath("report.txt"));
        QVERIFY(report.open(QIODevice::ReadOnly));
        QStringList reportedPorts;
        for (const QString& line : QString::fromUtf8(report.readAll()).split('\n'))
            if (line.startsWith("TCP\t")) reportedPorts << line.split('\t').value(2);
        QCOMPARE(reportedPorts, QStringList({"0", "1", "2", "3", "5"}));

        // Sorted by state, a row whose state changes moves.
        Connect()->List()->sortByColumn(CConnectPage::kColState, Qt::AscendingOrder);
        Sockets().rows[platform::kTcp4][0].state = platform::kTcpCloseWait;
        Connect()->OnRefresh();
        // After the state change, the row of port 3 moves to the end of the state-sorted list.
        QCOMPARE(Shown()->Text(Shown()->RowCount() - 1, CConnectPage::kColLocalPort), QString("3"));
    }

    void copyTakesEverySelectedRowAndAnyColumn() {
        Sockets().rows[platform::kTcp4] = {Row("10.0.0.1", 1, "10.0.0.7", 80, platform::kTcpEstablished, 101),
                                           Row("10.0.0.1", 2, "10.0.0.8", 80, platform::kTcpEstablished, 102),
                                           Row("10.0.0.1", 3, "10.0.0.9", 80, platform::kTcpEstablished, 103)};
        Connect()->OnRefresh();
        m_page->show();
        CExtReportCtrl* list = Connect()->List();
        // Rows 2 and 0 are selected out of order. The copy lists them in shown order, separated by
        // CRLF.
        list->selectionModel()->select(Shown()->model()->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        list->selectionModel()->select(Shown()->model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        Connect()->CopyCell(list, CConnectPage::kColPid);
        QCOMPARE(QApplication::clipboard()->text(), QString("101\r\n103"));
        QApplication::clipboard()->clear();
        list->setFocus();
        QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
        const QStringList lines = QApplication::clipboard()->text().split("\r\n");
        QCOMPARE(lines.size(), 2);
        // The second line belongs to port 3, the last selected row.
        QVERIFY(lines[1].startsWith("TCP, 10.0.0.1, 3, 10.0.0.9, 80, ESTABLISHED, proc103, Germany, 103, , "));

        // The Copy submenu has every column; the rows stay put while it is open.
        QStringList items;
        int rowsWhileOpen = -1;
        OnNextPopup([&](QMenu* menu) {
            for (QAction* action : menu->actions())
                if (action->menu() && action->text() == Tr(IDS_MENU_COPY))
                    for (QAction* item : action->menu()->actions()) items << item->text();
            Sockets().rows[platform::kTcp4].pop_back();
            Sockets().rows[platform::kTcp4].push_back(Row("10.0.0.1", 4, "10.0.0.9", 80));
            Connect()->OnRefresh();
            // A refresh and three ticks run while the menu is open. Port 3 closes and port 4
            // appears, but the shown rows stay at 3 until the menu closes.
            for (int tick = 0; tick < 3; ++tick) Connect()->OnHoldTick();
            rowsWhileOpen = Shown()->RowCount();
            menu->close();
        });
        emit list->customContextMenuRequested(QPoint(4, 4));
        // Items 8 to 10 of the Copy submenu are the last columns.
        QCOMPARE(items.mid(8, 3), QStringList({"PID", "Host Name", "First Seen"}));
        QCOMPARE(rowsWhileOpen, 3);
        // Closed, the kept-back ticks and refresh run: 4 came after its predecessor, 3 closed.
        QTRY_COMPARE(Column(CConnectPage::kColLocalPort), QStringList({"1", "2", "4", "3"}));
        // The closed row of port 3 keeps the closed color after the held ticks run.
        QCOMPARE(Background(3), ToQColor(AppSettings().General.clrOld.Get()));

        // A button held on the list holds the rows the same way.
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, QPoint(4, 4));
        // A pressed mouse button holds the rows as well. The ticks pass without the closed row
        // going until the release.
        QVERIFY(Connect()->RowHold().IsHeld());
        for (int tick = 0; tick < 3; ++tick) Connect()->OnHoldTick();
        QCOMPARE(Shown()->RowCount(), 4);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, QPoint(4, 4));
        QTRY_COMPARE(Column(CConnectPage::kColLocalPort), QStringList({"1", "2", "4"}));
    }

    void propertyBarShowsTheSelectedConnection() {
        // The socket belongs to this test's process, so the process and module pages have real
        // data to read.
        Sockets().rows[platform::kTcp4] = {Row("10.0.0.1", 22, "10.0.0.2", 5000, platform::kTcpEstablished, getpid())};
        Connect()->OnRefresh();
        m_page->show();
        Select(0);
        CConnectPropertyBar* bar = Connect()->PropertyBar();
        // With process data the bar has three pages, against one in plain mode.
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
            // bytesSent is the first traffic field, the only one the rate checks below change.
            socket.traffic = {sent, 0, 1500, 0, true};
            return socket;
        };
        uint64_t clockMs = 0;
        // A fake clock in milliseconds, so the rates follow from the bytes added over a known
        // time.
        m_fakes->table.SetClock([&clockMs] { return clockMs; });
        Sockets().rows[platform::kTcp4] = {row(1000, 5000), row(1001, 900)};
        Connect()->OnRefresh();
        CExtReportCtrl* list = Connect()->List();
        CTrafficColumnsView* traffic = Connect()->TrafficColumns();
        const int sent = int(CConnectPage::kColumnCount) + kTrafficBytesSent;
        const int rate = int(CConnectPage::kColumnCount) + kTrafficSendRate;
        // Every traffic column is hidden at the start, and the socket table is not asked for
        // counters.
        for (int column = CConnectPage::kColumnCount; column < Shown()->ColumnCount(); ++column)
            QVERIFY(list->isColumnHidden(column));
        QVERIFY(!Sockets().trafficWanted);
        // The traffic menu is the first entry of the page's View menu.
        QCOMPARE(m_page->ViewMenuActions().value(0), traffic->Menu()->menuAction());

        // Switched on from the menu: the table reads the counters at once.
        traffic->Menu()->actions().at(kTrafficSendRate)->trigger();
        traffic->Menu()->actions().at(kTrafficBytesSent)->trigger();
        QVERIFY(Sockets().trafficWanted);
        QVERIFY(!list->isColumnHidden(sent) && !list->isColumnHidden(rate));
        QVERIFY(list->isColumnHidden(int(CConnectPage::kColumnCount) + kTrafficRtt));
        // The setting keeps one bit per shown traffic column.
        QCOMPARE(AppSettings().NetStat.TrafficColumns.Get(),
                 int(TrafficColumnBit(kTrafficBytesSent) | TrafficColumnBit(kTrafficSendRate)));
        // Byte counts are grouped by thousands with a space.
        QCOMPARE(Shown()->Text(RowOfLocalPort("1000"), sent), QString("5 000"));

        // The first sends 1 048 576 bytes in the next second, the second 2 000:
        // "1.0 MB/s" sorts above "2.0 KB/s" although its text sorts below.
        clockMs += 1000;
        // Over 1000 ms, 1048576 bytes give "1.0 MB/s" and 2048 bytes give "2.0 KB/s".
        Sockets().rows[platform::kTcp4][0].traffic.bytesSent += 1048576;
        Sockets().rows[platform::kTcp4][1].traffic.bytesSent += 2048;
        Connect()->OnRefresh();
        QCOMPARE(Shown()->Text(RowOfLocalPort("1000"), rate), QString("1.0 MB/s"));
        QCOMPARE(Shown()->Text(RowOfLocalPort("1001"), rate), QString("2.0 KB/s"));
        // The rate column sorts by value, not text, so 1.0 MB/s comes above 2.0 KB/s.
        Shown()->sortByColumn(rate, Qt::DescendingOrder);
        QCOMPARE(Shown()->Text(0, CConnectPage::kColLocalPort), QString("1000"));

        // Reports leave out hidden columns.
        const QString path = QString::fromStdString(m_dir.File("traffic.txt"));
        m_page->OnSaveReport(path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString report = QString::fromUtf8(file.readAll());
        QVERIFY(report.contains("Send Rate") && report.contains("1.0 MB/s"));
        // The hidden retransmission column is left out of the saved report.
        QVERIFY(!report.contains("Retransmissions"));

        // Off again: the dump goes back to the bare table.
        traffic->SetShown(0);
        QVERIFY(!Sockets().trafficWanted);
        // init does not reset this setting, so it is cleared here for later slots.
        AppSettings().NetStat.TrafficColumns.Set(0);
    }
};

QTEST_MAIN(ConnectPageTest)
#include "ConnectPageTest.moc"
