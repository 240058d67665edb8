// The user-interface side of the update check, offscreen, inside the test's
// private network namespace with a small HTTP server on loopback port 80.
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "app/Language.h"
#include "app/ui/options/UpdateDlg.h"
#include "support/Netns.h"
#include "TinyHttpServer.h"

namespace {

// A fixed clock is handed to the controller so that LastCheck values can be compared exactly.
constexpr int64_t kNow = 1350000000;
constexpr const char* kHost = "updates.larkspur.test";

// Version gets a (beta) suffix while Build stays plain, so the dialog shows Version while the
// newer-or-not decision follows Build.
std::string Answer(const std::string& build) {
    return "<?xml version=\"1.0\"?><Larkspur><Version>" + build + " (beta)</Version><Build>" + build +
           "</Build><Changes>Fixed A. -Fixed B</Changes></Larkspur>";
}

}  // namespace

// Each test gets a fresh settings file and controller, whose dialogs and notices are recorded
// instead of shown.
class UpdateDlgTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<CXmlSettings> m_doc;
    std::unique_ptr<CGeneralSettings> m_general;
    std::unique_ptr<CUpdateController> m_controller;
    std::vector<QString> m_shown;        // messages of the dialogs run
    std::vector<bool> m_downloadEnabled;
    // Holds the texts passed to the notifier, such as the missing-server message.
    std::vector<QString> m_notices;

