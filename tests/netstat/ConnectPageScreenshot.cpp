// The NetStat tool on the real kernel tables inside the private namespace,
// on a real X server: a few listeners and clients (one in a second process),
// host names from the namespace's hosts file through the real resolver,
// the new rows highlighted, the property bar on a selected connection. The
// picture goes to $LARKSPUR_SCREENSHOT_DIR/netstat-connections.png. Then
// the traffic columns while two connections send (netstat-traffic.png), and
// every network namespace at once with its label (netstat-namespaces.png).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <poll.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QDir>
#include <QLabel>
#include <QTabWidget>
#include <QTest>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "app/Language.h"
#include "app/SettingsKeys.h"
#include "controls/ExtReportCtrl.h"
#include "controls/FlagIcons.h"
#include "controls/RowColors.h"
#include "core/QuillException.h"
#include "country/CountryFlags.h"
#include "names/CountryDatabase.h"
#include "names/Resolver.h"
#include "netstat/QuillConnectTable.h"
#include "netstat/ui/ConnectPropertyPages.h"
#include "netstat/ui/NamespaceSelector.h"
#include "netstat/ui/NetstatPage.h"
#include "netstat/TrafficColumns.h"
#include "netstat/ui/ProcessIcons.h"
#include "netstat/ui/TrafficColumnsView.h"
#include "support/Netns.h"
#include "support/Process.h"
#include "support/ScreenshotLook.h"
#include "support/TempDir.h"
#include "tests/netstat/NamespaceListeners.h"

