// The Network, Interface and Adapters tabs of IP Config offscreen on fakes:
// the DNS server names filled in from the host cache as they arrive, the
// combo boxes, the property, address and gateway lists, the choice kept over
// a refresh, an unreadable table leaving the lists empty; a picture of each
// tab goes to build/screenshots/.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QDir>
#include <QtTest>

#include "IpConfigFakes.h"
#include "RouteFakes.h"
#include "app/Language.h"
#include "app/StringIds.h"
#include "app/SettingsKeys.h"
#include "app/XmlSettings.h"
#include "app/ui/AdminRights.h"
#include "app/ui/UiText.h"
#include "controls/ExtReportCtrl.h"
#include "netcfg/IpConfigRows.h"
#include "netcfg/MacChange.h"
#include "netcfg/RouteText.h"
#include "netcfg/ui/AdapterPage.h"
#include "netcfg/ui/ChangeMacDlg.h"
#include "netcfg/ui/IfConfigPage.h"
#include "netcfg/ui/NetworkPage.h"
#include "names/HostCache.h"
#include "support/ModalBox.h"
#include "support/TempDir.h"

namespace {

// A fake table the test keeps changing after the page took it.
std::unique_ptr<CQuillIfConfig> EngineOn(FakeLinkTable*& fake, const FakeLinkTable& content) {
    // The page owns the table through the engine; `fake` keeps a raw pointer so the test can
    // change links, addresses or the error between refreshes, valid only while the page lives.
    auto table = std::make_unique<FakeLinkTable>(content);
    fake = table.get();
    return std::make_unique<CQuillIfConfig>(std::move(table));
}

// Three links: lo at index 1, eth0 at 2 with driver e1000e at 1000 Mbps, an IPv4 address with
// broadcast, an IPv6 link-local address and one gateway of each family, and eth1 at 3 with no
// address or gateway.
FakeLinkTable Machine() {
    FakeLinkTable machine;
    platform::LinkRow loopback;
    loopback.index = 1;
    loopback.name = "lo";
    loopback.hardwareType = ARPHRD_LOOPBACK;
    loopback.flags = IFF_UP | IFF_LOWER_UP;
    loopback.mtu = 65536;
    platform::LinkRow eth0 = EthernetLink(2, "eth0");
    eth0.driver = "e1000e";
    eth0.speedMbps = 1000;
    machine.links = {loopback, eth0, EthernetLink(3, "eth1")};
    machine.addresses = {Ipv4Address(1, "127.0.0.1", 8), Ipv4Address(2, "192.168.1.20", 24, "192.168.1.255"),
                         Ipv6Address(2, "fe80::2", 64)};
    machine.gateways = {Gateway(2, "192.168.1.1"), Gateway(2, "fe80::1")};
    return machine;
}

// The value of the first row whose property is that language text.
QString Value(CExtReportCtrl* list, uint32_t name) {
    // Column 1 holds the property and column 2 its value; matching on the language text follows
    // the loaded file, and an absent property gives an empty QString.
    for (int row = 0; row < list->Model()->RowCount(); ++row)
        if (list->Model()->Text(row, 1) == QString::fromStdString(GetString(name))) return list->Model()->Text(row, 2);
    return {};
}

// An invalid size: the widget's own.
void SavePicture(QWidget& page, const QString& name, QSize size = {640, 520}) {
    // LARKSPUR_SCREENSHOT_DIR picks the folder; otherwise screenshots/ under the working directory
    // is made.
    const QString folder = qEnvironmentVariable("LARKSPUR_SCREENSHOT_DIR", QDir::currentPath() + "/screenshots");
    QDir().mkpath(folder);
    // A fixed size keeps the pictures of one page alike between runs; an invalid size such as
    // QSize() lets adjustSize size a dialog from its layout.
    if (size.isValid())
        page.resize(size);
    else
        page.adjustSize();
    page.show();
    // On failure QVERIFY returns from this helper only; the calling slot goes on.
    QVERIFY(page.grab().save(folder + "/" + name + ".png"));
}

struct FixedParameters : platform::INetworkParameterSource {
    platform::NetworkParameters parameters;
    // Hands out a copy of the fixed parameters and reports success.
    int Read(platform::NetworkParameters& out) override { return out = parameters, 0; }
};

}  // namespace

