// The Ping and Tracer pages on a scripted engine, offscreen: rows, colours,
// statistics panes, the trace and path-ping phases, Stop, Clear and going
// away during a run.
#include <QCheckBox>
#include <QComboBox>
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
#include "tools/IcmpPacket.h"
#include "tools/ui/PingPage.h"
#include "tools/ui/ProbeBarDelegate.h"
#include "tools/ui/TracerPage.h"

namespace {
const CIpAddress kTarget = CIpAddress::FromText("10.9.2.2");
CIpAddress Hop(int n) { return CIpAddress::FromText("10.9.0." + std::to_string(n)); }

QColor ToQColor(ColorRef color) { return QColor(RedOf(color), GreenOf(color), BlueOf(color)); }
}  // namespace

class ProbePageTest : public QObject {
    Q_OBJECT

    testsupport::TempDir m_dir;
    CFakeIcmpEcho* m_engine = nullptr;

    IcmpEchoFactory Factory(std::function<IcmpEchoResult(const CIpAddress&, uint8_t)> answer) {
        return [this, answer] {
            auto engine = std::make_unique<CFakeIcmpEcho>();
            engine->answer = answer;
            m_engine = engine.get();
            return engine;
        };
    }
    static QColor Back(CExtReportCtrl* list, int row) { return list->Model()->RowBackground(row); }
    static QColor Old() { return ToQColor(AppSettings().General.clrOld.Get()); }

private slots:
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
        CPingPage page(nullptr, Factory([&probe](const CIpAddress& d, uint8_t) -> IcmpEchoResult {
            if (++probe == 3) return {d, icmp_status::kTimedOut, 0};
            return {d, 0, uint32_t(10 * probe)};
        }));
        page.HostBox()->setEditText(QStringLiteral("10.9.2.22"));
        page.PacketsBox()->setValue(3);
        page.DelayBox()->setValue(1);
        page.StartButton()->click();
        QCOMPARE(page.StartButton()->text(), Tr(IDS_STOP_BUTTON));
        QTRY_VERIFY(page.IsIdle());
        CReportModel* model = page.List()->Model();
        QCOMPARE(model->RowCount(), 3);
        for (int row = 0; row < 3; ++row) {
            QCOMPARE(model->Text(row, 0), QString::number(row + 1));
            QCOMPARE(model->Text(row, 1), QStringLiteral("10.9.2.22"));
        }
        QCOMPARE(model->Text(1, 4), QStringLiteral("20"));
        QCOMPARE(model->Text(2, 3), Tr(616));
        QVERIFY(model->Text(2, 4).isEmpty());
        QCOMPARE(Back(page.List(), 2), Old());
        QVERIFY(Back(page.List(), 1) != Old());
        QCOMPARE(page.PaneText(1), QStringLiteral("Sent: 3"));
        QCOMPARE(page.PaneText(2), QStringLiteral("Received: 2"));
        QCOMPARE(page.PaneText(3), QStringLiteral("Lost: 34%"));
        QCOMPARE(page.PaneText(4), QStringLiteral("Min: 0"));
        QCOMPARE(page.PaneText(5), QStringLiteral("Avg: 15"));
        QCOMPARE(page.PaneText(6), QStringLiteral("Max: 20"));
        QCOMPARE(page.PaneText(0), Tr(IDS_STATUS_READY));
        QCOMPARE(page.BarDelegate()->Scale(), 20u);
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
        QVERIFY(!page.PacketsBox()->isEnabled());
        page.DelayBox()->setValue(1);
        page.StartButton()->click();
        QTRY_VERIFY(page.List()->Model()->RowCount() >= 3);
        page.ClearList();
        QTRY_VERIFY(page.List()->Model()->RowCount() >= 2);
        QCOMPARE(page.List()->Model()->Text(0, 0), QStringLiteral("1"));
        page.StartButton()->click();  // Stop
        QVERIFY(page.IsIdle());
        QTRY_COMPARE(page.PaneText(0), Tr(IDS_STATUS_READY));
        page.UntilInterruptBox()->setChecked(false);
    }

    void pageGoesAwayDuringARun() {
        auto page = std::make_unique<CTracerPage>(
            nullptr, Factory([](const CIpAddress& d, uint8_t) { return IcmpEchoResult{d, icmp_status::kTimedOut, 0}; }));
        page->HostBox()->setEditText(QStringLiteral("10.9.2.2"));
        page->DelayBox()->setValue(60000);
        page->StartButton()->click();
        QTRY_COMPARE(page->List()->Model()->RowCount(), 1);
        page.reset();  // must neither hang nor touch the page afterwards
        QVERIFY(true);
    }

    void traceEndsAtTheTargetAndHighlightsOnlyUnexpectedOutcomes() {
        // Hop 1 answers time exceeded, hop 2 unreachable, the target at hop 3.
        CTracerPage page(nullptr, Factory([](const CIpAddress& d, uint8_t ttl) -> IcmpEchoResult {
            if (ttl == 1) return {Hop(1), icmp_status::kTtlExpiredTransit, 3};
            if (ttl == 2) return {Hop(2), icmp_status::kHostUnreachable, 7};
            return {d, 0, 5};
        }));
        page.HostBox()->setEditText(QStringLiteral("10.9.2.2"));
        page.StartHopBox()->setValue(1);
        page.EndHopBox()->setValue(30);
        page.DelayBox()->setValue(1);
        page.PathPingBox()->setChecked(false);
        page.StartButton()->click();
        QTRY_VERIFY(page.IsIdle());
        CReportModel* model = page.List()->Model();
        QCOMPARE(model->RowCount(), 3);
        QCOMPARE(model->Text(0, 1), QStringLiteral("10.9.0.1"));
        QCOMPARE(model->Text(0, 3), Tr(610));
        QCOMPARE(model->Text(1, 4), QStringLiteral("7"));
        QCOMPARE(model->Text(2, 3), Tr(603));
        QVERIFY(Back(page.List(), 0) != Old());
        QCOMPARE(Back(page.List(), 1), Old());
        QVERIFY(Back(page.List(), 2) != Old());
        QCOMPARE(page.BarDelegate()->Scale(), 7u);
        QCOMPARE(page.PaneText(0), Tr(IDS_STATUS_READY));
        QCOMPARE(m_engine->probes.size(), size_t(3));

        // Send IP to: the address of the row holding the selection mark.
        page.List()->SetSelectionMark(1);
        QCOMPARE(page.List()->Model()->Text(page.List()->SelectionMark(), 1), QStringLiteral("10.9.0.2"));
    }

    void pathPingRefreshesTheHopsUntilStop() {
        CTracerPage page(nullptr, Factory([](const CIpAddress& d, uint8_t ttl) -> IcmpEchoResult {
            if (ttl == 255) return {d, 0, 40};
            if (ttl == 1) return {Hop(1), icmp_status::kTtlExpiredTransit, 3};
            return {d, 0, 5};
        }));
        page.HostBox()->setEditText(QStringLiteral("10.9.2.2"));
        page.DelayBox()->setValue(1);
        page.PathPingBox()->setChecked(true);
        page.StartButton()->click();
        QTRY_VERIFY(m_engine->probes.size() > 8);
        QVERIFY(!page.IsIdle());
        page.StartButton()->click();
        QCOMPARE(page.PaneText(0), Tr(IDS_STATUS_STOPPED));
        QTRY_COMPARE(page.PaneText(0), Tr(IDS_STATUS_READY));
        CReportModel* model = page.List()->Model();
        QCOMPARE(model->RowCount(), 2);
        QCOMPARE(model->Text(0, 4), QStringLiteral("40"));
        QCOMPARE(page.BarDelegate()->Scale(), 40u);
        page.PathPingBox()->setChecked(false);
    }

    void barGeometry() {
        CProbeBarDelegate bar;
        QFontMetrics metrics(QApplication::font());
        bar.SetScale(0);
        QCOMPARE(bar.Layout(QRect(0, 0, 200, 20), metrics, 50).barWidth, 0);
        bar.SetScale(100);
        const auto half = bar.Layout(QRect(0, 0, 200, 20), metrics, 50);
        const auto full = bar.Layout(QRect(0, 0, 200, 20), metrics, 100);
        QCOMPARE(full.barWidth, full.barArea.width());
        QCOMPARE(half.barWidth, full.barArea.width() / 2);
        QCOMPARE(full.barArea.left(), full.numberBox.right() + 4);
        QCOMPARE(full.barArea.top(), 5);
    }
};

QTEST_MAIN(ProbePageTest)
#include "ProbePageTest.moc"
