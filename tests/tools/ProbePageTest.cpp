// The Ping and Tracer pages on a scripted engine, offscreen: rows, colours,
// statistics panes, the trace and path-ping phases, Stop, Clear and going
// away during a run.
#include <QCheckBox>
#include <atomic>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

#include "FakeIcmpEcho.h"
#include "app/Language.h"
#include "app/SettingsKeys.h"
#include "app/StringIds.h"
#include "app/ui/UiText.h"
#include "app/XmlSettings.h"
#include "controls/ExtReportCtrl.h"
#include "support/TempDir.h"
#include "app/report/ReportFormat.h"
#include "tools/IcmpPacket.h"
#include "tools/ProbeReport.h"
#include "tools/ui/PingPage.h"
#include "tools/ui/ProbeBarDelegate.h"
#include "tools/ui/TracerPage.h"

namespace {
const CIpAddress kTarget = CIpAddress::FromText("10.9.2.2");
CIpAddress Hop(int n) { return CIpAddress::FromText("10.9.0." + std::to_string(n)); }

// Rebuilds a QColor from the red, green and blue parts of a ColorRef so a settings colour can be
// compared with the background the model reports for a row.
QColor ToQColor(ColorRef color) { return QColor(RedOf(color), GreenOf(color), BlueOf(color)); }

// Collects the text of every model column for one row. This gives it the same shape as
// DocumentRow, so a page row and a report row can be compared with a single QCOMPARE.
QStringList ModelRow(CReportModel* model, int row) {
    QStringList cells;
    for (int column = 0; column < model->Columns().size(); ++column) cells << model->Text(row, column);
    return cells;
}
QStringList DocumentRow(const std::vector<std::string>& row) {
    QStringList cells;
    for (const std::string& cell : row) cells << QString::fromStdString(cell);
    return cells;
}
// The command-line report asks for an engine per path. The path is ignored and each engine gets
// its own copy of the script, so the report meets the same answers as the page did.
probe_report::EngineMaker Maker(std::function<IcmpEchoResult(const CIpAddress&, uint8_t)> answer) {
    return [answer](CQuillIcmp::Path) {
        auto engine = std::make_unique<CFakeIcmpEcho>();
        engine->answer = answer;
        return engine;
    };
}
}  // namespace

class ProbePageTest : public QObject {
    Q_OBJECT

    testsupport::TempDir m_dir;
    // Set by Factory to the engine it made last; the page owns it. Tests read its recorded probes
    // or install duringSend through it, so it is only valid while that page lives.
    CFakeIcmpEcho* m_engine = nullptr;

    // Each call makes a fresh scripted engine and records it in m_engine. Test 378 counts both of
    // its runs on one engine, so a page calls this once, not once per run.
    IcmpEchoFactory Factory(std::function<IcmpEchoResult(const CIpAddress&, uint8_t)> answer) {
        return [this, answer] {
            auto engine = std::make_unique<CFakeIcmpEcho>();
            engine->answer = answer;
            m_engine = engine.get();
            return engine;
        };
    }
    // Row colour as the model reports it; Old() is the configured colour for rows that got no
    // usable answer.
    static QColor Back(CExtReportCtrl* list, int row) { return list->Model()->RowBackground(row); }
    static QColor Old() { return ToQColor(AppSettings().General.clrOld.Get()); }

private slots:
    // An empty settings file makes AppSettings start from defaults, and the English language file
    // gives Tr the texts the assertions compare with.
    void initTestCase() {
        m_dir.Write("Larkspur.xml", "<?xml version=\"1.0\" standalone=\"no\"?><Larkspur></Larkspur>");
        QVERIFY(CXmlSettings::GetInstance().Open(m_dir.File("Larkspur.xml")));
        QVERIFY(LoadLanguageFile(qEnvironmentVariable("LARKSPUR_SOURCE_DIR").toStdString() +
                                 "/data/Language/English.rc"));
        AppSettings().General.Country.Set(0);
    }