class IpConfigPagesTest : public QObject {
    Q_OBJECT

    testsupport::TempDir m_dir;

private slots:
    // An empty settings document in the temporary folder and the English texts are in place before
    // any slot builds a page.
    void initTestCase() {
        m_dir.Write("Larkspur.xml", "<?xml version=\"1.0\" standalone=\"no\"?><Larkspur></Larkspur>");
        QVERIFY(CXmlSettings::GetInstance().Open(m_dir.File("Larkspur.xml")));
        QVERIFY(LoadLanguageFile(qEnvironmentVariable("LARKSPUR_SOURCE_DIR").toStdString() +
                                 "/data/Language/English.rc"));
    }

    void networkTabFillsServerNamesAsTheyReachTheHostCache() {
        auto source = std::make_unique<FixedParameters>();
        // Host name, domain, two DNS servers and routing enabled, as the checks below read them
        // back.
        source->parameters = {"workstation", "corp.example", {"192.0.2.53", "192.0.2.54"}, true};
        CQuillHostCache& cache = CQuillHostCache::GetInstance();
        cache.Add(CIpAddress::FromText("192.0.2.53"), "ns1.corp.example");
        QList<QString> requested;
        CNetworkPage page(nullptr, std::move(source), &cache,
                          [&](const CIpAddress& address) { requested << QString::fromStdString(address.ToText()); });
        QCOMPARE(Value(page.ParameterList(), IDS_COL_HOST_NAME), QStringLiteral("workstation"));
        QCOMPARE(Value(page.ParameterList(), IDS_ROW_DOMAIN_NAME), QStringLiteral("corp.example"));
        QCOMPARE(Value(page.ParameterList(), IDS_ROW_ROUTING_ENABLED), QString::fromStdString(GetString(IDS_FLAG_YES)));
        CReportModel* servers = page.ServerList()->Model();
        QCOMPARE(servers->Text(0, 2), QStringLiteral("ns1.corp.example"));
        QCOMPARE(servers->Text(1, 2), QString::fromStdString(GetString(IDS_WAITING)));
        QCOMPARE(requested, QList<QString>{QStringLiteral("192.0.2.54")});
        QVERIFY(page.IsWaitingForNames());
        SavePicture(page, QStringLiteral("ipconfig-network"));

        // Adding the second name to the cache must update the row without a refresh; QTRY keeps
        // processing events for up to five seconds.
        cache.Add(CIpAddress::FromText("192.0.2.54"), "ns2.corp.example");
        QTRY_COMPARE_WITH_TIMEOUT(servers->Text(1, 2), QStringLiteral("ns2.corp.example"), 5000);
        QVERIFY(!page.IsWaitingForNames());
    }

