#pragma once
// The Adapters tab of IP Config: one adapter (a link other than loopback) at
// a time, chosen in a combo box: its properties with the DHCP lease of the
// client that manages it, its IPv4 addresses with masks and the gateways of
// its default routes. Its buttons renew or release the lease (through that
// client, on a worker thread), switch the link off or on, and change its
// hardware address.
#include <functional>
#include <map>
#include <memory>

#include "app/ui/PageBase.h"
#include "core/QuillThread.h"
#include "netcfg/MacChange.h"
#include "netcfg/QuillIfConfig.h"
#include "platform/dhcp/DhcpLeases.h"

class CExtReportCtrl;
class QComboBox;
class QPushButton;

class CAdapterPage : public CPageBase {
    Q_OBJECT
public:
    // How long a renew waits for the client to write the lease it got.
    static constexpr int kLeaseWaitMs = 20000;

    // Null `engine` reads the kernel's tables and null `dhcp` the system's
    // DHCP clients; tests pass fakes.
    explicit CAdapterPage(QWidget* parent = nullptr, std::unique_ptr<CQuillIfConfig> engine = nullptr,
                          std::unique_ptr<platform::IDhcpClients> dhcp = nullptr);
    ~CAdapterPage() override;

    void OnRefresh() override;
    void OnSaveReport(const QString& path) override;

    // Replaces how links are switched and readdressed, which routing table
    // the routes a restart drops are put back into, and how a warning is
    // shown (tests).
    void SetLinkCommands(CLinkCommands commands) { m_commands = std::move(commands); }
    void SetRouteTable(platform::IRouteTable* table) { m_routeTable = table; }
    void SetMessageSink(std::function<void(const QString&)> sink) { m_showMessage = std::move(sink); }

    QComboBox* Combo() const { return m_combo; }
    CExtReportCtrl* PropertyList() const { return m_properties; }
    CExtReportCtrl* AddressList() const { return m_addresses; }
    CExtReportCtrl* GatewayList() const { return m_gateways; }
    QPushButton* RenewButton() const { return m_renew; }
    QPushButton* ReleaseButton() const { return m_release; }
    QPushButton* SwitchButton() const { return m_switch; }
    QPushButton* ChangeMacButton() const { return m_changeMac; }

    // The button commands.
    void OnLeaseCommand(bool renew);
    void OnSwitch();
    void OnChangeMac();

signals:
    // A lease command's worker ended (the page has refreshed).
    void leaseCommandDone();

private:
    void FillLists();
    void ClearLists();
    void UpdateButtons();
    const CIfRow* Selected() const;
    // The adapter-change error box; EPERM names the capability the change needs.
    void ShowLinkError(int error);
    void ShowLostRoutes(const std::vector<std::pair<platform::KernelRoute, int>>& lost);

    std::unique_ptr<CQuillIfConfig> m_engine;
    std::unique_ptr<platform::IDhcpClients> m_dhcp;
    CLinkCommands m_commands;
    std::vector<CIfRow> m_adapters;
    platform::DhcpLease m_lease;  // of the selected adapter
    // The client each link's lease was last given back through.
    std::map<uint32_t, platform::DhcpClientKind> m_releasedBy;
    std::shared_ptr<platform::ILeaseWatch> m_leaseWatch;  // of the renew the worker runs
    bool m_leaseCommandRunning = false;
    QComboBox* m_combo;
    CExtReportCtrl* m_properties;
    CExtReportCtrl* m_addresses;
    CExtReportCtrl* m_gateways;
    QPushButton* m_renew;
    QPushButton* m_release;
    QPushButton* m_switch;
    QPushButton* m_changeMac;
    platform::IRouteTable* m_routeTable = nullptr;  // null: the kernel's
    std::function<void(const QString&)> m_showMessage;
    CQuillThread m_worker;  // last: joined before the rest goes
};
