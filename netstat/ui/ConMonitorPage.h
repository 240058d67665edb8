#pragma once
// The rules tab of the NetStat tool: the connection rules as a list (the
// check box of a line is the rule's enabled switch) beside an editor with
// every condition and action of a rule. Each change goes into the connection
// table's rule set at once and the rule file is stored after it.
#include <QWidget>
#include <cstdint>

#include "app/ui/PageBase.h"
#include "netstat/ConRule.h"
#include "netstat/Connection.h"

class CQuillConnectTable;
class IDatabase;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

class CConMonitorPage : public CPageBase {
    Q_OBJECT
public:
    // On the process's connection table and rule file.
    explicit CConMonitorPage(QWidget* parent = nullptr);
    CConMonitorPage(CQuillConnectTable& table, IDatabase& store, QWidget* parent = nullptr);

    // Add to Rules (hide=false: added, selected and shown in the editor; the
    // caller then activates the rules tab) and Hide (hide=true: added, not
    // selected). Stores the rules.
    void AddRuleFromConnection(const CConnection& record, bool hide);

    // The editor's commands.
    void OnAdd();
    void OnSet();
    void OnDelete();
    // Context menu: empty the editor, remove every rule, monitor on/off.
    void OnClear();
    void OnDeleteAll();
    void OnEnableMonitor();
    // Opens the Advanced dialog on the editor's copy of the shown rule.
    void OnAdvanced();
    // Opens the country picker for the country box.
    void OnBrowseCountry();

    // A rule built from the editor: its fields over the copy of the shown
    // rule (which carries the Advanced dialog's values).
    CConRule ReadEditor() const;
    // Fills the editor from a rule and keeps a copy of it.
    void ShowRule(const CConRule& rule);
    // The copy the Advanced dialog edits.
    CConRule& EditedRule() { return m_shown; }

    // The rule of a list line (null past the end) and the selected line.
    CConRule* RuleAt(int row) const;
    int SelectedRow() const;
    void SelectRow(int row);
    // Whether the line is drawn with the changed mark.
    bool IsMarkedChanged(int row) const;

private:
    void BuildControls();
    void FillList();
    QListWidgetItem* AppendLine(CConRule* rule);
    void SetLineText(QListWidgetItem* item, const CConRule& rule, bool changed);
    void OnSelectionChanged();
    void OnLineChanged(QListWidgetItem* item);
    void OnEditorChanged();
    void UpdateMark();
    void UpdateButtons();
    void StoreRules();
    // Text 203 or 204 followed by " #n", n the number of rules plus one.
    QString DefaultRuleName(uint32_t text) const;
    void ShowContextMenu(const QPoint& position);

    CQuillConnectTable& m_table;
    IDatabase& m_store;
    // The copy of the shown rule (the Advanced dialog edits it), and the rule
    // as the editor read it right after showing: edits are measured against it.
    CConRule m_shown;
    CConRule m_baseline;
    QListWidgetItem* m_marked = nullptr;
    bool m_filling = false;

    QListWidget* m_list = nullptr;
    QLineEdit* m_name = nullptr;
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
    QCheckBox* m_enable = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_set = nullptr;
    QPushButton* m_delete = nullptr;
};