    void networkTabAsksTheConfiguredUrlOnAWorkerAndNothingWithout() {
        auto source = std::make_unique<FixedParameters>();
        source->parameters = {"workstation", "", {}, false};
        // The settings object is shared by all slots, so the URL is cleared first and the page
        // starts as not configured.
        CGeneralSettings& general = AppSettings().General;
        general.ExternalIpUrl.Set("");
        // Atomic because the fake GET runs on the page's worker thread.
        std::atomic<int> calls = 0;
        std::string body = "203.0.113.7\n";
        CNetworkPage page(nullptr, std::move(source), &CQuillHostCache::GetInstance(), [](const CIpAddress&) {});
        page.SetAddressQuery([&](const HttpsRequest&, HttpsAnswer& answer) {
            ++calls;
            answer.status = 200;
            answer.body = body;
            return true;
        }, 2000);
        const QString notConfigured = Tr(IDS_EXTERNAL_NOT_CONFIGURED);
        QCOMPARE(page.ExternalAddress()->text(), notConfigured);
        QSignalSpy done(&page, &CNetworkPage::externalAddressDone);
        // With no URL the click completes at once: done is emitted before click returns and the
        // GET never runs.
        page.ExternalButton()->click();
        QCOMPARE(done.count(), 1);
        QCOMPARE(page.ExternalAddress()->text(), notConfigured);
        QCOMPARE(calls.load(), 0);

        // The URL is set after the page was built; the page reads it when the button is clicked.
        general.ExternalIpUrl.Set("http://echo.test/ip");
        page.ExternalButton()->click();
        // The button stays disabled while the worker runs, until the done signal.
        QVERIFY(!page.ExternalButton()->isEnabled());
        QVERIFY(done.wait(5000));
        QCOMPARE(page.ExternalAddress()->text(), QStringLiteral("203.0.113.7"));
        QVERIFY(page.ExternalButton()->isEnabled());
        SavePicture(page, QStringLiteral("ipconfig-network-external"));

        // `body` is captured by reference, so the next GET hands out this text.
        body = "<html>203.0.113.7</html>";
        page.ExternalButton()->click();
        QVERIFY(done.wait(5000));
        QCOMPARE(page.ExternalAddress()->text(), Tr(IDS_EXTERNAL_NOT_ADDRESS));
        // One GET per click with a configured URL: two in all.
        QCOMPARE(calls.load(), 2);

        // The URL taken away in the options: the old answer goes with it.
        general.ExternalIpUrl.Set("");
        // OnOptions rereads the settings and must drop the shown answer when the URL is gone.
        page.OnOptions();
        QCOMPARE(page.ExternalAddress()->text(), notConfigured);
    }

    // The page closes while its query waits for an answer: the query is
    // cancelled and joined, and its result never reaches the page.
    void networkPageClosedDuringTheQueryCancelsIt() {
        auto source = std::make_unique<FixedParameters>();
        source->parameters = {"workstation", "", {}, false};
        AppSettings().General.ExternalIpUrl.Set("http://echo.test/ip");
        std::atomic<bool> asked{false}, sawCancel{false};
        auto page = std::make_unique<CNetworkPage>(nullptr, std::move(source), &CQuillHostCache::GetInstance(),
                                                   [](const CIpAddress&) {});
        // The fake GET spins until the request's cancel flag is set or ten seconds pass, records
        // what it saw and returns false as if no answer came.
        page->SetAddressQuery([&](const HttpsRequest& request, HttpsAnswer&) {
            asked = true;
            const QDeadlineTimer deadline(10000);
            while (!request.cancel->load() && !deadline.hasExpired()) QThread::yieldCurrentThread();
            sawCancel = request.cancel->load();
            return false;
        }, 2000);
        page->ExternalButton()->click();
        // Waits until the worker is inside the GET, so the page is destroyed mid-query.
        QTRY_VERIFY(asked);
        // Destroying the page must set the cancel flag and join the worker before reset returns,
        // which is why sawCancel is already true on the next line.
        page.reset();
        QVERIFY(sawCancel);
        QCoreApplication::processEvents();  // nothing queued may reach the page that went
        // Cleared so later slots start with no URL.
        AppSettings().General.ExternalIpUrl.Set("");
    }

    void interfaceTabShowsTheChosenLinkAndKeepsItOverARefresh() {
        FakeLinkTable* fake = nullptr;
        // The combo lists every link and starts on the first, lo.
        CIfConfigPage page(nullptr, EngineOn(fake, Machine()));
        QCOMPARE(page.Combo()->count(), 3);
        QCOMPARE(page.Combo()->currentText(), QStringLiteral("lo"));
        QCOMPARE(Value(page.List(), IDS_COL_TYPE), QString::fromStdString(GetString(IDS_ADAPTER_TYPE_LOOPBACK)));

        page.Combo()->setCurrentIndex(1);
        QCOMPARE(Value(page.List(), IDS_ROW_DESCRIPTION), QStringLiteral("eth0 (e1000e)"));
        // 1000 Mbps is shown in bits per second: 1000 × 1 000 000 = 1 000 000 000, grouped with
        // spaces.
        QCOMPARE(Value(page.List(), IDS_ROW_SPEED), QStringLiteral("1 000 000 000"));
        QCOMPARE(Value(page.List(), IDS_ROW_BROADCAST_ADDRESS), QStringLiteral("192.168.1.255"));
        SavePicture(page, QStringLiteral("ipconfig-interface"));

        // With lo erased, links[0] is eth0, so the MTU change lands on the chosen link; the
        // refresh must keep eth0 chosen by identity, since position 1 now holds eth1.
        fake->links.erase(fake->links.begin());  // lo goes away; eth0 stays chosen
        fake->links[0].mtu = 9000;
        page.OnRefresh();
        QCOMPARE(page.Combo()->count(), 2);
        QCOMPARE(page.Combo()->currentText(), QStringLiteral("eth0 (e1000e)"));
        QCOMPARE(Value(page.List(), IDS_ROW_MTU), QStringLiteral("9 000"));

        // With the error set, every read fails and the list is emptied rather than left showing
        // old rows.
        fake->error = EACCES;
        page.OnRefresh();
        QCOMPARE(page.List()->Model()->RowCount(), 0);
    }

