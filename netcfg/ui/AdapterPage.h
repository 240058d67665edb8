#pragma once
// The Adapters tab of IP Config: one adapter (a link other than loopback) at
// a time, chosen in a combo box: its properties, its IPv4 addresses with
// masks and the gateways of its default routes.
#include <memory>

#include "app/ui/PageBase.h"
#include "netcfg/QuillIfConfig.h"

class CExtReportCtrl;
class QComboBox;

class CAdapterPage : public CPageBase {
    Q_OBJECT
public:
    // Null `engine` reads the kernel's tables; tests pass one on a fake.
    explicit CAdapterPage(QWidget* parent = nullptr, std::unique_ptr<CQuillIfConfig> engine = nullptr);

    void OnRefresh() override;
    void OnSaveReport(const QString& path) override;

    QComboBox* Combo() const { return m_combo; }
    CExtReportCtrl* PropertyList() const { return m_properties; }
    CExtReportCtrl* AddressList() const { return m_addresses; }
    CExtReportCtrl* GatewayList() const { return m_gateways; }

private:
    void FillLists();
    void ClearLists();

    std::unique_ptr<CQuillIfConfig> m_engine;
    std::vector<CIfRow> m_adapters;
    QComboBox* m_combo;
    CExtReportCtrl* m_properties;
    CExtReportCtrl* m_addresses;
    CExtReportCtrl* m_gateways;
};
