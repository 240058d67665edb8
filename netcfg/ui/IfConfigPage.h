#pragma once
// The Interface tab of IP Config: one link of the interface table at a time,
// chosen in a combo box, with its addresses, type, MTU, speed, state and
// counters. Refreshing keeps the chosen link while it exists.
#include <memory>

#include "app/ui/PageBase.h"
#include "netcfg/QuillIfConfig.h"

class CExtReportCtrl;
class QComboBox;

class CIfConfigPage : public CPageBase {
    Q_OBJECT
public:
    // Null `engine` reads the kernel's tables; tests pass one on a fake.
    explicit CIfConfigPage(QWidget* parent = nullptr, std::unique_ptr<CQuillIfConfig> engine = nullptr);

    void OnRefresh() override;
    void OnSaveReport(const QString& path) override;

    QComboBox* Combo() const { return m_combo; }
    CExtReportCtrl* List() const { return m_list; }

private:
    void FillList();

    std::unique_ptr<CQuillIfConfig> m_engine;
    QComboBox* m_combo;
    CExtReportCtrl* m_list;
};