private slots:
    void initTestCase() {
        // QFAIL is used rather than a skip, so running outside the namespace harness is reported
        // as a failure instead of passing unnoticed.
        if (!testsupport::InPrivateNetns()) QFAIL("run this test through tests/harness/netns-run.sh");
        testsupport::WriteHosts(std::string("127.0.0.1\tlocalhost\n127.0.0.1\t") + kHost + "\n");
        QGuiApplication::setApplicationDisplayName("Larkspur");
        const QByteArray source = qgetenv("LARKSPUR_SOURCE_DIR");
        // The message texts come from the English language file, which is found through
        // LARKSPUR_SOURCE_DIR.
        QVERIFY(LoadLanguageFile((source + "/data/Language/English.rc").toStdString()));
    }

    void init() {
        // Removing the file first makes each test start from empty settings.
        QFile::remove(m_dir.path() + "/Larkspur.xml");
        m_doc = std::make_unique<CXmlSettings>();
        m_doc->Open((m_dir.path() + "/Larkspur.xml").toStdString());
        m_general = std::make_unique<CGeneralSettings>();
        m_controller = std::make_unique<CUpdateController>(*m_general, nullptr, *m_doc);
        m_controller->SetClock([] { return kNow; });
        // Runs in place of the dialog, so the test sees the dialog's text and Download button
        // state without any user input.
        m_controller->SetDialogRunner([this](CUpdateDlg& dialog) {
            m_shown.push_back(dialog.MessageText());
            m_downloadEnabled.push_back(dialog.findChild<QPushButton*>("Download")->isEnabled());
        });
        m_controller->SetNotifier([this](const QString& text) { m_notices.push_back(text); });
        m_shown.clear();
        m_downloadEnabled.clear();
        m_notices.clear();
    }
    // The controller is destroyed first because it was built on references to m_general and m_doc,
    // which the next init replaces.
    void cleanup() { m_controller.reset(); }

    void newerBuildShowsTheDialogWithTheChanges() {
        // A web address is stored so that Download can be enabled, and 3.5.1 is newer than the
        // program's 3.5.0.
        m_doc->WriteString("General", kWebSiteKey, "https://vendor.example");
        QVERIFY(m_controller->HandleAnswer(Answer("3.5.1")));
        QCOMPARE(m_shown.size(), size_t(1));
        QCOMPARE(m_shown[0], QString("A new version of Larkspur is available.\n\n"
                                     "Version 3.5.1 (beta) can be downloaded from the web site. What is new:\n"
                                     "Fixed A.\n-Fixed B"));
        QVERIFY(m_downloadEnabled[0]);
    }

    void downloadNeedsAWebAddress() {
        // An empty, file: or javascript: site still shows the dialog, but Download stays disabled.
        for (const char* site : {"", "file:///etc", "javascript:alert(1)"}) {
            m_doc->WriteString("General", kWebSiteKey, site);
            QVERIFY(m_controller->HandleAnswer(Answer("4.0")));
            QVERIFY2(!m_downloadEnabled.back(), site);
        }
    }

    void sameOlderOrBrokenAnswersShowNothing() {
        // 3.10.0 counts as older by code-unit order, and a missing element or truncated XML also
        // yields no dialog.
        for (const std::string& answer : {Answer("3.5.0"), Answer("3.10.0"), Answer("3.4.9"),
                                          std::string("<?xml version=\"1.0\"?><Larkspur><Build>9</Build></Larkspur>"),
                                          std::string("<?xml version=\"1.0\"?><Larkspur>")})
            QVERIFY2(!m_controller->HandleAnswer(answer), answer.c_str());
        QVERIFY(m_shown.empty());
    }

    void scheduleWithoutServerDoesNothingButManualCheckSaysSo() {
        // No update server is stored here, so scheduling starts nothing and records no check time.
        m_general->CheckUpdates.Set(1);
        m_controller->ScheduleUpdateCheck();
        QVERIFY(!m_controller->Checker().IsRunning());
        QVERIFY(!m_controller->TimerActive());
        QCOMPARE(m_general->LastCheck.Get(), 0u);
        QVERIFY(m_notices.empty());
        // A manual check reports the missing server through the notifier, still without setting
        // LastCheck.
        m_controller->CheckNow();
        QCOMPARE(m_notices.size(), size_t(1));
        QVERIFY(m_notices[0].contains("update server"));
        QCOMPARE(m_general->LastCheck.Get(), 0u);
    }

    void scheduledCheckAsksTheServerAndShowsTheAnswer() {
        testsupport::CTinyHttpServer server("HTTP/1.0 200 OK\r\n\r\n" + Answer("3.6.0"));
        QVERIFY(server.Listening());
        m_doc->WriteString("General", kUpdateServerKey, kHost);
        m_general->CheckUpdates.Set(1);
        m_general->CheckInterval.Set(3);
        m_general->LastCheck.Set(static_cast<uint32_t>(kNow - 3 * 86400 + 3600));  // 2 days 23 hours
        // ClearChanged makes the later Changed checks see only what scheduling writes; at 2 days
        // 23 hours of a 3-day interval, the check is not due yet.
        m_general->LastCheck.ClearChanged();
        m_controller->ScheduleUpdateCheck();
        QVERIFY(!m_controller->Checker().IsRunning());
        QVERIFY(!m_general->LastCheck.Changed());

        m_controller->SetClock([] { return kNow + 3600; });  // the hour has passed
        QSignalSpy handled(m_controller.get(), &CUpdateController::AnswerHandled);
        // The check is now due: it starts, the timer runs, and LastCheck takes the clock's time at
        // once, before the answer arrives.
        m_controller->ScheduleUpdateCheck();
        QVERIFY(m_controller->TimerActive());
        QCOMPARE(m_general->LastCheck.Get(), static_cast<uint32_t>(kNow + 3600));
        QVERIFY(m_general->LastCheck.Changed());
        QVERIFY(handled.wait(20000));
        // The result is true because 3.6.0 is newer, and exactly one dialog was run.
        QCOMPARE(handled.at(0).at(0).toBool(), true);
        QCOMPARE(m_shown.size(), size_t(1));
        QCOMPARE(server.Requests().size(), size_t(1));

        m_general->CheckUpdates.Set(0);
        m_controller->ScheduleUpdateCheck();
        QVERIFY(!m_controller->TimerActive());
    }

    void manualCheckTwiceQuicklyAsksOnce() {
        // The 1000 ms hold keeps the first check running when the second CheckNow call arrives, so
        // the server sees only one request.
        testsupport::CTinyHttpServer server("HTTP/1.0 200 OK\r\n\r\n" + Answer("3.5.0"), 1000);
        QVERIFY(server.Listening());
        m_doc->WriteString("General", kUpdateServerKey, kHost);
        QSignalSpy handled(m_controller.get(), &CUpdateController::AnswerHandled);
        m_controller->CheckNow();
        m_controller->CheckNow();
        QCOMPARE(m_general->LastCheck.Get(), static_cast<uint32_t>(kNow));
        QVERIFY(handled.wait(20000));
        QCOMPARE(handled.at(0).at(0).toBool(), false);  // not newer: no dialog, no message
        QCOMPARE(server.Requests().size(), size_t(1));
        QVERIFY(m_shown.empty());
        QVERIFY(m_notices.empty());
    }
};

QTEST_MAIN(UpdateDlgTest)
#include "UpdateDlgNetnsTest.moc"