    void adapterTabLeavesOutLoopbackAndListsAddressesAndGateways() {
        FakeLinkTable* fake = nullptr;
        // Loopback is left out of the adapter combo, so two entries remain and eth0 comes first.
        CAdapterPage page(nullptr, EngineOn(fake, Machine()), std::make_unique<FakeDhcpClients>());
        QCOMPARE(page.Combo()->count(), 2);
        QCOMPARE(page.Combo()->currentText(), QStringLiteral("eth0 (e1000e)"));
        QCOMPARE(Value(page.PropertyList(), IDS_ROW_MAC_ADDRESS), QStringLiteral("02-00-5E-10-AB-01"));
        QCOMPARE(page.AddressList()->Model()->RowCount(), 1);
        QCOMPARE(page.AddressList()->Model()->Text(0, 2), QStringLiteral("255.255.255.0"));
        QCOMPARE(page.GatewayList()->Model()->RowCount(), 2);
        // Gateways keep table order; row 1 is the IPv6 one.
        QCOMPARE(page.GatewayList()->Model()->Text(1, 1), QStringLiteral("fe80::1"));
        SavePicture(page, QStringLiteral("ipconfig-adapters"));

        page.Combo()->setCurrentIndex(1);  // eth1: no address, no gateway
        QCOMPARE(page.AddressList()->Model()->Text(0, 1), QStringLiteral("0.0.0.0"));
        QCOMPARE(page.GatewayList()->Model()->RowCount(), 0);

        // Keeps only lo, the first link.
        fake->links.resize(1);  // only loopback left: no adapters
        page.OnRefresh();
        QCOMPARE(page.Combo()->count(), 0);
        QCOMPARE(page.PropertyList()->Model()->RowCount(), 0);
    }

