#pragma once
// The rules tab of the ARP tool: the ARP rules as a list beside an editor
// with the address and host name conditions, the guarded hardware address
// (with Detect MAC) and every action (CRuleListPage). Each change goes into
// the ARP table's rule set at once and the rule file is stored after it, the
// check box included.
#include <QWidget>
#include <functional>

#include "app/ui/pages/RuleListPage.h"
#include "arp/QuillArpTable.h"
#include "arp/ui/ArpCachePage.h"
#include "arp/ui/MacDetection.h"

class IDatabase;
class QCheckBox;
class QLineEdit;

class CArpMonitorPage : public CRuleListPage<CArpRule> {
    Q_OBJECT
public:
    CArpMonitorPage(CQuillArpTable& table, IDatabase& store, QWidget* parent = nullptr);

    // Add to Rules (hide false: added, selected and shown in the editor; the
    // caller then shows the rules tab) and Hide (hide true). Stores the rules.
    void AddRuleFromEntry(const CArpEntry& entry, bool hide);

    void OnDetectMac();
    void OnAdvanced();

    // The rule the editor holds: its fields over the copy of the shown rule
    // (which carries the Advanced values). False, with the message shown and
    // the field focused, when the address or the hardware address is not valid.
    bool ReadEditor(CArpRule& rule);

    void SetMessageSink(std::function<void(const QString&)> sink) { m_showMessage = std::move(sink); }
    void SetMacDetector(ArpMacDetector detector) { m_macDetection->SetDetector(std::move(detector)); }
    CMacDetection* MacDetection() const { return m_macDetection; }

signals:
    // The number of rules changed.
    void rulesChanged();

private:
    void BuildControls();
    void ShowFields(const CArpRule& rule) override;
    void ReadFields(CArpRule& rule) const override;
    bool CheckFields() override;
    std::vector<CArpRule*> AllRules() override;
    size_t RuleCount() const override { return m_table.GetRuleCount(); }
    CArpRule* InsertRule(std::unique_ptr<CArpRule> rule) override { return m_table.AddRule(std::move(rule)); }
    void ReplaceRule(CArpRule* rule, const CArpRule& changed) override { m_table.ChangeRule(rule, changed); }
    void RemoveRule(CArpRule* rule) override { m_table.RemoveRule(rule); }
    void RemoveAllRules() override { m_table.ClearRules(); }
    void StoreRules() override;
    bool MonitorEnabled() const override { return m_table.GetMonitorEnabled(); }
    void SetMonitorEnabled(bool on) override { m_table.SetMonitorEnabled(on); }

    CQuillArpTable& m_table;
    IDatabase& m_store;
    std::function<void(const QString&)> m_showMessage;
    CMacDetection* m_macDetection = nullptr;

    QLineEdit* m_address = nullptr;
    QLineEdit* m_hostName = nullptr;
    QLineEdit* m_mac = nullptr;
    QCheckBox* m_hide = nullptr;
    QCheckBox* m_select = nullptr;
    QCheckBox* m_restore = nullptr;
    QCheckBox* m_makeStatic = nullptr;
    QCheckBox* m_sound = nullptr;
    QCheckBox* m_run = nullptr;
    QCheckBox* m_message = nullptr;
};
