// The DNS Query page and the DNS tab of IP Config on real servers inside the
// namespace harness. With LARKSPUR_SCREENSHOT_DIR set (the Xvfb run) the
// pages are also saved as dns-query.png and dns-cache.png there.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include "DnsTestServers.h"
#include "app/Language.h"
#include "app/SettingsKeys.h"
#include "app/XmlSettings.h"
#include "controls/ExtReportCtrl.h"
#include "netcfg/ui/DnsCachePage.h"
#include "netcfg/ui/IpConfigPage.h"
#include "support/Netns.h"
#include "support/TempDir.h"
#include "dns/DnsQuery.h"
#include "tools/DnsReportVerbs.h"
#include "tools/ui/DnsQueryPage.h"

namespace {
// The longest, in milliseconds, that any test waits for a page's finished or refreshed signal
// before it fails.
constexpr int kWait = 15000;

// Reads a cell's text through the list's model, so checks compare what the list holds rather than
// widget internals.
QString Cell(CExtReportCtrl* list, int row, int column) { return list->Model()->Text(row, column); }

void SaveShot(QWidget* page, const QString& name) {
    const QString folder = qEnvironmentVariable("LARKSPUR_SCREENSHOT_DIR");
    // Does nothing when the variable is unset, so ordinary runs write no files; mkpath also
    // creates missing parent folders.
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    QTest::qWait(200);  // the status bar and list lay out their new texts
    // A failed QVERIFY here returns only from this helper, but the calling test is still marked
    // failed.
    QVERIFY(page->grab().save(folder + "/" + name));
}

// The tests pass the running unbound's config, a missing file or an empty string, which steers
// which resolver the page finds; chaos defaults to an empty ChaosQuery.
std::shared_ptr<CQuillDnsCache> TestCache(const std::string& unboundConfig,
                                          CQuillDnsCache::ChaosQuery chaos = CQuillDnsCache::ChaosQuery()) {
    platform::ResolverCacheConfig config;
    config.unboundConfig = unboundConfig;
    return std::make_shared<CQuillDnsCache>(platform::CreateResolverCache(config), std::move(chaos));
}

// A process named "dnsmasq" that holds a UDP socket on address:53 and never
// answers (a hung dnsmasq, or any program renamed so); its pid, -1 on failure.
pid_t StartSilentDnsmasq(const char* address) {
    // The socket is bound in the parent before fork, so the child inherits the bound descriptor; a
    // failed bind (for example, the port already in use) gives -1.
    const int socket = dnstest::BindSilentServer(address);
    if (socket < 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        // PR_SET_NAME sets the process name that a lookup by name sees; pause then blocks until a
        // signal, and the test ends it with SIGKILL.
        prctl(PR_SET_NAME, "dnsmasq");
        for (;;) pause();
    }
    // If fork fails, child is -1, so the socket is closed and -1 is returned just as for a failed
    // bind.
    close(socket);  // the child alone holds it now
    return child;
}
}  // namespace

// Each slot builds its own page; the shared state is the temp dir with the settings file and the
// nsd/unbound pair started once in initTestCase.
class DnsPagesTest : public QObject {
    Q_OBJECT

    testsupport::TempDir m_dir;
    // Created in initTestCase and reset in cleanupTestCase, so the servers stop before the temp
    // dir goes away.
    std::unique_ptr<dnstest::CDnsTestServers> m_servers;