    void adapterButtonsFollowTheLeaseAndTheLinkState() {
        if (!HasAdminRights()) QSKIP("the adapter commands need CAP_NET_ADMIN (run under the harness)");
        FakeLinkTable* fake = nullptr;
        auto dhcp = std::make_unique<FakeDhcpClients>();
        FakeDhcpClients* clients = dhcp.get();
        platform::DhcpLease lease;
        lease.client = platform::DhcpClientKind::kNetworkd;
        lease.address = "192.168.1.20";
        lease.server = "192.168.1.1";
        lease.obtained = 1797242400;
        lease.expires = 1797249600;
        lease.canRenew = true;
        // The lease is keyed by eth0's index 2; canRelease is left default, so Release is expected
        // disabled with its tooltip.
        clients->leases[2] = lease;
        CAdapterPage page(nullptr, EngineOn(fake, Machine()), std::move(dhcp));
        std::vector<std::pair<uint32_t, bool>> switched;
        int switchError = 0;
        // Records each switch and, unless switchError is set, flips IFF_UP on the fake row so the
        // next read shows the new state; the second command, the MAC writer, is left empty here.
        page.SetLinkCommands({[&](uint32_t index, bool up) {
                                  switched.emplace_back(index, up);
                                  if (!switchError)
                                      for (auto& link : fake->links)
                                          if (link.index == index) link.flags = up ? link.flags | IFF_UP : link.flags & ~IFF_UP;
                                  return platform::PrivilegedResult{switchError, ""};
                              },
                              nullptr});

        QCOMPARE(Value(page.PropertyList(), IDS_ROW_DHCP_SERVER), QStringLiteral("192.168.1.1"));
        QCOMPARE(Value(page.PropertyList(), IDS_ROW_LEASE_EXPIRES), QString::fromStdString(LeaseTimeText(1797249600)));
        SavePicture(page, QStringLiteral("ipconfig-adapters-lease"), {640, 600});
        QVERIFY(page.RenewButton()->isEnabled());
        QVERIFY(!page.ReleaseButton()->isEnabled());
        QCOMPARE(page.ReleaseButton()->toolTip(), Tr(IDS_DHCP_NO_RELEASE_TIP));
        QSignalSpy done(&page, &CAdapterPage::leaseCommandDone);
        page.RenewButton()->click();
        // Renew runs on a worker, and the button stays disabled until leaseCommandDone.
        QVERIFY(!page.RenewButton()->isEnabled());  // until the worker is done
        QVERIFY(done.wait(5000));
        // The lease had an address, so the command is "renew" rather than "renew-new".
        QCOMPARE(clients->commands, std::vector<std::string>{"renew eth0"});
        QVERIFY(page.RenewButton()->isEnabled());

        QCOMPARE(page.SwitchButton()->text(), Tr(IDS_ADAPTER_DISABLE));
        page.SwitchButton()->click();
        QCOMPARE(page.SwitchButton()->text(), Tr(IDS_ADAPTER_ENABLE));
        page.SwitchButton()->click();
        QCOMPARE(page.SwitchButton()->text(), Tr(IDS_ADAPTER_DISABLE));
        using Calls = std::vector<std::pair<uint32_t, bool>>;
        QCOMPARE(switched, (Calls{{2, false}, {2, true}}));

        switchError = EPERM;
        // The closer is armed before the click because the error box is modal and would block it;
        // since no flag flipped, the label stays Disable.
        const auto box = testsupport::CloseNextModalBox();
        page.SwitchButton()->click();
        QVERIFY2(box->contains(QStringLiteral("CAP_NET_ADMIN")), qPrintable(*box));
        QCOMPARE(page.SwitchButton()->text(), Tr(IDS_ADAPTER_DISABLE));

        // eth1 has no lease and managing is false, so Renew is disabled with the no-client
        // tooltip.
        page.Combo()->setCurrentIndex(1);  // eth1: no DHCP client knows it
        QVERIFY(!page.RenewButton()->isEnabled());
        QCOMPARE(page.RenewButton()->toolTip(), Tr(IDS_DHCP_NO_CLIENT_TIP));
        QCOMPARE(Value(page.PropertyList(), IDS_ROW_DHCP_SERVER), Tr(IDS_NOT_AVAILABLE));
    }

