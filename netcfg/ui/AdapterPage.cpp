/*
 * Shows one network adapter at a time: a combo box of links, a numbered list of the chosen link's
 * properties, one of its addresses and masks, and one of its gateways. Buttons renew or release a
 * DHCP lease, switch the link up or down, and change its MAC address. OnRefresh reloads the engine
 * into m_adapters and the combo, keeping the chosen link by index; FillLists reads that link's
 * lease and fills the lists; UpdateButtons derives every button's state from the selection,
 * m_lease and m_leaseCommandRunning. Lease commands run on m_worker and post their result back,
 * and m_releasedBy remembers which client released each link.
 */
#include "netcfg/ui/AdapterPage.h"

#include <algorithm>
#include <cerrno>

#include <QComboBox>
#include <QMessageBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/DiagnosticLog.h"
#include "app/ReportWriter.h"
#include "app/StringIds.h"
#include "app/XmlSettings.h"
#include "app/ui/AdminRights.h"
#include "app/ui/AppInfo.h"
#include "app/ui/UiText.h"
#include "controls/ExtReportCtrl.h"
#include "controls/ReportListSource.h"
#include "controls/UiPost.h"
#include "netcfg/IpConfigRows.h"
#include "netcfg/RouteReport.h"
#include "netcfg/ui/ChangeMacDlg.h"
#include "netcfg/ui/PropertyList.h"
#include "nicswitch/NetworkManager.h"

// A null engine or DHCP client set falls back to the default one, so a caller can pass its own for
// the page to use.
CAdapterPage::CAdapterPage(QWidget* parent, std::unique_ptr<CQuillIfConfig> engine,
                           std::unique_ptr<platform::IDhcpClients> dhcp)
    : CPageBase(0, parent), m_engine(engine ? std::move(engine) : std::make_unique<CQuillIfConfig>()),
      m_dhcp(dhcp ? std::move(dhcp) : platform::CreateDhcpClients()), m_commands(PrivilegedLinkCommands()),
      m_combo(new QComboBox(this)), m_renew(new QPushButton(Tr(IDS_ADAPTER_RENEW), this)),
      m_release(new QPushButton(Tr(IDS_ADAPTER_RELEASE), this)), m_switch(new QPushButton(Tr(IDS_ADAPTER_DISABLE), this)),
      m_changeMac(new QPushButton(Tr(IDS_ADAPTER_CHANGE_MAC), this)),
      m_showMessage([this](const QString& text) { QMessageBox::warning(this, QString::fromUtf8(kAppTitle), text); }) {
    setObjectName(QStringLiteral("adapterPage"));
    SetToolEnableBit(kToolAdapters);
    m_combo->setObjectName(QStringLiteral("adapters"));
    m_properties = MakeNumberedList(this, QStringLiteral("adapterProperties"),
                                    {{TrPlain(IDS_COL_NUMBER), 30}, {TrPlain(IDS_COL_PROPERTY), 200}, {TrPlain(IDS_COL_VALUE), 320}},
                                    "Adp Columns width", "Adp order");
    m_addresses = MakeNumberedList(this, QStringLiteral("adapterAddresses"),
                                   {{TrPlain(IDS_COL_NUMBER), 30}, {TrPlain(IDS_COL_IP_ADDRESS), 140}, {TrPlain(IDS_COL_MASK), 140}},
                                   "Adp IP Columns width", "Adp IP Columns order");
    m_gateways = MakeNumberedList(this, QStringLiteral("adapterGateways"),
                                  {{TrPlain(IDS_COL_NUMBER), 30}, {TrPlain(IDS_COL_IP_ADDRESS), 240}},
                                  "Adp Gate Columns width", "Adp Gate Columns order");
    for (CExtReportCtrl* list : {m_properties, m_addresses, m_gateways}) AddList(list);

    m_renew->setObjectName(QStringLiteral("renew"));
    m_release->setObjectName(QStringLiteral("release"));
    m_switch->setObjectName(QStringLiteral("switchState"));
    m_changeMac->setObjectName(QStringLiteral("changeMac"));
    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {m_renew, m_release, m_switch, m_changeMac}) buttons->addWidget(button);
    buttons->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_combo);
    layout->addLayout(buttons);
    // The stretch factors 2, 1 and 1 give the properties list half of the spare height and each of
    // the other two lists a quarter.
    layout->addWidget(m_properties, 2);
    layout->addWidget(new QLabel(TrPlain(IDS_ADAPTER_ADDRESS_LIST), this));
    layout->addWidget(m_addresses, 1);
    layout->addWidget(new QLabel(TrPlain(IDS_ADAPTER_GATEWAY), this));
    layout->addWidget(m_gateways, 1);
    connect(m_combo, &QComboBox::currentIndexChanged, this, [this] { FillLists(); });
    connect(m_renew, &QPushButton::clicked, this, [this] { OnLeaseCommand(true); });
    connect(m_release, &QPushButton::clicked, this, [this] { OnLeaseCommand(false); });
    connect(m_switch, &QPushButton::clicked, this, &CAdapterPage::OnSwitch);
    connect(m_changeMac, &QPushButton::clicked, this, &CAdapterPage::OnChangeMac);
    UpdateButtons();
    RequestRefresh();
}