    void pingListsEachProbeWithItsStatistics() {
        // Probes 1 and 2 are answered, 3 times out.
        int probe = 0;
        // probe is captured by reference, so the count is shared however often the script is
        // copied: probe 1 answers in 10 ms, probe 2 in 20 ms, probe 3 times out.
        CPingPage page(nullptr, Factory([&probe](const CIpAddress& d, uint8_t) -> IcmpEchoResult {
            if (++probe == 3) return {NoAnswerAddress(d), icmp_status::kTimedOut, 0};
            return {d, 0, uint32_t(10 * probe)};
        }));
        page.HostBox()->setEditText(QStringLiteral("10.9.2.22"));
        page.PacketsBox()->setValue(3);
        page.DelayBox()->setValue(1);
        page.StartButton()->click();
        // While a run is going the Start button doubles as Stop.
        QCOMPARE(page.StartButton()->text(), Tr(IDS_STOP_BUTTON));
        QTRY_VERIFY(page.IsIdle());
        CReportModel* model = page.List()->Model();
        QCOMPARE(model->RowCount(), 3);
        for (int row = 0; row < 3; ++row) QCOMPARE(model->Text(row, 0), QString::number(row + 1));
        QCOMPARE(model->Text(1, 1), QStringLiteral("10.9.2.22"));
        QCOMPARE(model->Text(2, 1), QStringLiteral("*"));  // nobody answered
        QCOMPARE(model->Text(1, 4), QStringLiteral("20"));
        QCOMPARE(model->Text(2, 3), Tr(616));
        QVERIFY(model->Text(2, 4).isEmpty());
        QCOMPARE(Back(page.List(), 2), Old());
        QVERIFY(Back(page.List(), 1) != Old());
        QCOMPARE(page.PaneText(1), QStringLiteral("Sent: 3"));
        QCOMPARE(page.PaneText(2), QStringLiteral("Received: 2"));
        // One of 3 lost is 33.3%, shown rounded up as 34.
        QCOMPARE(page.PaneText(3), QStringLiteral("Lost: 34%"));
        QCOMPARE(page.PaneText(4), QStringLiteral("Min: 10"));
        // Average and deviation come from the two replies only: (10 + 20) / 2 = 15, and each lies
        // 5 from it.
        QCOMPARE(page.PaneText(5), QStringLiteral("Avg: 15"));
        QCOMPARE(page.PaneText(6), QStringLiteral("Max: 20"));
        QCOMPARE(page.PaneText(7), QStringLiteral("Mdev: 5.000"));
        QCOMPARE(page.PaneText(0), Tr(IDS_STATUS_READY));
        // The bar scale is the largest round trip in microseconds: 20 ms gives 20000.
        QCOMPARE(page.BarDelegate()->Scale(), 20000u);
        QCOMPARE(page.StartButton()->text(), Tr(IDS_PING_BUTTON));
        QCOMPARE(QString::fromStdString(AppSettings().Ping.Recent.front()), QStringLiteral("10.9.2.22"));

        // A host that an entry of the history begins with is not added.
        page.HostBox()->setEditText(QStringLiteral("10.9.2.2"));
        page.PacketsBox()->setValue(1);
        page.StartButton()->click();
        QTRY_VERIFY(page.IsIdle());
        QCOMPARE(QString::fromStdString(AppSettings().Ping.Recent.front()), QStringLiteral("10.9.2.22"));
    }