    // The client's renew returns before the new lease is written: the page
    // shows the new lease once the client has written it, and after a
    // release Renew stays offered while the client manages the link.
    void renewShowsTheNewLeaseAndReleaseLeavesRenewOffered() {
        FakeLinkTable* fake = nullptr;
        auto dhcp = std::make_unique<FakeDhcpClients>();
        FakeDhcpClients* clients = dhcp.get();
        platform::DhcpLease lease;
        lease.client = platform::DhcpClientKind::kNetworkManager;
        lease.address = "192.168.1.20";
        lease.server = "192.168.1.1";
        lease.expires = 1797249600;
        lease.canRenew = lease.canRelease = true;
        clients->leases[2] = lease;
        clients->managing = true;
        // Held in a unique_ptr so the page can be destroyed while it waits at the end.
        auto page = std::make_unique<CAdapterPage>(nullptr, EngineOn(fake, Machine()), std::move(dhcp));
        QSignalSpy done(page.get(), &CAdapterPage::leaseCommandDone);

        // The armed watch goes only to the next renew; the test keeps its shared copy to release
        // it.
        const auto watch = std::make_shared<FakeLeaseWatch>();
        clients->watch = watch;
        page->RenewButton()->click();
        // Makes sure the worker blocks in Wait before the lease changes, so the page can read the
        // new expiry only after Written.
        watch->AwaitWaiting();
        clients->leases[2].expires = 1797253200;  // the client writes the renewed lease
        // Processing events proves nothing is emitted while the worker still waits.
        QCoreApplication::processEvents();
        QCOMPARE(done.count(), 0);                 // the worker waits for the written lease
        watch->Written();
        QVERIFY(done.wait(5000));
        QCOMPARE(Value(page->PropertyList(), IDS_ROW_LEASE_EXPIRES), QString::fromStdString(LeaseTimeText(1797253200)));

        page->ReleaseButton()->click();
        QVERIFY(done.wait(5000));
        // The released lease is dropped; with managing still true Renew stays offered.
        clients->leases.erase(2);  // given back: NetworkManager keeps no lease
        page->OnRefresh();
        QVERIFY(page->RenewButton()->isEnabled());
        QVERIFY(!page->ReleaseButton()->isEnabled());
        QCOMPARE(Value(page->PropertyList(), IDS_ROW_DHCP_CLIENT), QStringLiteral("NetworkManager"));
        page->RenewButton()->click();
        QVERIFY(done.wait(5000));
        // The release got no watch, since the first renew took it; the last renew had no lease,
        // hence "renew-new".
        QCOMPARE(clients->commands, (std::vector<std::string>{"renew eth0", "release eth0", "renew-new eth0"}));
        clients->managing = false;  // the client is gone: nothing to renew through
        page->OnRefresh();
        QVERIFY(!page->RenewButton()->isEnabled());

        // A page closed while it waits for a lease stops waiting at once.
        clients->leases[2] = lease;
        clients->managing = true;
        page->OnRefresh();
        // A fresh watch for one more renew, left pending on purpose.
        clients->watch = std::make_shared<FakeLeaseWatch>();
        const auto pending = clients->watch;
        page->RenewButton()->click();
        pending->AwaitWaiting();
        // Destroying the page must call Cancel through the forwarding watch, which wakes Wait with
        // ECANCELED; the flag is checked right after.
        page.reset();
        QVERIFY(pending->cancelled);
    }