    // Runs one query on the page and waits for its outcome.
    void Query(CDnsQueryPage& page, const QString& domain, const QString& server, uint16_t type) {
        // The type box is selected by item data, which is the numeric RR type; if findData finds
        // nothing it returns -1, which clears the selection.
        page.DomainBox()->setEditText(domain);
        page.ServerBox()->setEditText(server);
        page.TypeBox()->setCurrentIndex(page.TypeBox()->findData(int(type)));
        // The spy exists before the click, so a finish signalled during the click is counted and
        // the wait is skipped.
        QSignalSpy finished(&page, &CDnsQueryPage::queryFinished);
        QTest::mouseClick(page.QueryButton(), Qt::LeftButton);
        QVERIFY(finished.count() > 0 || finished.wait(kWait));
    }

private slots:
    void initTestCase() {
        // The servers bind port 53 on loopback addresses and rewrite hosts and resolv.conf, so
        // this must run inside the private namespace; a failure in initTestCase skips every test
        // function.
        QVERIFY2(testsupport::InPrivateNetns(), "run through tests/harness/netns-run.sh");
        // Supplies the UI texts the tests compare, such as "Ready" and "&Query".
        QVERIFY(LoadLanguageFile(qEnvironmentVariable("LARKSPUR_SOURCE_DIR").toStdString() +
                                 "/data/Language/English.rc"));
        // An empty settings root, so the remembered type and recent domains start empty and are
        // written to the temp dir.
        m_dir.Write("Larkspur.xml", "<?xml version=\"1.0\" standalone=\"no\"?><Larkspur></Larkspur>");
        QVERIFY(CXmlSettings::GetInstance().Open(m_dir.File("Larkspur.xml")));
        // Lets the first query name its server as dns.example.test, which resolves to nsd's
        // 127.0.0.1.
        testsupport::WriteHosts("127.0.0.1\tlocalhost dns.example.test\n");
        // true also starts unbound; the cache tab tests need it.
        m_servers = std::make_unique<dnstest::CDnsTestServers>(true);
        QVERIFY2(m_servers->Ready(), "nsd or unbound did not start");
    }

    void cleanupTestCase() { m_servers.reset(); }

    void queryListsTheAnswerWithFlagsAndRoundTrip() {
        CDnsQueryPage page;
        page.resize(1000, 600);
        page.show();
        // The server box offers the namespace's resolv.conf server.
        QCOMPARE(page.ServerBox()->itemText(0), QStringLiteral("127.0.0.1"));
        // Pins the number of offered types; findData > 0 also shows that SRV is present but not
        // the first entry.
        QCOMPARE(page.TypeBox()->count(), 29);
        QVERIFY(page.TypeBox()->findData(int(LDNS_RR_TYPE_SRV)) > 0);
        Query(page, QStringLiteral("example.test"), QStringLiteral("dns.example.test"), LDNS_RR_TYPE_MX);
        CExtReportCtrl* list = page.List();
        QVERIFY(list->isVisible());
        QVERIFY(list->Model()->RowCount() >= 1);
        // Columns are type, name, section, TTL and data; a record with several data fields lists
        // one per line in column 4.
        QCOMPARE(Cell(list, 0, 0), QStringLiteral("MX - mail exchange"));
        QCOMPARE(Cell(list, 0, 1), QStringLiteral("example.test"));
        QCOMPARE(Cell(list, 0, 2), QStringLiteral("Answer"));
        QCOMPARE(Cell(list, 0, 3), QStringLiteral("01:00 h"));
        QCOMPARE(Cell(list, 0, 4), QStringLiteral("Name: mail.example.test\nPreference: 10"));
        // AA comes from nsd being authoritative for example.test; the message text is printed if
        // the check fails.
        QVERIFY2(page.AnswerText().startsWith(QStringLiteral("Flags: AA RD")), qPrintable(page.AnswerText()));
        QVERIFY(page.AnswerText().contains(QStringLiteral("Round trip")));
        QCOMPARE(page.StatusText(), QStringLiteral("Ready"));
        QCOMPARE(page.QueryButton()->text(), QStringLiteral("&Query"));
        // The type and the domain are remembered.
        QCOMPARE(AppSettings().DnsQuery.Type.Get(), int(LDNS_RR_TYPE_MX));
        QCOMPARE(AppSettings().DnsQuery.Recent.front(), std::string("example.test"));

        // An address with type PTR asks its reverse name; Send to offers a CNAME's target.
        Query(page, QStringLiteral("192.0.2.10"), QStringLiteral("127.0.0.1"), LDNS_RR_TYPE_PTR);
        QCOMPARE(Cell(list, 0, 4), QStringLiteral("Name: www.example.test"));
        QCOMPARE(page.TargetOfRow(0), QString());  // Send to takes types 1 to 9 only
        Query(page, QStringLiteral("alias.example.test"), QStringLiteral("127.0.0.1"), LDNS_RR_TYPE_CNAME);
        QCOMPARE(page.TargetOfRow(0), QStringLiteral("www.example.test"));

        // 255 is the ANY type; the first row of the answer must be the zone's SOA.
        Query(page, QStringLiteral("example.test"), QStringLiteral("127.0.0.1"), 255);
        QVERIFY(list->Model()->RowCount() >= 1);
        QCOMPARE(Cell(list, 0, 0), QStringLiteral("SOA - start of authority"));
        // Run MX again so that both the screenshot and the saved report show the MX answer.
        Query(page, QStringLiteral("example.test"), QStringLiteral("127.0.0.1"), LDNS_RR_TYPE_MX);
        SaveShot(&page, QStringLiteral("dns-query.png"));

        // The report: title, the three header lines, the list.
        const QString report = QString::fromStdString(m_dir.File("dns.html"));
        page.OnSaveReport(report);
        QFile file(report);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(file.readAll());
        QVERIFY(html.contains(QStringLiteral("Domain: example.test")));
        QVERIFY(html.contains(QStringLiteral("Server: 127.0.0.1")));
        QVERIFY(html.contains(QStringLiteral("Type: MX - mail exchange")));
        QVERIFY(html.contains(QStringLiteral("mail.example.test")));
    }

