// The ARP tool on the real kernel inside the private namespace, on a real X
// server: a veth pair into a peer namespace, the peer's dynamic entry and a
// few static ones, one row picked out by a Select rule and a new one still
// highlighted; the rules tab with that rule in the editor; the log tab with
// today's events beside an older day. The pictures go to
// $LARKSPUR_SCREENSHOT_DIR as arp-cache.png, arp-rules.png and arp-log.png.
#include <arpa/inet.h>
#include <net/if.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QDir>
#include <QTabWidget>
#include <QTest>

#include "app/Language.h"
#include "app/SettingsKeys.h"
#include "app/ui/Commands.h"
#include "arp/ui/ArpLoggingPage.h"
#include "arp/ui/ArpMonitorPage.h"
#include "arp/ui/ArpPage.h"
#include "controls/ExtReportCtrl.h"
#include "controls/ReportModel.h"
#include "logs/LogFiles.h"
#include "names/HostCache.h"
#include "monitor/XmlDatabase.h"
#include "platform/neighbour/NeighbourTable.h"
#include "support/Netns.h"
#include "support/Process.h"
#include "support/ScreenshotLook.h"
#include "support/TempDir.h"

class ArpScreenshot : public QObject {
    Q_OBJECT

    testsupport::TempDir m_dir;

    static void Neighbour(const char* address, uint8_t last, uint32_t type, const char* link = "lan0") {
        platform::Ipv4Neighbour entry;
        entry.address = inet_addr(address);
        entry.interfaceIndex = if_nametoindex(link);
        entry.hardwareLength = 6;
        entry.hardware = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, last};
        entry.type = type;
        QCOMPARE(platform::SetIpv4Neighbour(entry), 0);
    }