    void changeMacRefusesBadTextsAndWritesTheChosenAddress() {
        if (!HasAdminRights()) QSKIP("the adapter commands need CAP_NET_ADMIN (run under the harness)");
        FakeLinkTable* fake = nullptr;
        FakeLinkTable machine = Machine();
        // eth0 gets a permanent address so the dialog's Original button is enabled for it.
        machine.links[1].permanentAddress = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
        CAdapterPage page(nullptr, EngineOn(fake, machine), std::make_unique<FakeDhcpClients>());
        // eth0's routes: its network's, one through a gateway, one the
        // kernel will refuse to take back.
        std::vector<platform::KernelRoute> routes = {Route("192.168.1.0", 24, "0.0.0.0", 0),
                                                   Route("10.9.0.0", 16, "192.168.1.1", 0),
                                                   Route("10.10.0.0", 16, "10.9.9.9", 0)};
        FakeRouteTable kernelRoutes(&routes);
        page.SetRouteTable(&kernelRoutes);
        QStringList warnings;
        page.SetMessageSink([&](const QString& text) { warnings << text; });
        std::vector<std::pair<uint32_t, bool>> switched;
        std::vector<std::vector<uint8_t>> written;
        // Mimics the kernel on a restart: down erases every route through the link and up re-adds
        // only its connected network, so the page must restore the others itself.
        page.SetLinkCommands({[&](uint32_t index, bool up) {
                                  switched.emplace_back(index, up);
                                  // As the kernel: down drops every route through the link, up
                                  // brings back only its own network's.
                                  if (!up) std::erase_if(routes, [&](const auto& route) { return route.FirstInterface() == index; });
                                  if (up) routes.push_back(Route("192.168.1.0", 24, "0.0.0.0", 0));
                                  return platform::PrivilegedResult{};
                              },
                              [&](uint32_t index, const std::vector<uint8_t>& mac) {
                                  written.push_back(mac);
                                  return platform::PrivilegedResult{};
                              }});

        QString typed;
        // Runs when the modal dialog opens: a group address is refused with the dialog left open,
        // then Random fills a new address and restart is ticked, so OK writes it and restarts the
        // link.
        testsupport::OnNextModalWindow([&](QWidget* window) {
            auto* dialog = qobject_cast<CChangeMacDlg*>(window);
            QVERIFY(dialog);
            QCOMPARE(dialog->MacEdit()->text(), QStringLiteral("02-00-5E-10-AB-01"));
            // The low bit of the first octet, set in 01, marks a group address.
            dialog->MacEdit()->setText(QStringLiteral("01-00-5E-00-00-01"));
            dialog->findChild<QPushButton*>(QStringLiteral("ok"))->click();
            QVERIFY(dialog->isVisible());  // refused, still open
            QCOMPARE(dialog->Problem()->text(), Tr(IDS_MAC_GROUP_ADDRESS));
            SavePicture(*dialog, QStringLiteral("ipconfig-change-mac-refused"), QSize());
            dialog->findChild<QPushButton*>(QStringLiteral("random"))->click();
            typed = dialog->MacEdit()->text();
            dialog->findChild<QCheckBox*>(QStringLiteral("restart"))->setChecked(true);
            QVERIFY(dialog->Note()->text().contains(Tr(IDS_MAC_NOTE_RESTART_1)));
            SavePicture(*dialog, QStringLiteral("ipconfig-change-mac"), QSize());
            dialog->findChild<QPushButton*>(QStringLiteral("ok"))->click();
        });
        page.ChangeMacButton()->click();
        QCOMPARE(written.size(), size_t(1));
        std::vector<uint8_t> expected;
        // Parses the typed text the same way so the written bytes can be compared.
        QCOMPARE(ReadMacText(typed.toStdString(), expected), MacProblem::kNone);
        QCOMPARE(written[0], expected);
        using Calls = std::vector<std::pair<uint32_t, bool>>;
        // The restart takes eth0 down and back up once.
        QCOMPARE(switched, (Calls{{2, false}, {2, true}}));
        QCOMPARE(routes.size(), size_t(2));
        QCOMPARE(Ipv4Text(routes.back().destination), std::string("10.9.0.0"));  // put back
        // A heading, a line break, the failed route and its error text.
        QCOMPARE(warnings, QStringList({Tr(IDS_MAC_ROUTES_NOT_RESTORED) + "\n10.10.0.0/16 via 10.9.9.9 (metric 0): " +
                                        CPageBase::FormatError(ENETUNREACH)}));

        // Original writes the permanent address with no restart, as the unchanged switch count
        // below shows.
        testsupport::OnNextModalWindow([](QWidget* window) {
            window->findChild<QPushButton*>(QStringLiteral("original"))->click();
        });
        page.ChangeMacButton()->click();
        QCOMPARE(written.back(), machine.links[1].permanentAddress);

        testsupport::OnNextModalWindow([](QWidget* window) {
            window->findChild<QPushButton*>(QStringLiteral("cancel"))->click();
        });
        page.ChangeMacButton()->click();
        QCOMPARE(written.size(), size_t(2));
        // Cancel writes nothing, so the count stays at two.
        QCOMPARE(switched.size(), size_t(2));  // neither Original MAC nor Cancel restarted anything

        // eth1 has no permanent address, so Original must be disabled with its tooltip, and Cancel
        // writes nothing.
        page.Combo()->setCurrentIndex(1);  // eth1 has no permanent address
        testsupport::OnNextModalWindow([](QWidget* window) {
            auto* original = window->findChild<QPushButton*>(QStringLiteral("original"));
            QVERIFY(!original->isEnabled());
            QCOMPARE(original->toolTip(), Tr(IDS_MAC_NO_PERMANENT));
            window->findChild<QPushButton*>(QStringLiteral("cancel"))->click();
        });
        page.ChangeMacButton()->click();
        QCOMPARE(written.size(), size_t(2));
    }
};

QTEST_MAIN(IpConfigPagesTest)
#include "IpConfigPagesTest.moc"
