// The ARP tool offscreen on a fake neighbour table: rows with their
// highlights and hold times, host names from the page's own name worker, the
// add form's checks, Delete and Detect MAC, rules made from a row, the
// monitor switch, the status panes and sorting.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QSignalSpy>
#include <QDeadlineTimer>
#include <QTest>
#include <QThread>
#include <QTreeWidget>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <ctime>
#include <memory>
#include <mutex>

#include "ArpFakes.h"
#include "app/Language.h"
#include "app/SettingsKeys.h"
#include "app/StringIds.h"
#include "app/ui/Commands.h"
#include "app/ui/StatusText.h"
#include "app/ui/UiText.h"
#include "arp/ui/ArpLoggingPage.h"
#include "arp/ui/ArpMonitorPage.h"
#include "arp/ui/ArpNotifyPage.h"
#include "arp/ui/ArpPage.h"
#include "controls/ExtReportCtrl.h"
#include "logs/LogFiles.h"
#include "names/HostCache.h"
#include "monitor/XmlDatabase.h"
#include "support/TempDir.h"

namespace {

// Names every address "host-<last octet>.lan".
class FakeNames : public platform::INameLookup {
public:
    bool NameOfAddress(const uint8_t* bytes, size_t length, std::string& name) override {
        if (length != 4) return false;
        name = "host-" + std::to_string(bytes[3]) + ".lan";
        return true;
    }
    bool FirstIpv4OfName(const std::string&, uint32_t&) override { return false; }
};

class OneAddress : public platform::IIpv4AddressTable {
public:
    int Read(std::vector<platform::Ipv4AddressRow>& rows) override {
        platform::Ipv4AddressRow lan;
        lan.address = inet_addr("192.168.1.10");
        lan.mask = inet_addr("255.255.255.0");
        lan.interfaceIndex = 2;
        rows = {lan};
        return 0;
    }
};

class TwoLinks : public platform::ILinkNameTable {
public:
    int Read(std::map<uint32_t, std::string>& names) override {
        names = {{2, "lan0"}, {3, "wlan0"}};
        return 0;
    }
};

class SilentNotifier : public IArpNotifier {
public:
    int shown = 0;
    void ShowArpNotice(const CArpEntry&, const std::string&) override { ++shown; }
};

QColor Color(uint32_t value) { return QColor(RedOf(value), GreenOf(value), BlueOf(value)); }

}  // namespace

class ArpPageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::TempDir> m_dir;
    FakeNeighbours* m_kernel = nullptr;  // owned by m_table
    std::unique_ptr<CQuillArpTable> m_table;
    CQuillHostCache m_names{std::make_unique<FakeNames>()};
    SilentNotifier m_notifier;
    CXmlDatabase m_store;
    QStringList m_messages;
    // The log tab's clock: noon of 2026-12-13 in the test's zone.
    std::shared_ptr<std::atomic<int64_t>> m_now = std::make_shared<std::atomic<int64_t>>(1797156000);

    std::unique_ptr<CArpPage> MakePage() {
        auto source = std::make_unique<FakeNeighbours>();
        m_kernel = source.get();
        // The kernel's own 0.0.0.0 entry of the loopback link is no neighbour and has no row.
        m_kernel->rows = {NeighbourRow("192.168.1.9", 2, 9), NeighbourRow("0.0.0.0", 1, 0, platform::kNeighbourTypeOther),
                          NeighbourRow("192.168.1.10", 2, 10, platform::kNeighbourTypeStatic)};
        m_table = std::make_unique<CQuillArpTable>(std::move(source));
        CArpPageSources sources;
        sources.table = m_table.get();
        sources.hostCache = &m_names;
        sources.notifier = &m_notifier;
        sources.addresses = std::make_unique<OneAddress>();
        sources.linkNames = std::make_unique<TwoLinks>();
        sources.store = &m_store;
        sources.log = {m_dir->File("logs-arp"), [now = m_now] { return now->load(); }, {}};
        auto page = std::make_unique<CArpPage>(nullptr, std::move(sources));
        m_messages.clear();
        page->CachePage()->SetMessageSink([this](const QString& text) { m_messages << text; });
        page->CachePage()->SetRightsCheck([](QWidget*) { return true; });
        page->RulesPage()->SetMessageSink([this](const QString& text) { m_messages << text; });
        return page;
    }

    static QStringList Column(CArpCachePage& page, int column) {
        QStringList texts;
        for (int row = 0; row < page.List()->RowCount(); ++row) texts << page.List()->Text(row, column);
        return texts;
    }

    static int RowOf(CArpCachePage& page, const QString& address) {
        return int(Column(page, CArpCachePage::kColAddress).indexOf(address));
    }

