// The HTTP Checker page on a real X server against real local sites in the
// private namespace: nginx pages (one a 404, one over TLS with a test
// authority), a self-signed TLS site and a port nobody listens on, all
// checked once after Start. The picture goes to
// $LARKSPUR_SCREENSHOT_DIR/http-checker.png.
#include <QApplication>
#include <QDir>
#include <QTest>

#include "app/Language.h"
#include "app/XmlSettings.h"
#include "controls/ExtReportCtrl.h"
#include "HttpTestSites.h"
#include "monitor/XmlDatabase.h"
#include "support/Netns.h"
#include "support/ScreenshotLook.h"
#include "support/TempDir.h"
#include "tools/HttpItemText.h"
#include "tools/ui/HttpCheckPage.h"

class HttpCheckPageScreenshot : public QObject {
    Q_OBJECT

    testsupport::TempDir m_dir;
    testsupport::CHttpTestSites m_sites;

private slots:
    void initTestCase() {
        // Without the private namespace, the site names would not resolve to the local test
        // servers.
        QVERIFY2(testsupport::InPrivateNetns(), "run through tests/harness/netns-run.sh");
        const std::string error = m_sites.Start();
        QVERIFY2(error.empty(), error.c_str());
        // These checker settings are written and opened before the page is built further down.
        m_dir.Write("Larkspur.xml",
                    "<?xml version=\"1.0\" standalone=\"no\"?><Larkspur><HTTPChecker><Timeout>2</Timeout>"
                    "<ThreadCount>3</ThreadCount></HTTPChecker></Larkspur>");
        QVERIFY(CXmlSettings::GetInstance().Open(m_dir.File("Larkspur.xml")));
        QVERIFY(LoadLanguageFile(qEnvironmentVariable("LARKSPUR_SOURCE_DIR").toStdString() +
                                 "/data/Language/English.rc"));
        testsupport::ApplyScreenshotPalette();
    }

    void checkerWithSeveralItems() {
        // Builds one stored item. Its period, time alive and time total fill the placeholders %3
        // to %5.
        auto item = [](const char* url, const char* method, int period, int alive, int total) {
            return QStringLiteral("<Item Id=\"1\" Enabled=\"TRUE\"><Url>%1</Url><Post/><Method>%2</Method>"
                                  "<Period>%3</Period><TimeAlive>%4</TimeAlive><TimeTotal>%5</TimeTotal></Item>")
                .arg(QLatin1String(url), QLatin1String(method))
                .arg(period).arg(alive).arg(total);
        };
        // There are six rows in file order, which is the row order the checks below use. Port 8090
        // serves the "down" item.
        const QString items = item("www.test:8080/ok", "GET", 1, 118, 120) +
                              item("www.test:8080/missing", "GET", 5, 600, 600) +
                              item("https://secure.test:8443/", "GET", 10, 1430, 1440) +
                              item("https://self.test:9443/", "GET", 10, 0, 50) +
                              item("www.test:8090/down", "GET", 2, 30, 40) +
                              item("six.test:8080/ok", "POST", 15, 45, 45);
        m_dir.Write("Monitor.xml", "<Larkspur Version=\"3.5.0\"><Http>" + items.toStdString() + "</Http></Larkspur>");
        CXmlDatabase store;
        QVERIFY(store.Open(m_dir.File("Monitor.xml")));

        CHttpCheckPage page(nullptr, CHttpChecker::DefaultRequests(), store);
        page.resize(1000, 560);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        page.OnCommand(32984);  // Start
        CExtReportCtrl* model = page.List();
        // Re-evaluates the lambda until every row has a non-empty status, or fails after 30000 ms.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (int row = 0; row < model->RowCount(); ++row)
                    if (model->Text(row, kHttpColStatus).isEmpty()) return false;
                return true;
            }(),
            30000);
        QCOMPARE(model->Text(0, kHttpColStatus), QStringLiteral("200 OK"));
        QCOMPARE(model->Text(1, kHttpColStatus), QStringLiteral("404 Not Found"));
        QVERIFY(model->Text(2, kHttpColStatus).startsWith(QStringLiteral("200 OK (")));
        // The self-signed site's status begins with the certificate prefix, not an HTTP status
        // line.
        QVERIFY(model->Text(3, kHttpColStatus).startsWith(QStringLiteral("certificate: ")));
        QCOMPARE(model->Text(5, kHttpColAddress), QStringLiteral("::1"));
        // The widths and the selected row are set only after the checks finish, so the picture
        // shows the final text.
        page.List()->setColumnWidth(kHttpColUrl, 180);
        page.List()->setColumnWidth(kHttpColStatus, 270);
        page.List()->SetSelectionMark(2);
        QTest::qWait(200);  // let the last repaint land before the grab

        QVERIFY(!qEnvironmentVariableIsEmpty("LARKSPUR_SCREENSHOT_DIR"));
        // Every row must be readable before the page is grabbed, and any unreadable rows are
        // listed in the failure message.
        const QStringList unreadable = testsupport::UnreadableRows(*page.List());
        QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join('\n')));
        // Saves the grab as http-checker.png in the screenshot folder that the check above
        // requires.
        QVERIFY(page.grab().save(testsupport::ScreenshotFile("http-checker")));
    }
};

QTEST_MAIN(HttpCheckPageScreenshot)
#include "HttpCheckPageScreenshot.moc"