// A worker waiting for a lease file stops waiting at once.
CAdapterPage::~CAdapterPage() { m_worker.StopAndJoin(); }

const CIfRow* CAdapterPage::Selected() const {
    const int position = m_combo->currentIndex();
    // The pointer points into m_adapters and is null for an empty combo (index -1). OnRefresh
    // replaces the vector, so callers must not keep the pointer across a refresh.
    return position >= 0 && position < int(m_adapters.size()) ? &m_adapters[size_t(position)] : nullptr;
}

void CAdapterPage::UpdateButtons() {
    const CIfRow* row = Selected();
    // A row counts as leased when a DHCP client is known for it. Renew and Release also need that
    // client's ability and no command already running.
    const bool leased = row && m_lease.client != platform::DhcpClientKind::kNone;
    const QString noClient = Tr(IDS_DHCP_NO_CLIENT_TIP);
    m_renew->setEnabled(!m_leaseCommandRunning && leased && m_lease.canRenew);
    m_renew->setToolTip(m_lease.canRenew || !row ? QString() : noClient);
    m_release->setEnabled(!m_leaseCommandRunning && leased && m_lease.canRelease);
    // Release's tip is empty when it can release or nothing is chosen, the no-release tip when a
    // client is present but cannot release, and otherwise the no-client tip.
    m_release->setToolTip(m_lease.canRelease || !row ? QString() : leased ? Tr(IDS_DHCP_NO_RELEASE_TIP) : noClient);
    m_switch->setEnabled(row != nullptr);
    m_switch->setText(Tr(row && OperationalStatus(row->link) == kOperNonOperational ? IDS_ADAPTER_ENABLE
                                                                                     : IDS_ADAPTER_DISABLE));
    m_changeMac->setEnabled(row && row->link.hardwareAddress.size() == 6);
}

void CAdapterPage::ShowLinkError(int error) {
    QString text = Tr(IDS_ADAPTER_CHANGE_FAILED);
    // For EPERM, the hint about the network administration right goes before the system error
    // text.
    if (error == EPERM) text += Tr(IDS_LINK_NEEDS_NET_ADMIN) + QLatin1Char(' ');
    ShowSystemError(text, static_cast<uint32_t>(error));
}

void CAdapterPage::OnSwitch() {
    const CIfRow* row = Selected();
    if (!row || !EnsureAdminRights(this, platform::PrivilegedClass::kChangeLinks)) return;
    CIfRow current;
    // The engine is read again and the link looked up by index, so the switch acts on the link's
    // current state rather than the row from the last refresh. When the read fails or the link is
    // gone, an error shows and the page refreshes.
    if (m_engine->Refresh() != 0 || !m_engine->Find(row->link.index, current)) {
        QMessageBox::critical(this, QString::fromUtf8(kAppTitle), Tr(IDS_ADAPTER_CHANGE_FAILED) + Tr(IDS_ADAPTER_NO_INTERFACE));
        OnRefresh();
        return;
    }
    // The administrative state is what the button switches: a link that is
    // up without a carrier goes down, as the user asked.
    const bool up = platform::StateOf(current.link) == platform::LinkState::kAdminDown;
    Log("CAdapterPage::OnSwitch", "  link %u %s", current.link.index, up ? "up" : "down");
    if (const platform::PrivilegedResult result = m_commands.setState(current.link.index, up); !result.Ok())
        ShowLinkError(result.error);
    // The page refreshes whether or not the change worked, so it shows the link's real state.
    OnRefresh();
}

