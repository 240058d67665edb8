// The Whois page on a real X server inside the private namespace: a domain
// look-up that follows the root, registry and registrar servers the test
// runs, then the same name through RDAP. Checks what the user sees and saves
// $LARKSPUR_SCREENSHOT_DIR/whois.png and whois-rdap.png.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "app/Language.h"
#include "app/XmlSettings.h"
#include "RdapTestSite.h"
#include "support/Netns.h"
#include "support/TempDir.h"
#include "tools/WhoisReport.h"
#include "tools/ui/WhoisPage.h"
#include "WhoisTestServer.h"

namespace {

using testsupport::CWhoisTestServer;
using testsupport::WhoisScript;

// The final answer of the chain. The test looks only for its "Registrant Organization" line; the
// other lines give the screenshot a realistic answer box.
const char* const kRegistrarAnswer =
    "Domain Name: example.test\n"
    "Registry Domain ID: 2336799_DOMAIN_TEST-VRSN\n"
    "Registrar WHOIS Server: whois.registrar.test\n"
    "Registrar URL: https://registrar.example.test\n"
    "Updated Date: 2026-08-14T07:01:38Z\n"
    "Creation Date: 1995-08-14T04:00:00Z\n"
    "Registrar Registration Expiration Date: 2027-08-13T04:00:00Z\n"
    "Registrar: Example Registrar, Inc.\n"
    "Registrar Abuse Contact Email: abuse@registrar.example.test\n"
    "Domain Status: clientDeleteProhibited https://icann.org/epp#clientDeleteProhibited\n"
    "Domain Status: clientTransferProhibited https://icann.org/epp#clientTransferProhibited\n"
    "Registrant Organization: Example Holdings\n"
    "Registrant Country: NL\n"
    "Name Server: ns1.example.test\n"
    "Name Server: ns2.example.test\n"
    "DNSSEC: signedDelegation\n"
    ">>> Last update of WHOIS database: 2026-12-13T21:40:00Z <<<\n";

}  // namespace

// m_data lives as long as the test object, so the settings and server list written in initTestCase
// stay on disk for every slot. QTEST_MAIN runs the slots in the order they are declared.
class WhoisPageScreenshot : public QObject {
    Q_OBJECT
    testsupport::TempDir m_data;

private slots:
    void initTestCase()
    {
        QVERIFY2(testsupport::InPrivateNetns(), "run through tests/harness/netns-run.sh");
        // The three whois names map to the addresses the servers bind, and CRdapTestSite::kHosts
        // adds the names its RDAP site answers for.
        testsupport::WriteHosts(std::string("127.0.0.1\tlocalhost\n127.0.0.2\twhois.iana.test\n"
                                            "127.0.0.3\twhois.registry.test\n127.0.0.4\twhois.registrar.test\n") +
                                testsupport::CRdapTestSite::kHosts);
        m_data.Write("Larkspur.xml", "<?xml version=\"1.0\" standalone=\"no\"?><Larkspur></Larkspur>");
        // The user's own server list in the data folder wins over the shipped one.
        m_data.Write("Whois.xml", std::string("<Larkspur><S><Domain>.test</Domain><Server>whois.iana.test</Server>"
                                              "<Rdap>https://rdap.registry.test/v1/</Rdap></S></Larkspur>"));
        // The data folder is set before any page is built. The server list there maps ".test" to
        // whois.iana.test and an RDAP base on the registry.
        qputenv("LARKSPUR_DATA_DIR", QByteArray::fromStdString(m_data.Path()));
        QVERIFY(CXmlSettings::GetInstance().Open(m_data.File("Larkspur.xml")));
        QVERIFY(LoadLanguageFile(qEnvironmentVariable("LARKSPUR_SOURCE_DIR").toStdString() +
                                 "/data/Language/English.rc"));
    }