    // The page's rows and `report dns`'s rows are one and the same, also for
    // the records whose data is an IPv6 address (written compressed).
    void pageAndReportListTheSameRows() {
        CDnsQueryPage page;
        page.show();
        // A is queried last, so the check after the loop also shows that the list holds the latest
        // query's rows.
        for (const auto& [name, type] : {std::pair{"www.example.test", LDNS_RR_TYPE_AAAA},
                                         std::pair{"_sip._tcp.example.test", LDNS_RR_TYPE_SRV},
                                         std::pair{"www.example.test", LDNS_RR_TYPE_A}}) {
            Query(page, QString::fromLatin1(name), QStringLiteral("127.0.0.1"), uint16_t(type));
            report::Arguments args;
            args.positional = {name, DnsTypeMnemonic(uint16_t(type))};
            args.options["--server"] = "127.0.0.1";
            report::Document document;
            std::string error;
            QCOMPARE(RunDnsReportVerb(args, document, error), report::kExitOk);
            // at(0) throws instead of reading past an empty section list.
            const auto& rows = document.sections.at(0).table.rows;
            CExtReportCtrl* list = page.List();
            QCOMPARE(list->Model()->RowCount(), int(rows.size()));
            for (int row = 0; row < list->Model()->RowCount(); ++row)
                for (int column = 0; column < 5; ++column)
                    QCOMPARE(Cell(list, row, column), QString::fromStdString(rows[size_t(row)][size_t(column)]));
        }
        QCOMPARE(Cell(page.List(), 0, 0), QStringLiteral("A - host address"));
    }