namespace {

// A TCP listener on address:port; -1 on failure.
int Listen(const char* address, uint16_t port) {
    // Socket errors are not checked separately. A failed bind or listen closes the descriptor and
    // returns -1, which the callers check.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    inet_pton(AF_INET, address, &where.sin_addr);
    const int on = 1;
    // SO_REUSEADDR lets the listener bind a port still held by TIME_WAIT sockets of earlier
    // connections on the same address.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 || listen(fd, 8) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A blocking TCP connect to address:port that returns the connected descriptor or -1. On loopback
// the kernel completes the handshake against the listen queue, so it returns before the peer calls
// accept.
int Connect(const char* address, uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    inet_pton(AF_INET, address, &where.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Sends `bytesPerTick` every 10 ms over a loopback connection of its own
// while a second thread reads the other end, until destroyed.
class PacedSender {
public:
    // The constructor listens, connects, accepts the one client and closes the listener. After
    // that, only the two ends of this connection remain on the address and port.
    PacedSender(const char* address, uint16_t port, size_t bytesPerTick) {
        const int listener = Listen(address, port);
        m_client = Connect(address, port);
        m_server = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        close(listener);
        // The reader drains the server end until read returns 0 or fails. Without it the socket
        // buffers would fill and the writer's write would block.
        m_reader = std::thread([this] {
            std::vector<char> buffer(64 * 1024);
            while (read(m_server, buffer.data(), buffer.size()) > 0) {}
        });
        // The writer checks m_stop once per tick. A failed or empty write also ends the loop.
        m_writer = std::thread([this, bytesPerTick] {
            const std::vector<char> chunk(bytesPerTick, 'x');
            while (!m_stop) {
                if (write(m_client, chunk.data(), chunk.size()) <= 0) break;
                poll(nullptr, 0, 10);  // pacing, not waiting for anything
            }
            // Shutting down the write side sends end of stream, so the reader's read returns 0 and
            // its thread ends. The descriptor itself stays open until the destructor.
            shutdown(m_client, SHUT_WR);
        });
    }
    // The order matters. The writer must stop and shut down before the reader can see end of
    // stream, and both threads must be joined before their descriptors are closed.
    ~PacedSender() {
        m_stop = true;
        m_writer.join();
        m_reader.join();
        close(m_client);
        close(m_server);
    }

private:
    // The two connected ends. The writer uses m_client and the reader uses m_server.
    int m_client = -1, m_server = -1;
    // Written by the destructor and read by the writer thread, hence atomic.
    std::atomic<bool> m_stop{false};
    std::thread m_reader, m_writer;
};

}  // namespace

// Qt runs the private slots in declaration order. m_sockets keeps every descriptor opened by the
// first picture until cleanupTestCase, so those connections stay in the kernel tables while the
// page reads them.
class ConnectPageScreenshot : public QObject {
    Q_OBJECT

    testsupport::TempDir m_dir;
    // Entries are pushed in triples of listener, client and accepted end: index 1 is the database
    // client and index 3 the mail listener. An entry set to -1 has already been closed.
    std::vector<int> m_sockets;
    // Process id of the web server, or -1 before it is started.
    pid_t m_server = -1;

    // A page as wide as the pictures, its list alone.
    static bool ShowWithoutPropertyBar(CNetstatPage& page) {
        // The page is shown before the bar is hidden, and the return value says whether the window
        // got exposed before its grab.
        page.resize(1270, 520);
        page.show();
        page.ConnectPage()->ShowPropertyBar(false);
        return QTest::qWaitForWindowExposed(&page);
    }

private slots:
    // The test needs the private network namespace. The hosts file written here is what the real
    // resolver reads for the reverse names the pictures show.
    void initTestCase() {
        QVERIFY2(testsupport::InPrivateNetns(), "run through tests/harness/netns-run.sh");
        testsupport::WriteHosts(
            "127.0.0.1\tlocalhost\n::1\tlocalhost\n127.0.0.2\tdb.example.test\n127.0.0.3\tmail.example.test\n"
            "127.0.0.4\twww.example.test\n193.0.6.139\tnoc.example.nl\n");
        // An address of the namespace's own that the country data places abroad.
        testsupport::Ip("addr add 193.0.6.139/32 dev lo");
        // Program data is looked up in the folder named by LARKSPUR_PROGRAM_DIR. The slash is
        // appended here.
        const std::string program = qEnvironmentVariable("LARKSPUR_PROGRAM_DIR").toStdString() + "/";
        CCountryDatabase& countries = CCountryDatabase::GetInstance();
        // Country data is optional. A CQuillException from either file only costs the country
        // column and its flags, and the test goes on.
        try {
            countries.LoadCountryCodes(program + "Countries.dat");
            countries.LoadCountryDatabase(program + "GeoBase.dat");
        } catch (const CQuillException&) {
            qWarning("no country data in the program folder: the country column stays empty");
        }
        // Flag icons come from the built-in set. An unknown code gives an empty icon instead of a
        // null pointer.
        SetFlagIconProvider([](const std::string& code) {
            const QIcon* flag = GetFlagIcon(code.c_str());
            return flag ? *flag : QIcon();
        });
        // An empty settings file in the test's temporary folder, so changed settings stay there.
        // The English language file supplies the texts shown in the pictures.
        m_dir.Write("Larkspur.xml", "<?xml version=\"1.0\" standalone=\"no\"?><Larkspur></Larkspur>");
        QVERIFY(CXmlSettings::GetInstance().Open(m_dir.File("Larkspur.xml")));
        QVERIFY(LoadLanguageFile(qEnvironmentVariable("LARKSPUR_SOURCE_DIR").toStdString() +
                                 "/data/Language/English.rc"));
        testsupport::ApplyScreenshotPalette();
    }

    void cleanupTestCase() {
        // Entries already closed were set to -1 and are skipped.
        for (int fd : m_sockets)
            if (fd >= 0) close(fd);
        if (m_server > 0) testsupport::StopProcess(m_server);
        // The resolver was started by the first picture's slot.
        CQuillResolver::GetInstance().Abort();
    }

    void connectionsWithHostNamesAndThePropertyBar() {
        // A web server in a process of its own, and a database and mail
        // server in this one, each with a client.
        m_server = testsupport::StartProcess({"/usr/bin/python3", "-m", "http.server", "8080", "--bind", "127.0.0.4"});
        QVERIFY(m_server > 0);
        // Each pass pushes three entries, listener then client then accepted end: the database at
        // indexes 0 to 2, the mail server at 3 to 5, and the foreign address at 6 to 8.
        for (const auto& [address, port] : {std::pair{"127.0.0.2", 5432}, {"127.0.0.3", 25}, {"193.0.6.139", 443}}) {
            const int listener = Listen(address, uint16_t(port));
            QVERIFY(listener >= 0);
            m_sockets.push_back(listener);
            m_sockets.push_back(Connect(address, uint16_t(port)));
            m_sockets.push_back(accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
        }
        int web = -1;
        // The web server process needs time to start listening, so the connect is retried for up
        // to 10 seconds.
        QTRY_VERIFY_WITH_TIMEOUT((web = Connect("127.0.0.4", 8080)) >= 0, 10000);
        m_sockets.push_back(web);
        m_sockets.push_back(Connect("127.0.0.2", 5432));  // waits in the queue

        const int udp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in dns{};
        dns.sin_family = AF_INET;
        dns.sin_port = htons(53);
        inet_pton(AF_INET, "127.0.0.1", &dns.sin_addr);
        QVERIFY(bind(udp, reinterpret_cast<sockaddr*>(&dns), sizeof dns) == 0);
        m_sockets.push_back(udp);

        // A dual-stack listener with an IPv4 client: its rows show the IPv4-mapped peer.
        const int dual = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int off = 0;
        // With IPV6_V6ONLY off, the IPv6 wildcard socket also accepts IPv4 clients. Their
        // addresses show as IPv4-mapped.
        setsockopt(dual, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
        sockaddr_in6 anyV6{};
        anyV6.sin6_family = AF_INET6;
        anyV6.sin6_port = htons(8443);
        QVERIFY(bind(dual, reinterpret_cast<sockaddr*>(&anyV6), sizeof anyV6) == 0 && listen(dual, 8) == 0);
        m_sockets.push_back(dual);
        m_sockets.push_back(Connect("127.0.0.1", 8443));
        m_sockets.push_back(accept4(dual, nullptr, nullptr, SOCK_CLOEXEC));
        // A mail client that closed first: its socket waits in TIME_WAIT, owned by no process.
        const int closing = Connect("127.0.0.3", 25);
        // m_sockets[3] is the mail listener, per the triples above. The client closes first, so
        // its side is the one left in TIME_WAIT.
        const int served = accept4(m_sockets[3], nullptr, nullptr, SOCK_CLOEXEC);
        QVERIFY(closing >= 0 && served >= 0);
        close(closing);
        close(served);

        CNetStatSettings& settings = AppSettings().NetStat;
        settings.Highlight.Set(1000);  // the first connections lose their highlight soon
        // A 250 ms refresh, with the property bar shown at a fixed splitter position.
        settings.Refresh.Set(250);
        settings.ShowProperty.Set(1);
        settings.SplitterPos.Set(360);
        // The resolver is started before the page, so reverse lookups of the first rows can begin
        // at once.
        CQuillResolver::GetInstance().Start();

        CNetstatPage page;
        page.resize(1180, 720);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        CConnectPage* view = page.ConnectPage();
        CExtReportCtrl* model = view->List();
        // The expected backgrounds go through StatusBack with the list's own palette, the same way
        // the rows are painted.
        const QColor fresh = StatusBack(view->List()->palette(), AppSettings().General.clrNew.Get());
        const QColor closed = StatusBack(view->List()->palette(), AppSettings().General.clrOld.Get());
        // Waits until the first row no longer has the new-row color, meaning the 1000 ms highlight
        // has run out.
        QTRY_VERIFY_WITH_TIMEOUT(model->RowCount() > 0 && model->RowBackground(0) != fresh, 5000);

        // Then a new client of the mail server, and one of the database clients goes.
        settings.Highlight.Set(60000);
        m_sockets.push_back(Connect("127.0.0.3", 25));
        const linger reset{1, 0};  // a reset: both ends leave the table at once
        // m_sockets[1] is the database client. SO_LINGER with a zero timeout makes close send a
        // reset.
        setsockopt(m_sockets[1], SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        close(m_sockets[1]);
        m_sockets[1] = -1;
        // Refreshing at once means both the new mail client and the closed database row are in the
        // list when the backgrounds are read.
        view->OnRefresh();
        bool highlighted = false, gone = false;
        for (int row = 0; row < model->RowCount(); ++row) {
            highlighted = highlighted || model->RowBackground(row) == fresh;
            gone = gone || model->RowBackground(row) == closed;
        }
        QVERIFY(highlighted);
        QVERIFY(gone);
        // Returns the first row whose host-name column is `host`, or -1 when there is none yet.
        auto rowOfHost = [&](const QString& host) {
            for (int row = 0; row < model->RowCount(); ++row)
                if (model->Text(row, CConnectPage::kColHostName) == host) return row;
            return -1;
        };
        // Names arrive from the resolver thread, so this waits up to 10 seconds for two of them.
        QTRY_VERIFY_WITH_TIMEOUT(rowOfHost("db.example.test") >= 0 && rowOfHost("www.example.test") >= 0, 10000);

        // No owner: an empty pid and process; a dual-stack peer in dotted form.
        auto anyRow = [&](auto&& test) {
            for (int row = 0; row < model->RowCount(); ++row)
                if (test(row)) return true;
            return false;
        };
        // The TIME_WAIT socket is owned by no process, so its pid and process cells must be empty.
        QTRY_VERIFY_WITH_TIMEOUT(anyRow([&](int row) {
            return model->Text(row, CConnectPage::kColState) == "TIME_WAIT" &&
                   model->Text(row, CConnectPage::kColPid).isEmpty() &&
                   model->Text(row, CConnectPage::kColProcess).isEmpty();
        }), 5000);
        QVERIFY(anyRow([&](int row) { return model->Text(row, CConnectPage::kColRemoteAddress) == "::ffff:127.0.0.1"; }));
        // Rows are sorted by local port for a stable picture.
        view->List()->sortByColumn(CConnectPage::kColLocalPort, Qt::AscendingOrder);

        // Prefers the row of noc.example.nl, the address the country data places abroad. If that
        // name has not arrived, it falls back to the web server's row.
        const int row = rowOfHost(rowOfHost("noc.example.nl") >= 0 ? "noc.example.nl" : "www.example.test");
        view->List()->SetSelectionMark(row);
        view->List()->setFocus();
        // Ctrl+C on a real X server copies the selected row.
        QApplication::clipboard()->clear();
        QTest::keyClick(view->List(), Qt::Key_C, Qt::ControlModifier);
        // QTRY_COMPARE waits for the X clipboard to hold the copied text, then compares it with
        // the list's own text for the selected rows.
        QTRY_COMPARE(QApplication::clipboard()->text(), view->List()->SelectedRowsText());
        QVERIFY(QApplication::clipboard()->text().contains(model->Text(row, CConnectPage::kColHostName)));
        CConnectPropertyBar* bar = view->PropertyBar();
        // The property bar's module list is filled in the background, so this waits for rows.
        QTRY_VERIFY_WITH_TIMEOUT(bar->ModulePage()->List()->Model()->RowCount() > 0, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!view->Icons().Pending(), 10000);  // icons answered by the worker

        // The screenshot folder must be named in the environment before any picture is saved.
        QVERIFY(!qEnvironmentVariableIsEmpty("LARKSPUR_SCREENSHOT_DIR"));
        // The check returns a description of each row judged unreadable. The joined list becomes
        // the failure message.
        const QStringList unreadable = testsupport::UnreadableRows(*view->List());
        QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join('\n')));
        QVERIFY(page.grab().save(testsupport::ScreenshotFile("netstat-connections")));
        // The web server's process: its version strings come from its package.
        int server = -1;
        // The first python3 row that is ESTABLISHED is the web server's end of the connection.
        for (int row = 0; row < model->RowCount() && server < 0; ++row)
            if (model->Text(row, CConnectPage::kColProcess).startsWith("python3") &&
                model->Text(row, CConnectPage::kColState) == "ESTABLISHED")
                server = row;
        QVERIFY(server >= 0);
        view->List()->SetSelectionMark(server);
        bar->setCurrentWidget(bar->ProcessPage());
        // Waits until the process page shows labels and the module page has switched to the
        // server's pid, so the picture shows that process.
        QTRY_VERIFY_WITH_TIMEOUT(bar->ProcessPage()->Info()->findChildren<QLabel*>().size() > 0 &&
                                     bar->ModulePage()->Pid() == m_server,
                                 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!view->Icons().Pending(), 10000);
        QVERIFY(page.grab().save(testsupport::ScreenshotFile("netstat-process")));
    }

    void trafficColumnsWhileConnectionsSend() {
        // Two senders on their own loopback addresses and ports: 40 KiB and 2 KiB per 10 ms tick,
        // so their rates differ clearly.
        PacedSender backup("127.0.0.5", 47001, 40 * 1024), stream("127.0.0.6", 47002, 2 * 1024);
        CNetstatPage page;
        QVERIFY(ShowWithoutPropertyBar(page));
        CConnectPage* view = page.ConnectPage();
        // Shows every traffic column, which makes the table read the traffic counters.
        view->TrafficColumns()->SetShown(kAllTrafficColumns);
        CExtReportCtrl* list = view->List();
        // Room for the traffic columns: the ones this picture is not about step aside.
        for (int column : {CConnectPage::kColProtocol, CConnectPage::kColCountry, CConnectPage::kColHostName,
                           CConnectPage::kColFirstSeen})
            list->setColumnHidden(column, true);
        CExtReportCtrl* model = list;
        // The traffic columns come after the fixed columns, so the send-rate column sits at
        // kColumnCount plus kTrafficSendRate.
        const int rate = int(CConnectPage::kColumnCount) + kTrafficSendRate;
        // True once a row with this remote port shows a send rate ending in "B/s" that does not
        // start with '0'.
        auto sending = [&](const QString& port) {
            for (int row = 0; row < model->RowCount(); ++row)
                if (model->Text(row, CConnectPage::kColRemotePort) == port &&
                    model->Text(row, rate).endsWith(QLatin1String("B/s")) && !model->Text(row, rate).startsWith('0'))
                    return true;
            return false;
        };
        // All rows as text, one line each, used only as the failure message below.
        auto rows = [&] {
            QStringList lines;
            for (int row = 0; row < model->RowCount(); ++row)
                lines << model->RowTexts(row).join(QLatin1Char('|'));
            return lines.join(QLatin1Char('\n')).toLocal8Bit();
        };
        QTRY_VERIFY2_WITH_TIMEOUT(sending("47001") && sending("47002"), rows().constData(), 10000);
        // The rate column sorts by value, so the faster sender comes first in the picture.
        list->sortByColumn(rate, Qt::DescendingOrder);
        QVERIFY(page.grab().save(testsupport::ScreenshotFile("netstat-traffic")));
        // Switches the traffic columns off again for the slots that follow.
        view->TrafficColumns()->SetShown(0);
    }

    void allNamespacesWithTheirLabels() {
        // Listeners in other network namespaces. WaitReady must succeed before the selector can
        // list their namespaces.
        testsupport::NamespaceListeners tenants("tenant", 47501);
        QVERIFY(tenants.WaitReady());
        CNetstatPage page;
        QVERIFY(ShowWithoutPropertyBar(page));
        CConnectPage* view = page.ConnectPage();
        CNamespaceSelector* selector = view->Namespaces();
        // Reload reads the namespace list again, so the namespaces just made are offered.
        selector->Reload();
        // "All namespaces" is the last item of the selector.
        const int all = selector->count() - 1;
        QCOMPARE(selector->Selection().kind, platform::NamespaceSelection::kOwn);
        selector->setCurrentIndex(all);
        // setCurrentIndex alone does not emit activated, which Qt emits only for user choices. The
        // test emits it so the page switches its table to every namespace.
        emit selector->activated(all);
        QCOMPARE(view->Table().GetNamespaceSelection().kind, platform::NamespaceSelection::kAll);
        CExtReportCtrl* list = view->List();
        for (int column : {CConnectPage::kColCountry, CConnectPage::kColHostName, CConnectPage::kColFirstSeen})
            list->setColumnHidden(column, true);
        CExtReportCtrl* model = list;
        const int column = view->NamespaceColumn();
        QVERIFY(!list->isColumnHidden(column));
        // A namespace without a name is labelled with its process name and pid. A row counts as
        // shown only when the label, the local port and the pid all match.
        auto shown = [&](const testsupport::NamespaceListener& member) {
            const QString label = member.name.empty() ? QString("python3 (%1)").arg(member.pid)
                                                      : QString::fromStdString(member.name);
            for (int row = 0; row < model->RowCount(); ++row)
                if (model->Text(row, column) == label &&
                    model->Text(row, CConnectPage::kColLocalPort) == QString::number(member.port) &&
                    model->Text(row, CConnectPage::kColPid) == QString::number(member.pid))
                    return true;
            return false;
        };
        for (const testsupport::NamespaceListener& member : tenants.Members()) QTRY_VERIFY(shown(member));
        // Sorting by the namespace column groups the rows of each namespace for the picture.
        list->sortByColumn(column, Qt::DescendingOrder);
        selector->hidePopup();
        QVERIFY(page.grab().save(testsupport::ScreenshotFile("netstat-namespaces")));
        // Goes back to the program's own namespace.
        view->SelectNamespaces({});
    }
};

QTEST_MAIN(ConnectPageScreenshot)
#include "ConnectPageScreenshot.moc"
