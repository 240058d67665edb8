#pragma once
// The rules tab of the ARP tool: the ARP rules as a list (the check box of a
// line is the rule's enabled switch) beside an editor with the address and
// host name conditions, the guarded hardware address (with Detect MAC) and
// every action. Each change goes into the ARP table's rule set at once and
// the rule file is stored after it, the check box included.
#include <QWidget>
#include <functional>

#include "app/ui/PageBase.h"
#include "arp/QuillArpTable.h"
#include "arp/ui/ArpCachePage.h"

class IDatabase;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

class CArpMonitorPage : public CPageBase {
    Q_OBJECT
public:
    CArpMonitorPage(CQuillArpTable& table, IDatabase& store, QWidget* parent = nullptr);

    // Add to Rules (hide false: added, selected and shown in the editor; the
    // caller then shows the rules tab) and Hide (hide true). Stores the rules.
    void AddRuleFromEntry(const CArpEntry& entry, bool hide);

    // The editor's commands.
    void OnAdd();
    void OnSet();
    void OnDelete();
    void OnDetectMac();
    void OnAdvanced();
    // Context menu: empty the editor, remove every rule, monitor on/off.
    void OnClear();
    void OnDeleteAll();
    void OnEnableMonitor();

    // The rule the editor holds: its fields over the copy of the shown rule
    // (which carries the Advanced values). False, with the message shown and
    // the field focused, when the address or the hardware address is not valid.
    bool ReadEditor(CArpRule& rule);
    void ShowRule(const CArpRule& rule);
    CArpRule& EditedRule() { return m_shown; }

    CArpRule* RuleAt(int row) const;
    int SelectedRow() const;
    void SelectRow(int row);
    bool IsMarkedChanged(int row) const;
    QListWidget* List() const { return m_list; }

    void SetMessageSink(std::function<void(const QString&)> sink) { m_showMessage = std::move(sink); }
    void SetMacDetector(ArpMacDetector detector) { m_detectMac = std::move(detector); }

signals:
    // The number of rules changed.
    void rulesChanged();

private:
    void BuildControls();
    void FillList();
    QListWidgetItem* AppendLine(CArpRule* rule);
    void SetLineText(QListWidgetItem* item, const CArpRule& rule, bool changed);
    void OnSelectionChanged();
    void OnLineChanged(QListWidgetItem* item);
    void OnEditorChanged();
    void UpdateMark();
    void UpdateButtons();
    void StoreRules();
    QString DefaultRuleName(uint32_t text) const;
    void ShowContextMenu(const QPoint& position);
    // The editor read without complaints (for the changed mark).
    CArpRule QuietEditor() const;

    CQuillArpTable& m_table;
    IDatabase& m_store;
    CArpRule m_shown;
    CArpRule m_baseline;
    QListWidgetItem* m_marked = nullptr;
    bool m_filling = false;
    std::function<void(const QString&)> m_showMessage;
    ArpMacDetector m_detectMac;

    QListWidget* m_list = nullptr;
    QLineEdit* m_name = nullptr;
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
    QCheckBox* m_enable = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_set = nullptr;
    QPushButton* m_delete = nullptr;
};