    void whoisChainAndRdapAnswer()
    {
        CWhoisTestServer iana("127.0.0.2", 43, [](const std::string&) {
            return WhoisScript{{"% IANA WHOIS server\n\ndomain:       TEST\nrefer:        whois.registry.test\n"}, false};
        });
        CWhoisTestServer registry("127.0.0.3", 43, [](const std::string&) {
            return WhoisScript{{"   Domain Name: EXAMPLE.TEST\r\n   Registrar WHOIS Server: whois.registrar.test\r\n"}, false};
        });
        CWhoisTestServer registrar("127.0.0.4", 43, [](const std::string&) { return WhoisScript{{kRegistrarAnswer}, false}; });
        testsupport::CRdapTestSite rdap;
        // An empty string means the site started; otherwise the text is the reason, and QVERIFY2
        // shows it.
        const std::string rdapError = rdap.Start();
        QVERIFY2(rdapError.empty(), rdapError.c_str());

        CWhoisPage page;
        // A fixed size keeps both screenshots the same dimensions from run to run.
        page.resize(1000, 640);
        page.show();
        // The page must be exposed before grab, or the pixmap would not show the rendered window.
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        auto* server = page.findChild<QComboBox*>("server");
        auto* status = page.findChild<QLabel*>("status");
        auto* button = page.findChild<QPushButton*>("whois");
        page.SetHostText("example.test");
        // The combo box already shows the server that the user's Whois.xml gives for the ".test"
        // suffix.
        QCOMPARE(server->currentText(), QString("whois.iana.test"));

        // The spy exists before the click, so a finish that comes quickly is still counted.
        QSignalSpy finished(&page, &CWhoisPage::whoisFinished);
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(finished.wait(20000));
        QVERIFY2(page.AnswerText().contains("Registrant Organization: Example Holdings"), qPrintable(page.AnswerText()));
        // The chain's redirect lines were replaced by the final answer, as the answer box unit
        // test shows.
        QVERIFY(!page.AnswerText().contains("Redirected to"));  // the final answer replaced the chain's lines
        // After the chain, the combo box shows the last server asked.
        QCOMPARE(server->currentText(), QString("whois.registrar.test"));
        // The expected texts come from the loaded language file by number, so these checks follow
        // whatever wording that file gives.
        QCOMPARE(status->text(), QString::fromStdString(GetString(145)));
        QCOMPARE(button->text(), QString::fromStdString(GetString(629)));

        const QString folder = qEnvironmentVariable("LARKSPUR_SCREENSHOT_DIR");
        QVERIFY(!folder.isEmpty());
        QDir().mkpath(folder);
        QVERIFY(page.grab().save(folder + "/whois.png"));

        // With RDAP on, the answer names the registrar's RDAP address, not the registry base from
        // Whois.xml. The registry answer's registrar link was therefore followed.
        page.findChild<QCheckBox*>("useRdap")->setChecked(true);
        QTest::mouseClick(button, Qt::LeftButton);
        // QSignalSpy::wait waits for a new emission, so the first run's signal does not satisfy
        // it.
        QVERIFY(finished.wait(20000));
        QVERIFY2(page.AnswerText().contains("RDAP answer from https://rdap.registrar.test/"), qPrintable(page.AnswerText()));
        QVERIFY(page.AnswerText().contains("fn: Example Holder"));
        QVERIFY(page.grab().save(folder + "/whois-rdap.png"));
    }

    // The answer box and `report whois` hold the same text: the last answer
    // with the note of why the chain stopped below it.
    void pageAndReportShowTheSameAnswer()
    {
        CWhoisTestServer a("127.0.0.2", 43, [](const std::string&) {
            return WhoisScript{{"domain: LOOP.TEST\nrefer: whois.registry.test\n"}, false};
        });
        CWhoisTestServer b("127.0.0.3", 43, [](const std::string&) {
            return WhoisScript{{"domain: LOOP.TEST\nrefer: whois.iana.test\n"}, false};
        });
        CWhoisPage page;
        page.show();
        page.SetHostText("loop.test");
        // RDAP is set off so that the page asks whois only. The report below is given no RDAP
        // option, so both run the same chain.
        page.findChild<QCheckBox*>("useRdap")->setChecked(false);
        QSignalSpy finished(&page, &CWhoisPage::whoisFinished);
        QTest::mouseClick(page.findChild<QPushButton*>("whois"), Qt::LeftButton);
        QVERIFY(finished.wait(20000));

        report::Arguments args;
        args.positional = {"loop.test"};
        report::Document document;
        std::string error;
        // No --server is given, so the report picks whois.iana.test from the same Whois.xml that
        // the page used, and both walk the same loop.
        QCOMPARE(RunWhoisReport(args, document, error), report::kExitOk);
        QCOMPARE(page.BoxText(), document.sections.at(0).text);
        QVERIFY2(page.AnswerText().contains("was already asked"), qPrintable(page.AnswerText()));
    }
};

// The .moc include supplies the Q_OBJECT code for a class defined in this .cpp file.
QTEST_MAIN(WhoisPageScreenshot)
#include "WhoisPageScreenshot.moc"