void CAdapterPage::OnChangeMac() {
    const CIfRow* selected = Selected();
    if (!selected || !EnsureAdminRights(this, platform::PrivilegedClass::kChangeLinks)) return;
    const CIfRow row = *selected;  // a refresh while the dialog is open may replace the list
    CChangeMacDlg dialog(this, row.link.hardwareAddress, !row.link.permanentAddress.empty());
    if (dialog.exec() != QDialog::Accepted) return;
    CMacChangeRequest request;
    request.interfaceIndex = row.link.index;
    request.interfaceName = row.link.name;
    // Reset puts back the permanent address; otherwise the address entered in the dialog is used.
    request.address = dialog.Reset() ? row.link.permanentAddress : dialog.Mac();
    request.restart = dialog.Restart();
    CNetworkManager& manager = CNetworkManager::GetInstance();
    // The restart switches the link the address went to, by its index: a
    // name could meanwhile belong to another link.
    manager.SetLinkSwitch([setState = m_commands.setState, index = row.link.index, name = row.link.name](
                              const std::string& adapterName, bool up) {
        // Any other adapter name gets ENODEV, so the manager can only switch the captured link.
        // setState is captured as a copy rather than reached through the page.
        return adapterName == name ? setState(index, up).error : ENODEV;
    });
    Log("CAdapterPage::OnChangeMac", "  link %u, restart %d", row.link.index, int(request.restart));
    // Routes the restart drops are put back, which takes the right to edit
    // routes as well, asked for only when the link has routes the kernel
    // does not bring back itself (those of its own addresses); without the
    // right they are listed as lost.
    const std::unique_ptr<platform::IRouteTable> table = m_routeTable ? nullptr : platform::CreateRouteTable();
    CLinkRouteKeeper routes(m_routeTable ? *m_routeTable : *table);
    // A zero result from Take means the link's routes were read. Only then, and only if one of
    // them is not RTPROT_KERNEL, is the route right asked for, and a refusal does not stop the
    // change.
    if (routes.Take(row.link.index) == 0 &&
        std::any_of(routes.Kept().begin(), routes.Kept().end(),
                    [](const platform::KernelRoute& route) { return route.protocol != RTPROT_KERNEL; }))
        EnsureAdminRights(this, platform::PrivilegedClass::kEditRoutes);
    const CMacChangeResult result = ChangeMac(request, m_commands.setAddress, manager.GetNetworkAdapter(), &routes);
    if (!result.Ok()) ShowLinkError(result.error);
    // Both messages can appear: the change's error first, then the routes that were not put back.
    if (!result.lostRoutes.empty()) ShowLostRoutes(result.lostRoutes);
    OnRefresh();
}

void CAdapterPage::ShowLostRoutes(const std::vector<std::pair<platform::KernelRoute, int>>& lost) {
    // A new address-name map is read for the descriptions. Each lost route is logged and added to
    // one message as a line "description: error text".
    CQuillIpMap names;
    names.Refresh();
    QString text = Tr(IDS_MAC_ROUTES_NOT_RESTORED);
    for (const auto& [route, error] : lost) {
        const std::string description = RouteDescription(CRouteRow::FromKernel(route, names));
        Log("CAdapterPage::OnChangeMac", "  route %s not put back: error %d", description.c_str(), error);
        text += QLatin1Char('\n') + QString::fromStdString(description) + QStringLiteral(": ") +
                FormatError(static_cast<uint32_t>(error));
    }
    m_showMessage(text);
}

void CAdapterPage::OnLeaseCommand(bool renew) {
    const CIfRow* row = Selected();
    // A second press while a command runs is ignored. Setting the flag before UpdateButtons
    // disables Renew and Release at once.
    if (!row || m_leaseCommandRunning) return;
    m_leaseCommandRunning = true;
    UpdateButtons();
    // The client's renew command returns before the new lease is written:
    // the page waits for the file, watched from before the command so that
    // a quick client is not missed, and refreshes when it is there.
    m_leaseWatch = renew ? std::shared_ptr<platform::ILeaseWatch>(m_dhcp->WatchLease(m_lease.client, row->link.index, row->link.name))
                         : nullptr;
    // The worker has its own copies: the page may refresh meanwhile. The
    // last command has ended (m_leaseCommandRunning): Start only joins it.
    m_worker.Start([renew, lease = m_lease, index = row->link.index, name = row->link.name, dhcp = m_dhcp.get(),
                    watch = m_leaseWatch, post = MakeUiPoster(this), this](std::stop_token stop) {
        // A stop request cancels the watch so that a Wait in progress returns early, and
        // StopAndJoin need not sit out kLeaseWaitMs.
        std::stop_callback onStop(stop, [&watch] {
            if (watch) watch->Cancel();
        });
        std::string output;
        int error = 0;
        try {
            // Any exception from the client becomes EIO, so the posted result still reports a
            // failure and clears the running flag.
            error = renew ? dhcp->Renew(lease, name, output) : dhcp->Release(lease, name, output);
        } catch (const std::exception&) {
            error = EIO;
        }
        // The wait runs only after a successful command that has a watch (a renew) and no stop
        // request, and it is bounded by kLeaseWaitMs.
        if (!error && watch && !stop.stop_requested()) watch->Wait(kLeaseWaitMs);
        // Only the posted lambda touches the page's members; the worker itself uses just its own
        // copies.
        post([this, renew, error, output, index, client = lease.client] {
            m_leaseCommandRunning = false;
            if (error) {
                Log("CAdapterPage::OnLeaseCommand", "  failed: %d %s", error, output.c_str());
                ShowSystemError(Tr(IDS_DHCP_COMMAND_FAILED), static_cast<uint32_t>(error));
            } else if (renew) {
                // A successful renew forgets an earlier release, so that client is no longer
                // passed to CurrentLease for this link.
                m_releasedBy.erase(index);
            } else {
                // The client may go on managing the link without a lease: Renew stays offered.
                m_releasedBy[index] = client;
            }
            OnRefresh();
            emit leaseCommandDone();
        });
    });
}