    void failuresShowTheirTextInsteadOfTheList() {
        CDnsQueryPage page;
        page.show();
        Query(page, QStringLiteral("nothing.example.test"), QStringLiteral("127.0.0.1"), LDNS_RR_TYPE_A);
        QVERIFY(page.MessageBox()->isVisible());
        QVERIFY(!page.List()->isVisible());
        QCOMPARE(page.MessageBox()->toPlainText(), QStringLiteral("The domain name does not exist (NXDOMAIN)."));

        // nowhere.example.test is in neither hosts nor any zone, so the server name itself cannot
        // be resolved.
        Query(page, QStringLiteral("www.example.test"), QStringLiteral("nowhere.example.test"), LDNS_RR_TYPE_A);
        QCOMPARE(page.MessageBox()->toPlainText(), QStringLiteral("Can't resolve the DNS server name."));

        // A bad name: the message at once, no worker started.
        QSignalSpy finished(&page, &CDnsQueryPage::queryFinished);
        // OnQuery is called directly; the name is rejected before any worker starts, so no
        // finished signal follows and IsRunning stays false.
        page.DomainBox()->setEditText(QStringLiteral("bad name!.test"));
        page.OnQuery();
        QVERIFY(!page.IsRunning());
        QCOMPARE(finished.count(), 0);
        QCOMPARE(page.MessageBox()->toPlainText(),
                 QStringLiteral("The domain name contains characters that are not allowed in a name."));

        // Clearing hides the message and shows the (empty) list again.
        page.OnClear();
        QVERIFY(!page.MessageBox()->isVisible());
        QVERIFY(page.List()->isVisible());
    }

    void aSecondClickOnlyChangesTheCaptionAndTheAnswerStillCounts() {
        // A server that takes queries and never answers keeps the query running.
        const int silent = dnstest::BindSilentServer("127.0.0.3");
        QVERIFY(silent >= 0);
        CDnsQueryPage page;
        page.show();
        page.DomainBox()->setEditText(QStringLiteral("www.example.test"));
        page.ServerBox()->setEditText(QStringLiteral("127.0.0.3"));
        page.TypeBox()->setCurrentIndex(1);
        QSignalSpy finished(&page, &CDnsQueryPage::queryFinished);
        page.OnQuery();
        QVERIFY(page.IsRunning());
        QCOMPARE(page.QueryButton()->text(), QStringLiteral("&Stop"));
        QCOMPARE(page.StatusText(), QStringLiteral("Running..."));
        // The second click only restores the caption; the query keeps running, and its time-out is
        // still reported below.
        page.OnQuery();
        QCOMPARE(page.QueryButton()->text(), QStringLiteral("&Query"));
        QVERIFY(page.IsRunning());
        QVERIFY(finished.wait(kWait));
        QCOMPARE(page.MessageBox()->toPlainText(), QStringLiteral("The server did not answer in time."));
        // Closed only after the page has finished, so the server stays silent for the whole query.
        close(silent);
    }

    void cacheTabListsUnboundsEntriesAndFlushEmptiesIt() {
        // Two A lookups through unbound put both names into its cache before the page reads it.
        for (const char* name : {"www.example.test", "mail.example.test"}) {
            CQuillDnsQuery query;
            query.Query(name, CIpAddress::FromText(dnstest::kUnboundAddress), LDNS_RR_TYPE_A);
        }
        CIpConfigPage container;
        QCOMPARE(container.Tabs()->count(), 4);
        QCOMPARE(container.Tabs()->tabText(3), QStringLiteral(" DNS "));
        QVERIFY(container.DnsPage());
        // While askUnbound lives, resolv.conf names unbound; its destructor restores the old file
        // at the end of the test.
        const dnstest::ResolvConfForTest askUnbound(dnstest::kUnboundAddress);
        // Replaces the default DNS tab page with one whose cache uses the running unbound's
        // config.
        auto* page = new CDnsCachePage(nullptr, TestCache(m_servers->UnboundConfig()));
        container.SetTabPage(CIpConfigPage::kDnsTab, page);
        QCOMPARE(container.DnsPage(), page);
        container.Tabs()->setCurrentIndex(CIpConfigPage::kDnsTab);
        QSignalSpy refreshed(page, &CDnsCachePage::refreshed);
        container.resize(1000, 600);
        container.show();  // the first showing refreshes
        QVERIFY(refreshed.count() > 0 || refreshed.wait(kWait));
        CExtReportCtrl* list = page->List();
        QVERIFY(list->isVisible());
        QStringList names;
        // Column 1 holds the cached names and column 4 their data; the row order is not relied on.
        for (int row = 0; row < list->Model()->RowCount(); ++row) names << Cell(list, row, 1);
        QVERIFY2(names.contains(QStringLiteral("www.example.test")), qPrintable(names.join(',')));
        QVERIFY(names.contains(QStringLiteral("mail.example.test")));
        const int www = int(names.indexOf(QStringLiteral("www.example.test")));
        QVERIFY(Cell(list, www, 4).startsWith(QStringLiteral("Address: ")));
        QVERIFY(container.StatusText().startsWith(QStringLiteral("Time: ")));
        QTest::qWait(100);
        SaveShot(&container, QStringLiteral("dns-cache.png"));

        // Clearing the spy makes the next check wait for the refresh that the flush triggers, not
        // the earlier one.
        refreshed.clear();
        QTest::mouseClick(page->FlushButton(), Qt::LeftButton);
        QVERIFY(refreshed.count() > 0 || refreshed.wait(kWait));
        QCOMPARE(list->Model()->RowCount(), 0);
        // After the flush the list stays shown, with zero rows, and no message text.
        QVERIFY(!page->TextBox()->isVisible());
    }