    void pingUntilInterruptStopsOnlyByStopAndClearRestartsNumbering() {
        CPingPage page(nullptr, Factory([](const CIpAddress& d, uint8_t) { return IcmpEchoResult{d, 0, 1}; }));
        page.HostBox()->setEditText(QStringLiteral("10.9.2.2"));
        page.PacketsBox()->setValue(1);
        page.UntilInterruptBox()->setChecked(true);
        // Until-interrupt makes the packet count meaningless, so its box is disabled.
        QVERIFY(!page.PacketsBox()->isEnabled());
        page.DelayBox()->setValue(1);
        page.StartButton()->click();
        QTRY_VERIFY(page.List()->Model()->RowCount() >= 3);
        // Clearing while the run goes on empties the list; the next row is numbered 1 again
        // instead of continuing the old count.
        page.ClearList();
        QTRY_VERIFY(page.List()->Model()->RowCount() >= 2);
        QCOMPARE(page.List()->Model()->Text(0, 0), QStringLiteral("1"));
        page.StartButton()->click();  // Stop
        // Stop leaves the page idle at once, while the status pane only reaches Ready later, hence
        // the QTRY.
        QVERIFY(page.IsIdle());
        QTRY_COMPARE(page.PaneText(0), Tr(IDS_STATUS_READY));
        page.UntilInterruptBox()->setChecked(false);
    }

    // Enter in the host field starts a run on both pages, as the Start button does.
    void enterInTheHostFieldStarts() {
        const auto answer = [](const CIpAddress& d, uint8_t) { return IcmpEchoResult{d, 0, 1}; };
        CPingPage ping(nullptr, Factory(answer));
        ping.HostBox()->setEditText(QStringLiteral("10.9.2.2"));
        ping.PacketsBox()->setValue(1);
        QTest::keyClick(ping.HostBox()->lineEdit(), Qt::Key_Return);
        QTRY_VERIFY(ping.IsIdle() && ping.List()->Model()->RowCount() == 1);

        CTracerPage tracer(nullptr, Factory(answer));
        tracer.HostBox()->setEditText(QStringLiteral("10.9.2.2"));
        // With path ping off the run ends once the target answers at hop 1, leaving one row; with
        // it on the page would keep probing until Stop.
        tracer.PathPingBox()->setChecked(false);
        // The Ping page gets Return and the Tracer the keypad Enter, so both keys are covered.
        QTest::keyClick(tracer.HostBox()->lineEdit(), Qt::Key_Enter);
        QTRY_VERIFY(tracer.IsIdle() && tracer.List()->Model()->RowCount() == 1);
    }

    void pageGoesAwayDuringARun() {
        auto page = std::make_unique<CTracerPage>(
            nullptr, Factory([](const CIpAddress& d, uint8_t) {
                return IcmpEchoResult{NoAnswerAddress(d), icmp_status::kTimedOut, 0};
            }));
        page->HostBox()->setEditText(QStringLiteral("10.9.2.2"));
        // A minute between probes that all time out keeps the worker in its pause once the first
        // row is in, which is where the page is destroyed.
        page->DelayBox()->setValue(60000);
        page->StartButton()->click();
        QTRY_COMPARE(page->List()->Model()->RowCount(), 1);
        page.reset();  // must neither hang nor touch the page afterwards
        // Reaching this line means the destructor returned instead of waiting out the delay.
        QVERIFY(true);
    }

    // The page goes while its worker waits for the page to take a result:
    // nothing answers the worker any more, the stop must end its wait.
    void pageGoesAwayWhileTheWorkerWaitsForIt() {
        // Atomic because duringSend runs on the worker's side while the test thread polls it.
        std::atomic<bool> sent{false};
        auto page = std::make_unique<CPingPage>(nullptr, Factory([](const CIpAddress& d, uint8_t) {
            return IcmpEchoResult{d, 0, 1};
        }));
        page->HostBox()->setEditText(QStringLiteral("10.9.2.2"));
        page->PacketsBox()->setValue(3);
        m_engine->duringSend = [&sent] { sent = true; };
        page->StartButton()->click();
        // The first result is being handed over when `sent` turns true; no
        // events are handled after that, so it stays unanswered.
        QTRY_VERIFY(sent);
        page.reset();  // must neither hang nor let a queued call reach the page
        // Delivers whatever the worker queued before the stop; none of it may reach the destroyed
        // page.
        QCoreApplication::processEvents();
    }