private slots:
    void initTestCase() {
        QVERIFY2(testsupport::InPrivateNetns(), "run through tests/harness/netns-run.sh");
        qputenv("LARKSPUR_DATA_DIR", QByteArray::fromStdString(m_dir.Path()));
        m_dir.Write("Larkspur.xml", "<?xml version=\"1.0\" standalone=\"no\"?><Larkspur></Larkspur>");
        QVERIFY(CXmlSettings::GetInstance().Open(m_dir.File("Larkspur.xml")));
        QVERIFY(LoadLanguageFile(qEnvironmentVariable("LARKSPUR_SOURCE_DIR").toStdString() +
                                 "/data/Language/English.rc"));
        testsupport::ApplyScreenshotPalette();
        m_dir.Write("hosts.ini", "192.168.10.1 gateway.lan\n192.168.10.20 printer.lan\nfd00:10::20 printer.lan\n");
        CQuillHostCache::GetInstance().LoadHostsFile(m_dir.File("hosts.ini"));
        testsupport::AddVethPair("lan0", "192.168.10.5/24", "lan1", "");
        testsupport::AddRouterNamespace("arppeer", "lan1", "192.168.10.1/24");
        QCOMPARE(testsupport::RunCommand({"ping", "-c", "1", "-W", "2", "192.168.10.1"}).exitCode, 0);
        Neighbour("192.168.10.20", 0x20, platform::kNeighbourTypeStatic);
        Neighbour("192.168.10.21", 0x21, platform::kNeighbourTypeStatic);
        Neighbour("192.168.10.30", 0x30, platform::kNeighbourTypeDynamic);
        // IPv6 neighbours on the same link: the gateway reached (REACHABLE), a
        // static printer, a router known from its advertisements (STALE).
        testsupport::Ip("addr add fd00:10::5/64 dev lan0 nodad");
        testsupport::Ip("-n arppeer addr add fd00:10::1/64 dev lan1 nodad");
        QCOMPARE(testsupport::RunCommand({"ping", "-6", "-c", "1", "-W", "2", "fd00:10::1"}).exitCode, 0);
        testsupport::Ip("-6 neigh replace fd00:10::20 lladdr 00:1a:2b:3c:4d:20 dev lan0 nud permanent");
        testsupport::Ip("-6 neigh replace fe80::1 lladdr 00:1a:2b:3c:4d:fe dev lan0 router nud stale");
        // A link without an IPv4 address of its own: the entry names it, its address column stays empty.
        testsupport::AddVethPair("iot0", "", "iot1", "");
        Neighbour("172.20.0.9", 0x09, platform::kNeighbourTypeStatic, "iot0");
        CXmlDatabase::GetInstance().Open(m_dir.File("Monitor.xml"));
        AppSettings().Arp.Highlight.Set(1000);  // the first rows are plain after one tick
        AppSettings().Arp.Logging.Set(1);
        AppSettings().Arp.Save(CXmlSettings::GetInstance());  // the page loads its settings
        // An older day in the log's tree.
        QCOMPARE(AppendLogLine(m_dir.File("logs-arp"), {"2026-November", "Nov-30-26.csv"},
                               "23:58:01;Added;192.168.10.7;192.168.10.7;00-1A-2B-3C-4D-07;\n"),
                 0);
    }

    void cacheAndRulesTabs() {
        CArpPage page;
        page.resize(1000, 560);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        CArpCachePage& cache = *page.CachePage();
        QTRY_VERIFY(cache.List()->RowCount() >= 5);
        cache.OnHoldTick();
        // A rule that picks out the gateway.
        cache.List()->SetSelectionMark(0);
        page.OnCommand(cmd::kArpAddToRules);
        CArpMonitorPage& rules = *page.RulesPage();
        rules.EditedRule().backColorOn = true;
        rules.EditedRule().backColor = 0xC0E0FF;  // light orange (red in the lowest byte)
        rules.EditedRule().bold = true;
        rules.findChild<QCheckBox*>("select")->setChecked(true);
        rules.findChild<QCheckBox*>("restore")->setChecked(true);
        rules.findChild<QLineEdit*>("name")->setText("Gateway");
        rules.OnSet();
        QTest::qWait(100);
        QVERIFY(page.grab().save(testsupport::ScreenshotFile("arp-rules")));

        // A new entry, highlighted as new for the picture.
        AppSettings().Arp.Highlight.Set(60000);
        Neighbour("192.168.10.40", 0x40, platform::kNeighbourTypeStatic);
        page.OnRefresh();
        page.Tabs()->setCurrentIndex(CArpPage::kCacheTab);
        for (int row = 0; row < cache.List()->RowCount(); ++row)
            if (cache.List()->Text(row, CArpCachePage::kColAddress) == "192.168.10.20")
                cache.List()->SetSelectionMark(row);
        QTest::qWait(100);
        const QStringList unreadable = testsupport::UnreadableRows(*cache.List());
        QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join('\n')));
        QVERIFY(page.grab().save(testsupport::ScreenshotFile("arp-cache")));

        // A removal and a changed hardware address join the day's log.
        platform::Ipv4Neighbour gone;
        gone.address = inet_addr("192.168.10.21");
        gone.interfaceIndex = if_nametoindex("lan0");
        QCOMPARE(platform::DeleteIpv4Neighbour(gone), 0);
        Neighbour("192.168.10.20", 0x22, platform::kNeighbourTypeStatic);
        page.OnRefresh();
        page.Tabs()->setCurrentIndex(CArpPage::kLogTab);
        CArpLoggingPage& log = *page.LogPage();
        QTRY_VERIFY(log.List()->Model()->RowCount() >= 7);
        QTest::qWait(100);
        QVERIFY(page.grab().save(testsupport::ScreenshotFile("arp-log")));
    }

    // Both families in one list, as a dual-stack administrator would set it.
    void ipv6Neighbours() {
        AppSettings().Arp.Family.Set(int(EArpFamilyFilter::kBoth));
        AppSettings().Arp.Highlight.Set(1000);
        AppSettings().Arp.Save(CXmlSettings::GetInstance());  // the page loads its settings
        // A table of its own: the program's table already reported its entries to the first page.
        CQuillArpTable table(platform::CreateNeighbourTable());
        CArpPageSources sources;
        sources.table = &table;
        CArpPage page(nullptr, std::move(sources));
        page.resize(1100, 560);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        CArpCachePage& cache = *page.CachePage();
        QCOMPARE(cache.FamilyBox()->currentIndex(), int(EArpFamilyFilter::kBoth));
        auto shown = [&cache](const QString& address) {
            for (int row = 0; row < cache.List()->RowCount(); ++row)
                if (cache.List()->Text(row, CArpCachePage::kColAddress) == address) return true;
            return false;
        };
        page.OnRefresh();
        QTRY_VERIFY2(shown("fd00:10::1") && shown("fd00:10::20") && shown("fe80::1") && shown("192.168.10.1"),
                     qPrintable(QStringList([&cache] {
                                    QStringList rows;
                                    for (int row = 0; row < cache.List()->RowCount(); ++row)
                                        rows << cache.List()->Text(row, CArpCachePage::kColAddress);
                                    return rows;
                                }()).join(' ')));
        cache.OnHoldTick();
        QTest::qWait(100);
        QVERIFY(page.grab().save(testsupport::ScreenshotFile("arp-cache-ipv6")));
        AppSettings().Arp.Family.Set(int(EArpFamilyFilter::kIpv4));
    }
};

QTEST_MAIN(ArpScreenshot)
#include "ArpScreenshot.moc"
