// The Ping and Tracer pages on a real X server inside the namespace harness,
// on a routed topology this test builds (host, router, target namespaces),
// with the real echo engine, host names from the namespace's hosts file and
// countries and AS numbers from the shipped data (the topology uses addresses
// the data places abroad; they exist only inside the namespaces), and a target
// that answers after a few milliseconds; the Tracer's path runs through a
// router that never answers. The pictures go
// to $LARKSPUR_SCREENSHOT_DIR/ping.png and tracer.png.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "RoutedTopology.h"
#include "support/Process.h"
#include "tools/IcmpPacket.h"
#include "app/Language.h"
#include "app/SettingsKeys.h"
#include "controls/ExtReportCtrl.h"
#include "controls/FlagIcons.h"
#include "core/QuillException.h"
#include "country/CountryFlags.h"
#include "names/AsnDatabase.h"
#include "names/CountryDatabase.h"
#include "support/Netns.h"
#include "support/ScreenshotLook.h"
#include "support/TempDir.h"
#include "tools/ui/PingPage.h"
#include "tools/ui/TracerPage.h"

namespace {
testsupport::RoutedTopology Topology() {
    testsupport::RoutedTopology t;
    t.hostAddress = "193.0.6.1";
    t.routerNear = "193.0.6.2";
    t.routerFar = "81.2.69.1";
    t.target = "81.2.69.2";
    t.unreachable = "10.71.3.3";
    t.silent = "10.71.4.4";
    t.routerSide = "193.0.7.1";
    t.silentNear = "193.0.7.2";
    t.silentFar = "81.2.70.1";
    t.far = "81.2.70.2";
    return t;
}

// Answers the echo requests that reach the target namespace itself, each
// after a few milliseconds (the kernel's own answers are turned off there),
// so the time column has something to draw. Runs on a thread of its own
// that joins the target namespace; network namespaces belong to threads.
class CSlowEchoResponder {
public:
    CSlowEchoResponder() : m_thread([this] { Run(); }) {}
    ~CSlowEchoResponder() {
        m_stop = true;
        m_thread.join();
    }

private:
    void Run() {
        const int ns = open("/run/netns/target", O_RDONLY | O_CLOEXEC);
        if (ns < 0 || setns(ns, CLONE_NEWNET) != 0) return;
        close(ns);
        const int raw = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (raw < 0) return;
        const int delays[] = {3, 27, 0, 14, 6};
        for (int answered = 0; !m_stop;) {
            pollfd wait{raw, POLLIN, 0};
            if (poll(&wait, 1, 50) <= 0) continue;
            uint8_t packet[2048];
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            const ssize_t length = recvfrom(raw, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
            const size_t header = length > 0 ? size_t(packet[0] & 0x0F) * 4 : 0;
            if (length < ssize_t(header + 8) || packet[header] != 8) continue;
            uint8_t* icmp = packet + header;
            const size_t icmpLength = size_t(length) - header;
            icmp[0] = 0;
            icmp[2] = icmp[3] = 0;
            const uint16_t checksum = icmp_packet::InternetChecksum(icmp, icmpLength);
            std::memcpy(icmp + 2, &checksum, 2);
            std::this_thread::sleep_for(std::chrono::milliseconds(delays[answered++ % 5]));
            sendto(raw, icmp, icmpLength, 0, reinterpret_cast<sockaddr*>(&from), fromLength);
        }
        close(raw);
    }

    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Every row reads on its colour; then the picture.
void Save(QWidget& page, const CExtReportCtrl& list, const QString& name) {
    const QStringList unreadable = testsupport::UnreadableRows(list);
    QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join(QLatin1Char('\n'))));
    QVERIFY(page.grab().save(testsupport::ScreenshotFile(name)));
}
}  // namespace

class ProbePageScreenshot : public QObject {
    Q_OBJECT
    testsupport::TempDir m_dir;
    std::unique_ptr<CSlowEchoResponder> m_responder;
    bool m_haveAsData = false;

private slots:
    void initTestCase() {
        QVERIFY2(testsupport::InPrivateNetns(), "run through tests/harness/netns-run.sh");
        testsupport::BuildRoutedTopology(Topology());
        const auto quiet = testsupport::RunCommand(
            {"ip", "netns", "exec", "target", "sysctl", "-qw", "net.ipv4.icmp_echo_ignore_all=1"});
        QCOMPARE(quiet.exitCode, 0);
        m_responder = std::make_unique<CSlowEchoResponder>();
        testsupport::WriteHosts(
            "127.0.0.1\tlocalhost\n193.0.6.2\tgw.example.nl\n81.2.69.1\tedge.example.uk\n"
            "81.2.69.2\twww.example.uk\n81.2.70.2\tmail.example.uk\n");
        const std::string program = qEnvironmentVariable("LARKSPUR_PROGRAM_DIR").toStdString() + "/";
        CCountryDatabase& countries = CCountryDatabase::GetInstance();
        try {
            countries.LoadCountryCodes(program + "Countries.dat");
            countries.LoadCountryDatabase(program + "GeoBase.dat");
        } catch (const CQuillException&) {
            qWarning("no country data in the program folder: the country column stays empty");
        }
        CAsnDatabase::GetInstance().SetPath(program + "AsnBase.dat");
        m_haveAsData = QFile::exists(QString::fromStdString(program + "AsnBase.dat"));
        SetFlagIconProvider([](const std::string& code) {
            const QIcon* flag = GetFlagIcon(code.c_str());
            return flag ? *flag : QIcon();
        });
        m_dir.Write("Larkspur.xml", "<?xml version=\"1.0\" standalone=\"no\"?><Larkspur></Larkspur>");
        QVERIFY(CXmlSettings::GetInstance().Open(m_dir.File("Larkspur.xml")));
        QVERIFY(LoadLanguageFile(qEnvironmentVariable("LARKSPUR_SOURCE_DIR").toStdString() +
                                 "/data/Language/English.rc"));
        testsupport::ApplyScreenshotPalette();
    }

    void cleanupTestCase() { m_responder.reset(); }

    void pingAfterARun() {
        CPingPage page;
        page.resize(920, 420);
        page.show();
        page.HostBox()->setEditText(QStringLiteral("www.example.uk"));
        page.PacketsBox()->setValue(5);
        page.DelayBox()->setValue(100);
        page.StartButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(page.IsIdle(), 20000);
        QCOMPARE(page.List()->Model()->RowCount(), 5);
        page.List()->SetSelectionMark(4);
        Save(page, *page.List(), QStringLiteral("ping"));
    }

    void tracerAfterATrace() {
        CTracerPage page;
        page.resize(920, 420);
        page.show();
        // The path through the router that never answers: hop 2 is silent.
        page.HostBox()->setEditText(QStringLiteral("81.2.70.2"));
        page.DelayBox()->setValue(50);
        page.StartButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(page.IsIdle(), 20000);
        QCOMPARE(page.List()->Model()->RowCount(), 3);
        QCOMPARE(page.List()->Model()->Text(0, 2), QStringLiteral("gw.example.nl"));
        QCOMPARE(page.List()->Model()->Text(1, 1), QStringLiteral("*"));
        QCOMPARE(page.List()->Model()->Text(2, 2), QStringLiteral("mail.example.uk"));
        if (m_haveAsData) QVERIFY(page.List()->Model()->Text(0, 6).startsWith(QStringLiteral("AS")));
        Save(page, *page.List(), QStringLiteral("tracer"));
    }
};

QTEST_MAIN(ProbePageScreenshot)
#include "ProbePageScreenshot.moc"