    void traceStopsAtUnreachableUnlessAskedToGoOn() {
        // Hop 1 answers time exceeded, hop 2 unreachable, hop 3 is silent,
        // the target at hop 4.
        CTracerPage page(nullptr, Factory([](const CIpAddress& d, uint8_t ttl) -> IcmpEchoResult {
            if (ttl == 1) return {Hop(1), icmp_status::kTtlExpiredTransit, 3};
            if (ttl == 2) return {Hop(2), icmp_status::kHostUnreachable, 7};
            if (ttl == 3) return {NoAnswerAddress(d), icmp_status::kTimedOut, 0};
            return {d, 0, 5};
        }));
        page.HostBox()->setEditText(QStringLiteral("10.9.2.2"));
        page.StartHopBox()->setValue(1);
        page.EndHopBox()->setValue(30);
        page.DelayBox()->setValue(1);
        page.PathPingBox()->setChecked(false);
        page.GoOnUnreachableBox()->setChecked(false);
        page.StartButton()->click();
        QTRY_VERIFY(page.IsIdle());
        CReportModel* model = page.List()->Model();
        // Hop 2 is unreachable and going on is off, so the trace ends after two rows and hops 3
        // and 4 are never probed.
        QCOMPARE(model->RowCount(), 2);
        QCOMPARE(model->Text(1, 3), Tr(605) + QStringLiteral(" !H"));
        // 7 ms is below ten, so it keeps three decimals.
        QCOMPARE(model->Text(1, 4), QStringLiteral("7.000"));
        QCOMPARE(page.PaneText(1), QStringLiteral("Trace stopped at hop 2: the destination is unreachable "
                                                  "(Destination host unreachable !H)."));

        // click() toggles the box, which was set unchecked above, so the second run goes on past
        // unreachable.
        page.GoOnUnreachableBox()->click();
        page.StartButton()->click();
        QTRY_VERIFY(page.IsIdle());
        // The second run replaces the rows instead of appending them: 4 rows, not 6.
        QCOMPARE(model->RowCount(), 4);
        QCOMPARE(model->Text(0, 1), QStringLiteral("10.9.0.1"));
        QCOMPARE(model->Text(0, 3), Tr(610));
        QCOMPARE(model->Text(2, 1), QStringLiteral("*"));  // the silent hop has no address
        QCOMPARE(model->Text(2, 2), QString());
        QCOMPARE(model->Text(2, 3), Tr(616));
        QCOMPARE(model->Text(2, 4), QString());
        QCOMPARE(model->Text(3, 3), Tr(603));
        QVERIFY(Back(page.List(), 0) != Old());
        QCOMPARE(Back(page.List(), 1), Old());
        QCOMPARE(Back(page.List(), 2), Old());
        QVERIFY(Back(page.List(), 3) != Old());
        // The largest hop time is the unreachable hop's 7 ms; the silent hop adds nothing.
        QCOMPARE(page.BarDelegate()->Scale(), 7000u);
        QCOMPARE(page.PaneText(0), Tr(IDS_STATUS_READY));
        QCOMPARE(page.PaneText(1), QStringLiteral("Destination reached at hop 4."));
        // Two probes in the first run (it stopped at hop 2) and four in the second.
        QCOMPARE(m_engine->probes.size(), size_t(2 + 4));  // both runs on the page's one engine
        page.GoOnUnreachableBox()->setChecked(false);

        // Send IP to: the address of the row holding the selection mark.
        page.List()->SetSelectionMark(1);
        QCOMPARE(page.List()->Model()->Text(page.List()->SelectionMark(), 1), QStringLiteral("10.9.0.2"));
    }

