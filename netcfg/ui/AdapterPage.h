#pragma once
// The Adapters tab of IP Config: one adapter (a link other than loopback) at
// a time, chosen in a combo box: its properties with the DHCP lease of the
// client that manages it, its IPv4 addresses with masks and the gateways of
// its default routes. Its buttons renew or release the lease (through that
// client, on a worker thread), switch the link off or on, and change its
// hardware address.
#include <memory>
#include <thread>

#include "app/ui/PageBase.h"
#include "netcfg/MacChange.h"
#include "netcfg/QuillIfConfig.h"
#include "platform/dhcp/DhcpLeases.h"

class CExtReportCtrl;
class QComboBox;
class QPushButton;

class CAdapterPage : public CPageBase {
    Q_OBJECT
public:
    // Null `engine` reads the kernel's tables and null `dhcp` the system's
    // DHCP clients; tests pass fakes.
    explicit CAdapterPage(QWidget* parent = nullptr, std::unique_ptr<CQuillIfConfig> engine = nullptr,
                          std::unique_ptr<platform::IDhcpClients> dhcp = nullptr);
    ~CAdapterPage() override;

    void OnRefresh() override;
    void OnSaveReport(const QString& path) override;

    // Replaces how links are switched and readdressed (tests).
    void SetLinkCommands(CLinkCommands commands) { m_commands = std::move(commands); }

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
    void JoinWorker();

    std::unique_ptr<CQuillIfConfig> m_engine;
    std::unique_ptr<platform::IDhcpClients> m_dhcp;
    CLinkCommands m_commands;
    std::vector<CIfRow> m_adapters;
    platform::DhcpLease m_lease;  // of the selected adapter
    std::thread m_worker;
    bool m_leaseCommandRunning = false;
    QComboBox* m_combo;
    CExtReportCtrl* m_properties;
    CExtReportCtrl* m_addresses;
    CExtReportCtrl* m_gateways;
    QPushButton* m_renew;
    QPushButton* m_release;
    QPushButton* m_switch;
    QPushButton* m_changeMac;
};
