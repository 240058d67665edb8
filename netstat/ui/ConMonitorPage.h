#pragma once
// The rules tab of the NetStat tool: the connection rules as a list beside an
// editor with every condition and action of a rule (CRuleListPage). Each
// change goes into the connection table's rule set at once and the rule file
// is stored after it.
#include <QWidget>
#include <cstdint>

#include "app/ui/pages/RuleListPage.h"
#include "monitor/ConRule.h"
#include "netstat/Connection.h"

class CQuillConnectTable;
class IDatabase;
class QCheckBox;
class QComboBox;
class QLineEdit;

class CConMonitorPage : public CRuleListPage<CConRule> {
    Q_OBJECT
public:
    // On the process's connection table and rule file.
    explicit CConMonitorPage(QWidget* parent = nullptr);
    CConMonitorPage(CQuillConnectTable& table, IDatabase& store, QWidget* parent = nullptr);

    // Add to Rules (hide=false: added, selected and shown in the editor; the
    // caller then activates the rules tab) and Hide (hide=true: added, not
    // selected). Stores the rules.
    void AddRuleFromConnection(const CConnection& record, bool hide);

    // Opens the Advanced dialog on the editor's copy of the shown rule.
    void OnAdvanced();
    // Opens the country picker for the country box.
    void OnBrowseCountry();

    // A rule built from the editor: its fields over the copy of the shown
    // rule (which carries the Advanced dialog's values).
    CConRule ReadEditor() const { return EditorRule(); }

private:
    void BuildControls();
    void ShowFields(const CConRule& rule) override;
    void ReadFields(CConRule& rule) const override;
    std::vector<CConRule*> AllRules() override;
    size_t RuleCount() const override;
    CConRule* InsertRule(std::unique_ptr<CConRule> rule) override;
    void ReplaceRule(CConRule* rule, const CConRule& changed) override;
    void RemoveRule(CConRule* rule) override;
    void RemoveAllRules() override;
    void StoreRules() override;
    bool MonitorEnabled() const override;
    void SetMonitorEnabled(bool on) override;

    CQuillConnectTable& m_table;
    IDatabase& m_store;

    QLineEdit* m_localAddress = nullptr;
    QLineEdit* m_localPort = nullptr;
    QLineEdit* m_remoteAddress = nullptr;
    QLineEdit* m_remotePort = nullptr;
    QComboBox* m_protocol = nullptr;
    QComboBox* m_state = nullptr;
    QLineEdit* m_hostName = nullptr;
    QLineEdit* m_process = nullptr;
    QLineEdit* m_country = nullptr;
    QCheckBox* m_hide = nullptr;
    QCheckBox* m_select = nullptr;
    QCheckBox* m_close = nullptr;
    QCheckBox* m_terminate = nullptr;
    QCheckBox* m_sound = nullptr;
    QCheckBox* m_run = nullptr;
    QCheckBox* m_message = nullptr;
};