void CAdapterPage::ClearLists() {
    for (CExtReportCtrl* list : {m_properties, m_addresses, m_gateways}) list->Model()->Clear();
}

void CAdapterPage::OnRefresh() {
    ClearLists();
    Log("CAdapterPage::OnRefresh", "  update adapters info");
    if (uint32_t error = m_engine->Refresh()) {
        Log("CAdapterPage::OnRefresh", "  exception: %u", error);
        // With m_adapters empty, Selected() is null, so UpdateButtons disables every action; the
        // lists were already cleared above.
        m_adapters.clear();
        UpdateButtons();
        return;
    }
    m_adapters = AdapterRows(m_engine->GetRows());
    Log("CAdapterPage::OnRefresh", "  fill combo");
    // The chosen link's index, stored as item data, lets the same link stay selected after the
    // combo is rebuilt.
    const QVariant chosen = m_combo->currentData();
    {
        // Signals are blocked so that clearing and refilling the combo does not call FillLists for
        // each change; FillLists runs once below.
        const QSignalBlocker blocker(m_combo);
        m_combo->clear();
        for (const CIfRow& row : m_adapters)
            m_combo->addItem(QString::fromStdString(InterfaceDescription(row.link)), row.link.index);
        const int position = chosen.isValid() ? m_combo->findData(chosen) : -1;
        // If the chosen link is gone, the selection falls back to the first entry, or to -1 when
        // there are no entries.
        m_combo->setCurrentIndex(position >= 0 ? position : (m_combo->count() ? 0 : -1));
    }
    FillLists();
    UpdateButtons();
    Log("CAdapterPage::OnRefresh", "  done.");
}

void CAdapterPage::FillLists() {
    const CIfRow* selected = Selected();
    // m_lease is reset first so that, with nothing selected, UpdateButtons sees no client.
    m_lease = {};
    if (!selected) {
        ClearLists();
        UpdateButtons();
        return;
    }
    const CIfRow& row = *selected;
    const auto released = m_releasedBy.find(row.link.index);
    m_lease = CurrentLease(*m_dhcp, row,
                           released == m_releasedBy.end() ? platform::DhcpClientKind::kNone : released->second);
    FillPropertyList(m_properties, AdapterProperties(row, m_lease, platform::ReadSambaConfig()));
    std::vector<QStringList> addresses, gateways;
    for (const auto& [address, mask] : AdapterAddresses(row))
        addresses.push_back({QString::fromStdString(address), QString::fromStdString(mask)});
    for (const std::string& gateway : AdapterGateways(row)) gateways.push_back({QString::fromStdString(gateway)});
    FillNumberedList(m_addresses, addresses);
    FillNumberedList(m_gateways, gateways);
    UpdateButtons();
}

void CAdapterPage::OnSaveReport(const QString& path) {
    // The path alone decides between HTML and text output. The heading is the adapter chosen in
    // the combo, and the three lists follow in page order, the later two each after two breaks and
    // a heading.
    const bool html = CReportWriter::IsHtmlPath(path.toStdString());
    CReportWriter writer;
    writer.SetTitle(GetString(IDS_REPORT_ADAPTERS));
    writer.SetHeading(m_combo->currentText().toStdString());
    writer.AddList(CReportListSource(*m_properties), html);
    writer.AddBreak(html);
    writer.AddBreak(html);
    writer.AddHeading(GetString(IDS_ADAPTER_ADDRESS_LIST), html);
    writer.AddList(CReportListSource(*m_addresses), html);
    writer.AddBreak(html);
    writer.AddBreak(html);
    writer.AddHeading(GetString(IDS_ADAPTER_GATEWAY), html);
    writer.AddList(CReportListSource(*m_gateways), html);
    writer.Finish(html);
    WriteReportFile(writer, path);
}