    void hostTextWithControlCharactersIsRefusedWithoutEcho() {
        CPingPage page(nullptr, Factory([](const CIpAddress& d, uint8_t) { return IcmpEchoResult{d, 0, 1}; }));
        page.HostBox()->setEditText(QStringLiteral("evil\x1b]0;title\x07host"));
        QString shown;
        // The message box runs its own event loop, so this zero-delay timer fires inside it,
        // records the text and closes it; otherwise click() would block.
        QTimer::singleShot(0, [&shown] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(widget)) {
                    shown = box->text();
                    box->accept();
                }
        });
        page.StartButton()->click();
        QCOMPARE(shown, Tr(IDS_PROBE_INVALID_HOST));
        QVERIFY(page.IsIdle());
        // The text is refused before anything reaches the engine.
        QCOMPARE(m_engine->probes.size(), size_t(0));
    }

    void pathPingRefreshesTheHopsUntilStop() {
        CTracerPage page(nullptr, Factory([](const CIpAddress& d, uint8_t ttl) -> IcmpEchoResult {
            // ttl 255 marks path-ping probes; they answer hops directly, here in 40 ms.
            if (ttl == 255) return {d, 0, 40};
            if (ttl == 1) return {Hop(1), icmp_status::kTtlExpiredTransit, 3};
            return {d, 0, 5};
        }));
        page.HostBox()->setEditText(QStringLiteral("10.9.2.2"));
        page.DelayBox()->setValue(1);
        page.PathPingBox()->setChecked(true);
        page.StartButton()->click();
        // More than 8 probes means the two-hop trace has finished and several path-ping rounds
        // have run.
        QTRY_VERIFY(m_engine->probes.size() > 8);
        QVERIFY(!page.IsIdle());
        page.StartButton()->click();
        // Stopped shows at once, and Ready only once the worker has wound down.
        QCOMPARE(page.PaneText(0), Tr(IDS_STATUS_STOPPED));
        QTRY_COMPARE(page.PaneText(0), Tr(IDS_STATUS_READY));
        CReportModel* model = page.List()->Model();
        QCOMPARE(model->RowCount(), 2);
        // Hop 1 shows the 40 ms from path ping, not its 3 ms trace time, and the scale follows it
        // to 40000.
        QCOMPARE(model->Text(0, 4), QStringLiteral("40"));
        QCOMPARE(page.BarDelegate()->Scale(), 40000u);
        page.PathPingBox()->setChecked(false);
    }

    // The command-line report's rows and further sections are the page's,
    // on the same script (names, countries and all).
    void pingReportHoldsThePageRows() {
        // probe lives inside the lambda, and every copy handed to Factory or Maker starts from
        // zero. Page and report therefore see the same order: probe 2 times out, while probes 1
        // and 3 answer in 41 and 123 microseconds.
        auto answer = [probe = 0](const CIpAddress& d, uint8_t) mutable -> IcmpEchoResult {
            if (++probe % 3 == 2) return {NoAnswerAddress(d), icmp_status::kTimedOut, 0};
            return {d, 0, 0, uint32_t(41 * probe)};
        };
        CPingPage page(nullptr, Factory(answer));
        page.HostBox()->setEditText(QStringLiteral("10.9.2.2"));
        page.PacketsBox()->setValue(3);
        page.DelayBox()->setValue(1);
        page.StartButton()->click();
        QTRY_VERIFY(page.IsIdle());

        report::Arguments args;
        args.positional = {"10.9.2.2"};
        args.options = {{"--count", "3"}, {"--delay", "1"}};
        report::Document document;
        std::string error;
        QCOMPARE(probe_report::RunPing(args, document, error, Maker(answer)), report::kExitOk);
        QCOMPARE(document.statusAfterWriting, report::kExitOk);
        const auto& rows = document.sections.at(0).table.rows;
        CReportModel* model = page.List()->Model();
        QCOMPARE(int(rows.size()), model->RowCount());
        // Every cell of every row must match, addresses and time texts included.
        for (int row = 0; row < model->RowCount(); ++row) QCOMPARE(DocumentRow(rows[size_t(row)]), ModelRow(model, row));
        QCOMPARE(model->Text(0, 4), QStringLiteral("0.041"));
        const report::Table& summary = document.sections.at(1).table;
        // Summary column n maps to status pane n + 1, written as title, colon, value.
        for (size_t field = 0; field < summary.columns.size(); ++field)
            QCOMPARE(page.PaneText(int(field) + 1), QString::fromStdString(summary.columns[field].title + ": " +
                                                                          summary.rows[0][field]));
        // Numbers as numbers: a sub-millisecond time, a share without its sign.
        const std::string json = report::FormatDocument(document, report::Format::Json);
        QVERIFY2(json.find("\"time\": 0.041") != std::string::npos, json.c_str());
        // JSON carries the raw numbers: the 41 µs time as 0.041 and the 1-of-3 loss as 34 without
        // its percent sign.
        QVERIFY2(json.find("\"lost_percent\": 34") != std::string::npos, json.c_str());

        // No reply at all: the report is still written, and the run fails as ping's does.
        auto silence = [](const CIpAddress& d, uint8_t) {
            return IcmpEchoResult{NoAnswerAddress(d), icmp_status::kTimedOut, 0};
        };
        // With no reply the run itself still returns Ok so the report gets written; the failure
        // only shows in statusAfterWriting.
        QCOMPARE(probe_report::RunPing(args, document, error, Maker(silence)), report::kExitOk);
        QCOMPARE(document.statusAfterWriting, report::kExitFailed);
    }

    void traceReportHoldsThePageRows() {
        auto answer = [](const CIpAddress& d, uint8_t ttl) -> IcmpEchoResult {
            // Hop 1 reports 350 µs, hop 2 is silent and hop 3 is the target at 12345 µs, so both
            // row sources show the same three rows.
            if (ttl == 1) return {Hop(1), icmp_status::kTtlExpiredTransit, 0, 350};
            if (ttl == 2) return {NoAnswerAddress(d), icmp_status::kTimedOut, 0};
            return {d, 0, 12, 12345};
        };
        CTracerPage page(nullptr, Factory(answer));
        page.HostBox()->setEditText(QStringLiteral("10.9.2.2"));
        page.DelayBox()->setValue(1);
        page.PathPingBox()->setChecked(false);
        page.StartButton()->click();
        QTRY_VERIFY(page.IsIdle());

        report::Arguments args;
        args.positional = {"10.9.2.2"};
        args.options = {{"--delay", "1"}};
        report::Document document;
        std::string error;
        QCOMPARE(probe_report::RunTrace(args, document, error, Maker(answer)), report::kExitOk);
        const auto& rows = document.sections.at(0).table.rows;
        CReportModel* model = page.List()->Model();
        QCOMPARE(int(rows.size()), 3);
        QCOMPARE(model->RowCount(), 3);
        for (int row = 0; row < model->RowCount(); ++row) QCOMPARE(DocumentRow(rows[size_t(row)]), ModelRow(model, row));
        QCOMPARE(model->Text(1, 1), QStringLiteral("*"));
        // The trace's end message is the report's second section and the page's pane 1.
        QCOMPARE(QString::fromStdString(document.sections.at(1).text), page.PaneText(1));
        QCOMPARE(page.PaneText(1), QStringLiteral("Destination reached at hop 3."));
    }

    void barGeometry() {
        CProbeBarDelegate bar;
        QFontMetrics metrics(QApplication::font());
        bar.SetScale(0);
        // A scale of 0 gives no bar at all, whatever the value.
        QCOMPARE(bar.Layout(QRect(0, 0, 200, 20), metrics, 50).barWidth, 0);
        bar.SetScale(100);
        const auto half = bar.Layout(QRect(0, 0, 200, 20), metrics, 50);
        const auto full = bar.Layout(QRect(0, 0, 200, 20), metrics, 100);
        QCOMPARE(full.barWidth, full.barArea.width());
        // With a scale of 100, a value of 50 fills half the bar area and 100 fills all of it.
        QCOMPARE(half.barWidth, full.barArea.width() / 2);
        // The bar area begins 4 pixels right of the number box, and its top sits 5 pixels down in
        // a 20-pixel cell.
        QCOMPARE(full.barArea.left(), full.numberBox.right() + 4);
        QCOMPARE(full.barArea.top(), 5);
    }
};

QTEST_MAIN(ProbePageTest)
#include "ProbePageTest.moc"