    void cacheTabSaysWhenNoResolverRuns() {
        const dnstest::ResolvConfForTest askNobody("127.0.0.9");
        CDnsCachePage page(nullptr, TestCache(m_servers->Folder() + "/missing.conf"));
        QSignalSpy refreshed(&page, &CDnsCachePage::refreshed);
        page.show();
        QVERIFY(refreshed.count() > 0 || refreshed.wait(kWait));
        QVERIFY(page.TextBox()->isVisible());
        QCOMPARE(page.TextBox()->toPlainText(), QStringLiteral("No caching DNS resolver runs on this computer."));
    }

    // The resolver is the process answering on the resolv.conf address, found
    // through the socket table: here a silent "dnsmasq" on 127.0.0.4. Its
    // counters are asked there, and a server that leaves the first question
    // unanswered is not asked the other three (one time-out, not four).
    void cacheTabShowsTheResolverOnTheResolvConfAddress() {
        const pid_t dnsmasq = StartSilentDnsmasq("127.0.0.4");
        QVERIFY(dnsmasq > 0);
        const dnstest::ResolvConfForTest askIt("127.0.0.4");
        // Shared so that the copy of the lambda held by the cache and the test see one vector.
        auto asked = std::make_shared<std::vector<std::string>>();
        auto chaos = [asked](const std::string& server, const std::string& name, std::string& value) {
            asked->push_back(server + " " + name);
            // Records each question, then asks the real server, so the test sees both the order
            // and the number of questions.
            return AskChaosTxt(server, name, value);
        };
        CIpConfigPage container;
        auto* page = new CDnsCachePage(nullptr, TestCache("", chaos));
        container.SetTabPage(CIpConfigPage::kDnsTab, page);
        container.Tabs()->setCurrentIndex(CIpConfigPage::kDnsTab);
        QSignalSpy refreshed(page, &CDnsCachePage::refreshed);
        container.resize(1000, 600);
        container.show();
        QVERIFY(refreshed.count() > 0 || refreshed.wait(kWait));
        QCOMPARE(page->TextBox()->toPlainText(), QStringLiteral("Resolver: dnsmasq (127.0.0.4)\nCache size: N/A\n"
                                                                "Insertions: N/A\nHits: N/A\nMisses: N/A\n"));
        QCOMPARE(*asked, std::vector<std::string>{"127.0.0.4 cachesize.bind"});
        // The pid the page found must be the forked child's.
        QCOMPARE(page->Request().dnsmasqPid, dnsmasq);
        SaveShot(&container, QStringLiteral("dns-cache-dnsmasq.png"));
        // SIGKILL because the child only pauses; waitpid reaps it so no zombie remains.
        kill(dnsmasq, SIGKILL);
        waitpid(dnsmasq, nullptr, 0);
    }
};

// QTEST_MAIN supplies main with the application object that the widgets need.
QTEST_MAIN(DnsPagesTest)
#include "DnsPagesTest.moc"
