// The Routes and Statistics tools on the real kernel inside the private
// namespace, on a real X server: veth links with a few routes (one of them
// persistent, one multipath, one through an IPv6 next hop, one on a link
// without IPv4), the form filled from a row; the statistics after some
// loopback traffic; IP Config's Network tab with the external address that
// a local nginx (www.test in the namespace's hosts file) echoes. The pictures
// go to $LARKSPUR_SCREENSHOT_DIR as routes.png, statistics-*.png and
// ipconfig-network-external.png.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include "HttpTestSites.h"

#include "app/Language.h"
#include "app/SettingsKeys.h"
#include "controls/ExtReportCtrl.h"
#include "netcfg/ui/NetworkPage.h"
#include "netcfg/ui/RoutePage.h"
#include "netcfg/ui/StatsPage.h"
#include "support/Netns.h"
#include "support/TempDir.h"

class NetcfgPagesScreenshot : public QObject {
    Q_OBJECT

    testsupport::TempDir m_dir;

    QString Folder() const {
        const QString folder = qEnvironmentVariable("LARKSPUR_SCREENSHOT_DIR");
        QDir().mkpath(folder);
        return folder;
    }

private slots:
    void initTestCase() {
        QVERIFY2(testsupport::InPrivateNetns(), "run through tests/harness/netns-run.sh");
        qputenv("LARKSPUR_DATA_DIR", QByteArray::fromStdString(m_dir.Path()));
        m_dir.Write("Larkspur.xml", "<?xml version=\"1.0\" standalone=\"no\"?><Larkspur></Larkspur>");
        QVERIFY(CXmlSettings::GetInstance().Open(m_dir.File("Larkspur.xml")));
        QVERIFY(LoadLanguageFile(qEnvironmentVariable("LARKSPUR_SOURCE_DIR").toStdString() +
                                 "/data/Language/English.rc"));
        testsupport::AddVethPair("lan0", "192.168.10.5/24", "lan1", "");
        testsupport::AddVethPair("wan0", "10.8.0.2/30", "wan1", "");
        testsupport::Ip("route add default via 10.8.0.1 metric 100");
        testsupport::Ip("route add 172.16.0.0/12 via 192.168.10.1 metric 10");
        testsupport::Ip("route add 10.20.0.0/16 via 192.168.10.254 metric 20");
        testsupport::Ip("route add blackhole 198.51.100.0/24");
        testsupport::AddVethPair("wg0", "", "wg1", "");
        testsupport::Ip("route add 10.30.0.0/16 metric 5 nexthop via 192.168.10.1 dev lan0 nexthop via 10.8.0.1 dev wan0");
        testsupport::Ip("route add 10.40.0.0/16 via inet6 fe80::1 dev lan0");
        testsupport::Ip("route add 10.50.0.0/16 dev wg0");
        m_dir.Write("PersistentRoutes", "172.16.0.0,255.240.0.0,192.168.10.1,10\n[IPv6]\nfd00:30::/64,fe80::1,lan0,5\n");
        testsupport::Ip("-6 addr add fd00:10::5/64 dev lan0 nodad");
        testsupport::Ip("-6 route add default via fe80::1 dev wan0 metric 100");
        testsupport::Ip("-6 route add fd00:30::/64 via fe80::1 dev lan0 metric 5");
        testsupport::Ip("-6 route add fd00:31::/64 metric 7 nexthop via fd00:10::1 dev lan0 nexthop via fe80::1 dev wan0");
        testsupport::Ip("-6 route add unreachable fd00:32::/48");
        testsupport::Ip("-6 route add 2001:db8:100::/40 via fd00:10::1 table 100");
        testsupport::Ip("rule add from 192.168.10.0/24 lookup 100 pref 1000");
        testsupport::Ip("-6 rule add from fd00:10::/64 lookup 100 pref 1000");
    }

    void routesPage() {
        CRoutePage page;
        page.resize(1120, 560);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QTRY_VERIFY(page.List()->RowCount() >= 9);
        page.List()->SetSelectionMark(2);
        page.FillFormFromRow(2);
        QTest::qWait(100);  // let the window paint the filled form
        QVERIFY(page.grab().save(Folder() + "/routes.png"));
    }

    // IPv6 routes of every table, with the table column; then the rules tab.
    void routesPageWithIpv6AndEveryTable() {
        CRoutePage page;
        page.resize(1120, 620);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        page.FamilyBox()->setCurrentIndex(page.FamilyBox()->findData(int(AF_INET6)));
        page.TableBox()->setCurrentIndex(page.TableBox()->findData(QVariant::fromValue(kAllRouteTables)));
        QTRY_VERIFY(page.List()->RowCount() >= 8);
        page.List()->SetSelectionMark(1);
        page.FillFormFromRow(1);
        QTest::qWait(100);  // let the window paint the filled form
        QVERIFY(page.grab().save(Folder() + "/routes-ipv6.png"));
        page.Tabs()->setCurrentIndex(1);
        QTest::qWait(100);
        QVERIFY(page.grab().save(Folder() + "/routes-rules.png"));
    }

    void statisticsPage() {
        // Some traffic on loopback: a UDP datagram to a closed port and its ICMP error.
        const int udp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(9);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (int i = 0; i < 3; ++i) sendto(udp, "x", 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        close(udp);
        CStatsPage page;
        page.resize(760, 620);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        for (const auto& [index, name] : {std::pair{0, "tcp"}, {2, "ip"}, {3, "icmp"}}) {
            page.Tabs()->setCurrentIndex(index);
            QTest::qWait(100);
            QVERIFY(page.grab().save(Folder() + "/statistics-" + name + ".png"));
        }
    }

    void networkPageWithTheExternalAddress() {
        testsupport::CHttpTestSites sites;
        QCOMPARE(QString::fromStdString(sites.Start()), QString());
        sites.Folder().Write("www/ip.txt", "203.0.113.7\n");
        AppSettings().General.ExternalIpUrl.Set("http://www.test:8080/ip.txt");
        CNetworkPage page;
        page.resize(760, 560);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QSignalSpy done(&page, &CNetworkPage::externalAddressDone);
        page.ExternalButton()->click();
        QVERIFY(done.wait(20000));
        QCOMPARE(page.ExternalAddress()->text(), QStringLiteral("203.0.113.7"));
        QTest::qWait(100);  // let the window paint the answer
        QVERIFY(page.grab().save(Folder() + "/ipconfig-network-external.png"));
    }
};

QTEST_MAIN(NetcfgPagesScreenshot)
#include "PagesScreenshot.moc"