private slots:
    void initTestCase() {
        // No desktop notification service: the popup window shows the notices.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
        setenv("TZ", "TST-02", 1);  // a fixed zone that needs no time zone data
        tzset();
        m_dir = std::make_unique<testsupport::TempDir>();
        m_dir->Write("Larkspur.xml", "<?xml version=\"1.0\" standalone=\"no\"?><Larkspur></Larkspur>");
        QVERIFY(CXmlSettings::GetInstance().Open(m_dir->File("Larkspur.xml")));
        QVERIFY(LoadLanguageFile(qEnvironmentVariable("LARKSPUR_SOURCE_DIR").toStdString() +
                                 "/data/Language/English.rc"));
        m_store.Open(m_dir->File("Monitor.xml"));
        AppSettings().Arp.AutoRefresh.Set(0);  // refreshes come from the test only
        AppSettings().Arp.Highlight.Set(2000);
    }

    // The popup is shared with the connection monitor: an ARP notice brings
    // the ARP page in on first use, a second notice of the same entry keeps
    // its message, and another entry is paged to.
    void arpNoticesShowOnTheSharedPopup() {
        CNotifyPage popup;
        CArpNotifier notifier(&popup);
        CArpEntry entry;
        entry.id = 41;
        entry.address = CIpAddress::FromIpv4(htonl(0xC0A80007));  // 192.168.0.7
        entry.hardwareLength = 6;
        entry.hardware = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
        notifier.ShowArpNotice(entry, "gateway changed");
        auto* details = dynamic_cast<CArpNotifyPage*>(popup.CurrentDetailPage());
        QVERIFY(details);
        QCOMPARE(details->Text(), QStringLiteral("192.168.0.7\n00-1A-2B-3C-4D-5E\n\ngateway changed"));

        entry.hostName = "router.lan";
        notifier.ShowArpNotice(entry, "again");
        QCOMPARE(popup.CounterText(), QStringLiteral("1/1"));
        QCOMPARE(details->Text(), QStringLiteral("192.168.0.7\nrouter.lan\n00-1A-2B-3C-4D-5E\n\ngateway changed"));

        CArpEntry other = entry;
        other.id = 42;
        other.hostName.clear();
        notifier.ShowArpNotice(other, "");
        QCOMPARE(popup.CounterText(), QStringLiteral("1/2"));
        popup.PageUp();
        QCOMPARE(details->Text(), QStringLiteral("192.168.0.7\n00-1A-2B-3C-4D-5E\n"));
        popup.close();
    }

    void rowsShowTheSixColumnsWithNamesFromTheNameWorker() {
        auto page = MakePage();
        CArpCachePage& cache = *page->CachePage();
        QCOMPARE(Column(cache, CArpCachePage::kColAddress), QStringList({"192.168.1.9", "192.168.1.10"}));
        QCOMPARE(Column(cache, CArpCachePage::kColMac), QStringList({"02-00-00-00-00-09", "02-00-00-00-00-0A"}));
        QCOMPARE(Column(cache, CArpCachePage::kColInterfaceAddress), QStringList({"192.168.1.10", "192.168.1.10"}));
        QCOMPARE(Column(cache, CArpCachePage::kColInterface), QStringList({"lan0", "lan0"}));
        QCOMPARE(Column(cache, CArpCachePage::kColType), QStringList({Tr(IDS_ARP_TYPE_DYNAMIC), Tr(IDS_ARP_TYPE_STATIC)}));
        QTRY_COMPARE(Column(cache, CArpCachePage::kColHostName), QStringList({"host-9.lan", "host-10.lan"}));
        QCOMPARE(page->PaneText(0), Tr(IDS_ARP_STATUS_ENTRIES) + ": 2");
        QVERIFY(page->PaneText(4).contains(QRegularExpression("\\d\\d:\\d\\d:\\d\\d$")));
    }

    void newAndRemovedRowsAreHighlightedForTheirTime() {
        auto page = MakePage();
        CArpCachePage& cache = *page->CachePage();
        CExtReportCtrl* model = cache.List();
        const QColor fresh = Color(AppSettings().General.clrNew.Get());
        const QColor old = Color(AppSettings().General.clrOld.Get());
        QCOMPARE(model->RowBackground(0), fresh);
        cache.OnHoldTick();
        QCOMPARE(model->RowBackground(0), fresh);
        cache.OnHoldTick();
        QVERIFY(model->RowBackground(0) != fresh);

        // Gone from the kernel: the removed colour, then the row and the entry go.
        m_kernel->rows.erase(m_kernel->rows.begin());
        cache.OnRefresh();
        QCOMPARE(model->RowBackground(0), old);
        cache.OnHoldTick();
        // Back before its time ran out: the same row, new again.
        m_kernel->rows.insert(m_kernel->rows.begin(), NeighbourRow("192.168.1.9", 2, 9));
        cache.OnRefresh();
        QCOMPARE(model->RowCount(), 2);
        QCOMPARE(model->RowBackground(0), fresh);
        cache.OnHoldTick();
        cache.OnHoldTick();
        m_kernel->rows.erase(m_kernel->rows.begin());
        cache.OnRefresh();
        cache.OnHoldTick();
        cache.OnHoldTick();
        QCOMPARE(Column(cache, CArpCachePage::kColAddress), QStringList({"192.168.1.10"}));
        QCOMPARE(m_table->GetCount(), size_t(1));
        QCOMPARE(page->PaneText(0), Tr(IDS_ARP_STATUS_ENTRIES) + ": 1");
    }

    // An entry that moves to another link shows that link, also one
    // without an IPv4 address of its own (no address, never all ones).
    void anEntryThatMovesShowsItsNewLink() {
        auto page = MakePage();
        CArpCachePage& cache = *page->CachePage();
        m_kernel->rows[0].interfaceIndex = 3;
        cache.OnRefresh();
        QCOMPARE(Column(cache, CArpCachePage::kColInterface), QStringList({"wlan0", "lan0"}));
        QCOMPARE(Column(cache, CArpCachePage::kColInterfaceAddress), QStringList({"", "192.168.1.10"}));
        cache.List()->SetSelectionMark(0);
        QCOMPARE(cache.InterfaceField()->text(), QString("wlan0"));
    }

    // The list shows IPv4 until the user picks another family; the choice
    // is stored, and rows come back in the table's order.
    void theFamilyFilterShowsIpv6NeighboursWhenAsked() {
        AppSettings().Arp.Family.Set(0);
        auto page = MakePage();
        CArpCachePage& cache = *page->CachePage();
        // On the link that has an IPv4 address: that address is no address of this family.
        platform::Neighbour router = NeighbourRow("10.0.0.1", 2, 0x21);
        router.address = *CIpAddress::Parse("fe80::21");
        router.state = 0x04;  // the kernel's NUD_STALE
        router.router = true;
        m_kernel->rows.push_back(router);  // the kernel lists IPv4 neighbours first
        cache.OnRefresh();
        QCOMPARE(Column(cache, CArpCachePage::kColAddress), QStringList({"192.168.1.9", "192.168.1.10"}));
        QCOMPARE(page->PaneText(0), Tr(IDS_ARP_STATUS_ENTRIES) + ": 2");

        QComboBox* box = cache.FamilyBox();
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Down);
        QCOMPARE(Column(cache, CArpCachePage::kColAddress), QStringList({"fe80::21"}));
        QCOMPARE(Column(cache, CArpCachePage::kColState), QStringList({"STALE, " + Tr(IDS_ARP_ROUTER)}));
        QCOMPARE(Column(cache, CArpCachePage::kColInterface), QStringList({"lan0"}));
        QCOMPARE(Column(cache, CArpCachePage::kColInterfaceAddress), QStringList({""}));
        QCOMPARE(page->PaneText(0), Tr(IDS_ARP_STATUS_ENTRIES) + ": 1");
        // The state moves on: the row shows it.
        m_kernel->rows.back().state = 0x02;  // NUD_REACHABLE
        cache.OnRefresh();
        QCOMPARE(Column(cache, CArpCachePage::kColState), QStringList({"REACHABLE, " + Tr(IDS_ARP_ROUTER)}));
        QTest::keyClick(box, Qt::Key_Down);
        QCOMPARE(Column(cache, CArpCachePage::kColAddress), QStringList({"192.168.1.9", "192.168.1.10", "fe80::21"}));
        QCOMPARE(AppSettings().Arp.Family.Get(), int(EArpFamilyFilter::kBoth));
        // IPv4 sorts before IPv6.
        cache.List()->sortByColumn(CArpCachePage::kColAddress, Qt::DescendingOrder);
        QCOMPARE(Column(cache, CArpCachePage::kColAddress), QStringList({"fe80::21", "192.168.1.10", "192.168.1.9"}));

        page.reset();
        page = MakePage();
        QCOMPARE(page->CachePage()->FamilyFilter(), EArpFamilyFilter::kBoth);
        QCOMPARE(page->CachePage()->FamilyBox()->currentIndex(), 2);
        AppSettings().Arp.Family.Set(0);
    }

    void theSameAddressOnTwoInterfacesIsTwoRows() {
        auto page = MakePage();
        m_kernel->rows.push_back(NeighbourRow("192.168.1.9", 3, 0x33));
        page->CachePage()->OnRefresh();
        QCOMPARE(Column(*page->CachePage(), CArpCachePage::kColAddress).count("192.168.1.9"), 2);
    }

    void sortingComparesAddressesByOctet() {
        auto page = MakePage();
        m_kernel->rows = {NeighbourRow("10.0.0.10", 2, 1), NeighbourRow("10.0.0.9", 2, 2), NeighbourRow("9.0.0.1", 2, 3)};
        page->CachePage()->OnRefresh();
        page->CachePage()->List()->sortByColumn(CArpCachePage::kColAddress, Qt::AscendingOrder);
        QCOMPARE(Column(*page->CachePage(), CArpCachePage::kColAddress).mid(0, 3),
                 QStringList({"9.0.0.1", "10.0.0.9", "10.0.0.10"}));
    }

    void theAddFormChecksBeforeAnythingReachesTheKernel() {
        auto page = MakePage();
        CArpCachePage& cache = *page->CachePage();
        const struct {
            const char* address;
            const char* mac;
            uint32_t message;
        } refused[] = {
            {"", "00-11-22-33-44-55", IDS_INVALID_IP_ADDRESS},
            {"10.0.0.300", "00-11-22-33-44-55", IDS_INVALID_IP_ADDRESS},
            {"10.0.0.5", "00-11-22-33-44-5", IDS_INVALID_MAC_ADDRESS},  // 16 characters
            {"10.0.0.5", "00-11-22-33-44-GG", IDS_INVALID_MAC_ADDRESS},
            {"0.0.0.0", "00-11-22-33-44-55", IDS_INVALID_IP_ADDRESS},
            {"255.255.255.255", "00-11-22-33-44-55", IDS_ARP_BROADCAST_ADDRESS},
            {"192.168.1.255", "00-11-22-33-44-55", IDS_ARP_BROADCAST_ADDRESS},  // lan0's directed broadcast
            {"224.0.0.251", "00-11-22-33-44-55", IDS_ARP_MULTICAST_ADDRESS},
            {"239.1.2.3", "00-11-22-33-44-55", IDS_ARP_MULTICAST_ADDRESS},
            {"127.0.0.2", "00-11-22-33-44-55", IDS_ARP_LOOPBACK_ADDRESS},
        };
        cache.InterfaceField()->setText("lan0");
        for (const auto& form : refused) {
            m_messages.clear();
            cache.AddressField()->setText(form.address);
            cache.MacField()->setText(form.mac);
            cache.OnAdd();
            QCOMPARE(m_messages, QStringList({Tr(form.message)}));
        }
        QVERIFY(m_kernel->written.empty());

        // A link's name is taken as typed; a name of no link is refused, never replaced.
        m_messages.clear();
        cache.AddressField()->setText("192.168.1.77");
        cache.InterfaceField()->setText("eth9");
        cache.OnAdd();
        QCOMPARE(m_messages, QStringList({Tr(IDS_ARP_NO_SUCH_INTERFACE)}));
        QCOMPARE(cache.InterfaceField()->text(), QString("eth9"));
        cache.InterfaceField()->setText("wlan0");
        cache.OnAdd();
        QCOMPARE(m_kernel->written.size(), size_t(1));
        QCOMPARE(m_kernel->written[0].interfaceIndex, 3u);
        QCOMPARE(cache.InterfaceField()->text(), QString("wlan0"));
        m_kernel->written.clear();

        // No interface given and no route: refused with its own text.
        m_messages.clear();
        cache.AddressField()->setText("10.0.0.5");
        cache.MacField()->setText("00:11:22:33:44:55");
        cache.InterfaceField()->clear();
        cache.OnAdd();
        QCOMPARE(m_messages, QStringList({Tr(IDS_NO_INTERFACE_FOR_ADDRESS)}));

        // Colons as separators; the kernel's interface for the address, shown in the field.
        m_kernel->bestInterface = 2;
        m_messages.clear();
        cache.StaticBox()->setChecked(false);
        cache.OnAdd();
        QVERIFY(m_messages.isEmpty());
        QCOMPARE(m_kernel->written.size(), size_t(1));
        QCOMPARE(m_kernel->written[0].interfaceIndex, 2u);
        QCOMPARE(m_kernel->written[0].type, platform::kNeighbourTypeDynamic);
        QCOMPARE(cache.InterfaceField()->text(), QString("lan0"));

        // The kernel's refusal is told with the right that is missing.
        m_kernel->writeError = EPERM;
        cache.OnAdd();
        QCOMPARE(m_messages.size(), 1);
        QVERIFY(m_messages[0].startsWith(Tr(IDS_ARP_CREATE_FAILED) + ":\n"));
        QVERIFY(m_messages[0].contains("CAP_NET_ADMIN"));
    }

    void selectingARowFillsTheFormAndDeleteTakesTheSelectedEntries() {
        auto page = MakePage();
        CArpCachePage& cache = *page->CachePage();
        cache.List()->SetSelectionMark(1);
        QCOMPARE(cache.AddressField()->text(), QString("192.168.1.10"));
        QCOMPARE(cache.MacField()->text(), QString("02-00-00-00-00-0A"));
        QVERIFY(cache.StaticBox()->isChecked());
        cache.List()->selectAll();
        cache.OnDelete();
        QCOMPARE(m_kernel->deleted.size(), size_t(2));
        QCOMPARE(m_kernel->deleted[1].address, CIpAddress::FromIpv4(inet_addr("192.168.1.10")));
        QCOMPARE(m_kernel->deleted[1].interfaceIndex, 2u);
    }

    void detectMacWritesTheAnswerOrTellsWhy() {
        auto page = MakePage();
        CArpCachePage& cache = *page->CachePage();
        std::atomic<int> error = 0;
        std::atomic<uint32_t> asked = 0;
        cache.SetMacDetector([&](uint32_t address, std::array<uint8_t, 6>& mac, std::stop_token) {
            asked = address;
            mac = {0xAA, 0xBB, 0xCC, 0x00, 0x11, 0x22};
            return error.load();
        });
        // The answer comes back from the worker.
        auto detect = [&] {
            QSignalSpy answered(cache.MacDetection(), &CMacDetection::finished);
            cache.OnDetectMac();
            QVERIFY(answered.wait(5000));
        };
        cache.AddressField()->setText("not an address");
        cache.OnDetectMac();
        QCOMPARE(m_messages, QStringList({Tr(IDS_INVALID_IP_ADDRESS)}));
        QCOMPARE(asked.load(), 0u);
        QVERIFY(!cache.MacDetection()->IsRunning());
        cache.AddressField()->setText("192.168.1.9");
        detect();
        QCOMPARE(asked.load(), inet_addr("192.168.1.9"));
        QCOMPARE(cache.MacField()->text(), QString("AA-BB-CC-00-11-22"));
        m_messages.clear();
        error = EPERM;
        detect();
        QCOMPARE(m_messages.size(), 1);
        QVERIFY(m_messages[0].startsWith(Tr(IDS_MAC_DETECT_FAILED) + ":\n"));
        QVERIFY(m_messages[0].contains("CAP_NET_RAW"));

        // IPv6: a solicitation on the link the Interface field names, and none without one.
        std::atomic<uint32_t> link = 0;
        cache.SetIpv6MacDetector([&](const CIpAddress& address, uint32_t index, std::array<uint8_t, 6>& mac, std::stop_token) {
            link = address == *CIpAddress::Parse("fe80::9") ? index : 99;
            mac = {0x02, 0, 0, 0, 0x66, 0x09};
            return 0;
        });
        m_messages.clear();
        cache.AddressField()->setText("fe80::9");
        cache.InterfaceField()->clear();
        cache.OnDetectMac();
        QCOMPARE(m_messages, QStringList({Tr(IDS_ARP_IPV6_NEEDS_INTERFACE)}));
        cache.AddressField()->setText("ff02::1");
        cache.InterfaceField()->setText("lan0");
        cache.OnDetectMac();
        QCOMPARE(m_messages.last(), Tr(IDS_INVALID_IP_ADDRESS));
        QCOMPARE(link.load(), 0u);
        cache.AddressField()->setText("fe80::9");
        detect();
        QCOMPARE(link.load(), 2u);
        QCOMPARE(cache.MacField()->text(), QString("02-00-00-00-66-09"));
    }

    // A request that waits for its answer leaves the form usable, with only
    // its button off; the page may close before the answer comes, and then
    // stops the request and waits for its end.
    void detectMacRunsBesideTheFormAndEndsWithIt() {
        auto page = MakePage();
        CArpMonitorPage& rules = *page->RulesPage();
        auto release = std::make_shared<std::promise<void>>();
        std::shared_future<void> released = release->get_future().share();
        auto asked = std::make_shared<std::atomic<int>>(0);
        rules.SetMacDetector([released, asked](uint32_t, std::array<uint8_t, 6>& mac, std::stop_token) {
            ++*asked;
            released.wait();
            mac = {1, 2, 3, 4, 5, 6};
            return 0;
        });
        auto* button = rules.findChild<QPushButton*>("detectMac");
        rules.findChild<QLineEdit*>("address")->setText("192.168.1.9");
        rules.OnDetectMac();
        QVERIFY(!button->isEnabled());
        QTRY_COMPARE(asked->load(), 1);
        rules.OnDetectMac();  // one request at a time
        rules.findChild<QLineEdit*>("name")->setText("typed meanwhile");
        QCOMPARE(rules.findChild<QLineEdit*>("name")->text(), QString("typed meanwhile"));

        QSignalSpy answered(rules.MacDetection(), &CMacDetection::finished);
        release->set_value();
        QVERIFY(answered.wait(5000));
        QVERIFY(button->isEnabled());
        QCOMPARE(rules.findChild<QLineEdit*>("mac")->text(), QString("01-02-03-04-05-06"));
        QCOMPARE(asked->load(), 1);

        // Closed while the request waits (it waits until stopped): the
        // request has ended when the page is gone, its answer dropped.
        auto waiting = std::make_shared<std::atomic<bool>>(false);
        auto done = std::make_shared<std::atomic<bool>>(false);
        rules.SetMacDetector([waiting, done](uint32_t, std::array<uint8_t, 6>&, std::stop_token stop) {
            std::mutex lock;
            std::condition_variable_any wake;
            std::unique_lock hold(lock);
            *waiting = true;
            wake.wait(hold, stop, [] { return false; });
            *done = true;
            return EINTR;
        });
        rules.OnDetectMac();
        QTRY_VERIFY(waiting->load());
        page.reset();
        QVERIFY(done->load());
        QCoreApplication::processEvents();  // the dropped answer reaches nothing
    }

    // One click of the mouse on a row fills the form and enables the
    // commands of a row, read when the page says they changed (Qt moves the
    // current row before it selects).
    void aSingleClickSelectsForTheFormAndTheCommands() {
        auto page = MakePage();
        CArpCachePage& cache = *page->CachePage();
        page->resize(800, 500);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        QList<bool> enabled;
        connect(page.get(), &CPageBase::commandStateChanged, this, [&] {
            enabled << (page->IsCommandEnabled(cmd::kArpHide) && page->IsCommandEnabled(cmd::kArpAddToRules));
        });
        CExtReportCtrl* list = cache.List();
        for (const QString& address : {QString("192.168.1.10"), QString("192.168.1.9")}) {
            const QModelIndex index = list->model()->index(RowOf(cache, address), CArpCachePage::kColMac);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
            QCOMPARE(cache.AddressField()->text(), address);
            QVERIFY(!enabled.isEmpty() && enabled.last());
        }
        page->disconnect(this);
    }

    void hideFromARowAndTheMonitorSwitchBringItBack() {
        auto page = MakePage();
        CArpCachePage& cache = *page->CachePage();
        cache.List()->SetSelectionMark(0);
        QVERIFY(page->IsCommandEnabled(cmd::kArpHide));
        page->OnCommand(cmd::kArpHide);
        QCOMPARE(Column(cache, CArpCachePage::kColAddress), QStringList({"192.168.1.10"}));
        QCOMPARE(page->PaneText(1), Tr(IDS_STATUS_RULES) + ": 1");
        QCOMPARE(page->RulesPage()->List()->count(), 1);
        QCOMPARE(m_store.GetLastSaveError(), 0);  // stored at once

        page->OnCommand(cmd::kMonitor);  // off
        QVERIFY(!page->IsCommandChecked(cmd::kMonitor));
        const int back = RowOf(cache, "192.168.1.9");
        QVERIFY(back >= 0);
        // Shown again as a normal row, not as a new one.
        QVERIFY(cache.List()->RowBackground(back) != Color(AppSettings().General.clrNew.Get()));
        page->OnCommand(cmd::kMonitor);
        QCOMPARE(RowOf(cache, "192.168.1.9"), -1);
        page->RulesPage()->OnDeleteAll();
        QVERIFY(RowOf(cache, "192.168.1.9") >= 0);
    }

    void addToRulesOpensTheRuleInTheEditor() {
        auto page = MakePage();
        CArpCachePage& cache = *page->CachePage();
        cache.List()->SetSelectionMark(1);
        page->OnCommand(cmd::kArpAddToRules);
        QCOMPARE(page->Tabs()->currentWidget(), static_cast<QWidget*>(page->RulesPage()));
        CArpMonitorPage& rules = *page->RulesPage();
        QCOMPARE(rules.findChild<QLineEdit*>("address")->text(), QString("192.168.1.10"));
        QCOMPARE(rules.findChild<QLineEdit*>("mac")->text(), QString("02-00-00-00-00-0A"));

        // A select rule edited in place colours the row at once; a bad MAC is refused.
        rules.findChild<QCheckBox*>("select")->setChecked(true);
        rules.EditedRule().backColorOn = true;
        rules.EditedRule().backColor = 0x00FF00;
        rules.OnSet();
        QCOMPARE(cache.List()->RowBackground(RowOf(cache, "192.168.1.10")), QColor(0, 255, 0));
        rules.findChild<QLineEdit*>("mac")->setText("00-11-22");
        rules.OnSet();
        QCOMPARE(m_messages, QStringList({Tr(IDS_INVALID_MAC_ADDRESS)}));
        QCOMPARE(m_table->Rules().front()->mac.size(), size_t(6));
        rules.OnDeleteAll();
    }

    // The log tab: what the table reports becomes lines and live rows while
    // Logging is on (the entries of the first refresh included); past
    // midnight the list follows into the new day's file.
    void logTabWritesAndShowsTheEventsOfItsDay() {
        AppSettings().Arp.Logging.Set(1);
        AppSettings().Arp.Save(CXmlSettings::GetInstance());  // the page loads its settings
        auto page = MakePage();
        page->show();
        page->Tabs()->setCurrentIndex(CArpPage::kLogTab);
        CArpLoggingPage& log = *page->LogPage();
        CReportModel* list = log.List()->Model();
        const CLogDay today{"2026-December", "Dec-13-26.csv"};
        QVERIFY(log.ShownDay() == today);
        QTRY_COMPARE(list->RowCount(), 2);
        QCOMPARE(list->Text(0, 0), QString("12:00:00"));
        QCOMPARE(list->Text(0, 1), QString("Added"));
        QCOMPARE(list->Text(1, 2), QString("192.168.1.10"));
        // The name when the cache knew it already, else the address.
        QVERIFY(QStringList({"192.168.1.10", "host-10.lan"}).contains(list->Text(1, 3)));
        QCOMPARE(list->Text(1, 4), QString("02-00-00-00-00-0A"));

        m_kernel->rows[0].hardware[5] = 0x99;
        page->OnRefresh();
        QTRY_COMPARE(list->RowCount(), 3);
        QCOMPARE(list->Text(2, 1), QString("Changed"));
        QCOMPARE(list->Text(2, 4), QString("02-00-00-00-00-99"));

        // Logging off (the status pane): a removal leaves no trace.
        page->LoggingPane()->click();
        QCOMPARE(AppSettings().Arp.Logging.Get(), 0);
        m_kernel->rows.pop_back();
        page->OnRefresh();
        // On again from the log's menu; the pane follows.
        log.OnEnableLogging();
        QCOMPARE(AppSettings().Arp.Logging.Get(), 1);
        QCOMPARE(page->PaneText(3), SwitchText(IDS_STATUS_LOGGING, true));

        // Midnight: the next event goes to a new file, which the list now shows.
        *m_now += 12 * 3600;
        m_kernel->rows.push_back(NeighbourRow("192.168.1.11", 2, 11));
        page->OnRefresh();
        const CLogDay tomorrow{"2026-December", "Dec-14-26.csv"};
        QTRY_VERIFY(log.ShownDay() == tomorrow);
        QTRY_COMPARE(list->RowCount(), 1);
        QCOMPARE(list->Text(0, 0), QString("00:00:00"));
        QCOMPARE(list->Text(0, 2), QString("192.168.1.11"));
        QCOMPARE(log.Tree()->topLevelItemCount(), 1);
        QCOMPARE(log.Tree()->topLevelItem(0)->childCount(), 2);

        // The day before, opened: its three lines, the removal not among them.
        QVERIFY(log.SelectNode(today.folder, today.file));
        log.OnOpen();
        QCOMPARE(list->RowCount(), 3);
        QCOMPARE(list->Text(2, 1), QString("Changed"));
        AppSettings().Arp.Logging.Set(0);
    }
    // Lines written while nobody looked are read from the file when the tab
    // shows; their rows still on their way are not added a second time.
    void aTabShownAgainHoldsEachLineOnce() {
        AppSettings().Arp.Logging.Set(1);
        AppSettings().Arp.Save(CXmlSettings::GetInstance());
        auto page = MakePage();
        CArpLoggingPage& log = *page->LogPage();
        const std::string file = LogDayPath(log.Writer().GetFolder(), log.ShownDay());
        const uint64_t before = ReadLogFile(file).size() - log.Writer().GetWrittenLines();
        // Waits for the writer without handling the rows it posts.
        auto written = [&](uint64_t count) {
            QDeadlineTimer deadline(5000);
            while (log.Writer().GetWrittenLines() < count && !deadline.hasExpired()) QThread::yieldCurrentThread();
            return log.Writer().GetWrittenLines() >= count;
        };
        QVERIFY(written(2));
        QCoreApplication::processEvents();  // rows that arrive while the tab is hidden
        m_kernel->rows.pop_back();
        page->OnRefresh();
        QVERIFY(written(3));
        page->show();
        page->Tabs()->setCurrentIndex(CArpPage::kLogTab);  // reads the day's file
        QCOMPARE(uint64_t(log.List()->Model()->RowCount()), before + 3);
        QCoreApplication::processEvents();  // the third line's row arrives
        QCOMPARE(uint64_t(log.List()->Model()->RowCount()), before + 3);
        QCOMPARE(log.List()->Model()->Text(int(before) + 2, 1), QString("Removed"));
        AppSettings().Arp.Logging.Set(0);
    }
};

QTEST_MAIN(ArpPageTest)
#include "ArpPageTest.moc"
