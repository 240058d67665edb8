#pragma once
// The rules tab of a monitor: the rules as a list (a line's check box is the
// rule's enabled switch) beside an editor with the rule's name, the tool's
// condition and action groups, the Enable box and Add, Set and Delete. A
// line whose rule the editor has changed but not yet set is marked (an
// asterisk after the name, in italics). Every change goes into the tool's
// rule set at once and the rule file is stored after it.
//
// `Rule` has `std::string name` and `bool enabled` and compares with ==.
// A tool's page derives from it, builds its groups, calls BuildRuleList and
// FillList from its constructor, and gives the hooks below: how the editor
// shows and reads the tool's fields, and the tool's rule set.
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QVBoxLayout>
#include <memory>
#include <string>
#include <vector>

#include "app/StringIds.h"
#include "app/ui/PageBase.h"
#include "app/ui/UiText.h"

template <typename Rule>
class CRuleListPage : public CPageBase {
public:
    // The rule of a list line (null past the end) and the selected line.
    Rule* RuleAt(int row) const {
        QListWidgetItem* item = m_list->item(row);
        return item ? reinterpret_cast<Rule*>(item->data(kRuleRole).template value<quintptr>()) : nullptr;
    }
    int SelectedRow() const { return m_list->currentRow(); }
    void SelectRow(int row) {
        if (row == m_list->currentRow()) {
            OnSelectionChanged();  // shows the rule again and clears the mark
            return;
        }
        m_list->setCurrentRow(row);
    }
    // Whether the line is drawn with the changed mark.
    bool IsMarkedChanged(int row) const { return m_marked && m_list->row(m_marked) == row; }
    QListWidget* List() const { return m_list; }

    // Fills the editor from a rule and keeps a copy of it.
    void ShowRule(const Rule& rule) {
        m_filling = true;
        m_shown = rule;
        m_name->setText(QString::fromStdString(rule.name));
        m_enable->setChecked(rule.enabled);
        ShowFields(rule);
        m_filling = false;
        m_baseline = EditorRule();
        UpdateMark();
    }
    // The copy the Advanced dialog edits.
    Rule& EditedRule() { return m_shown; }

    // The editor's commands.
    void OnAdd() {
        if (!CheckFields()) return;
        auto rule = std::make_unique<Rule>(EditorRule());
        if (rule->name.empty()) rule->name = DefaultRuleName(IDS_DEFAULT_RULE_NAME).toStdString();
        AppendLine(InsertRule(std::move(rule)));
        SelectRow(m_list->count() - 1);
        UpdateButtons();
        StoreRules();
    }
    void OnSet() {
        QListWidgetItem* item = m_list->currentItem();
        Rule* rule = RuleAt(SelectedRow());
        if (!item || !rule || !CheckFields()) return;
        ReplaceRule(rule, EditorRule());
        {
            const QSignalBlocker blocker(m_list);
            item->setCheckState(rule->enabled ? Qt::Checked : Qt::Unchecked);
        }
        StoreRules();
        m_marked = nullptr;
        ShowRule(*rule);
    }
    void OnDelete() {
        const int row = SelectedRow();
        Rule* rule = RuleAt(row);
        if (!rule) return;
        m_marked = nullptr;
        {
            const QSignalBlocker blocker(m_list);
            delete m_list->takeItem(row);
        }
        RemoveRule(rule);
        if (m_list->count() > 0) {
            m_list->setCurrentRow(-1);
            SelectRow(row > 0 ? row - 1 : 0);
        }
        UpdateButtons();
        StoreRules();
    }
    // Context menu: empty the editor, remove every rule, monitor on/off.
    void OnClear() {
        // A new rule's defaults, so that an Add after Clear takes nothing over
        // from the rule shown before.
        Rule empty;
        empty.enabled = true;
        const Rule baseline = m_baseline;
        ShowRule(empty);
        m_baseline = baseline;
        UpdateMark();
    }
    void OnDeleteAll() {
        m_marked = nullptr;
        {
            // The lines go first: they point at the rules.
            const QSignalBlocker blocker(m_list);
            m_list->clear();
        }
        RemoveAllRules();
        UpdateButtons();
        StoreRules();
    }
    void OnEnableMonitor() { SetMonitorEnabled(!MonitorEnabled()); }

protected:
    explicit CRuleListPage(QWidget* parent) : CPageBase(0, parent) {}

    // The actions group both monitors show: Hide and Select, the tool's own two
    // actions, Sound, Run and Message, and the Advanced button, two per row.
    struct ActionBoxes {
        QCheckBox* hide = nullptr;
        QCheckBox* select = nullptr;
        QCheckBox* first = nullptr;
        QCheckBox* second = nullptr;
        QCheckBox* sound = nullptr;
        QCheckBox* run = nullptr;
        QCheckBox* message = nullptr;
        QPushButton* advanced = nullptr;
    };
    struct ActionName {
        const char* objectName;
        uint32_t text;
    };
    QGroupBox* BuildActionGroup(QWidget* editor, ActionName first, ActionName second, ActionBoxes& boxes) {
        auto* actions = new QGroupBox(Tr(IDS_ARP_RULE_ACTIONS_GROUP), editor);
        auto* grid = new QGridLayout(actions);
        auto checkBox = [actions](ActionName action) {
            auto* box = new QCheckBox(Tr(action.text), actions);
            box->setObjectName(QString::fromLatin1(action.objectName));
            return box;
        };
        boxes.hide = checkBox({"hide", IDS_ARP_RULE_HIDE});
        boxes.select = checkBox({"select", IDS_ARP_RULE_SELECT});
        boxes.first = checkBox(first);
        boxes.second = checkBox(second);
        boxes.sound = checkBox({"sound", IDS_ARP_RULE_PLAY_SOUND});
        boxes.run = checkBox({"run", IDS_ARP_RULE_RUN_PROGRAM});
        boxes.message = checkBox({"message", IDS_ARP_RULE_SHOW_MESSAGE});
        boxes.advanced = new QPushButton(Tr(IDS_ARP_RULE_ADVANCED_BUTTON), actions);
        boxes.advanced->setObjectName(QStringLiteral("advanced"));
        grid->addWidget(boxes.hide, 0, 0);
        grid->addWidget(boxes.select, 0, 1);
        grid->addWidget(boxes.first, 1, 0);
        grid->addWidget(boxes.second, 1, 1);
        grid->addWidget(boxes.sound, 2, 0);
        grid->addWidget(boxes.run, 2, 1);
        grid->addWidget(boxes.message, 3, 0);
        grid->addWidget(boxes.advanced, 3, 1, Qt::AlignRight);
        return actions;
    }

    // The editor: the name row, the tool's groups, the Enable box and the
    // buttons, right of the list. Every field of `editor` marks the line when
    // it changes.
    void BuildRuleList(QWidget* editor, const std::vector<QWidget*>& groups) {
        m_list = new QListWidget(this);
        m_list->setObjectName(QStringLiteral("ruleList"));
        m_list->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(m_list, &QListWidget::currentRowChanged, this, [this](int) { OnSelectionChanged(); });
        connect(m_list, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) { OnLineChanged(item); });
        connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) { ShowContextMenu(m_list, at); });
        setContextMenuPolicy(Qt::CustomContextMenu);
        connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) { ShowContextMenu(this, at); });

        m_name = new QLineEdit(editor);
        m_name->setObjectName(QStringLiteral("name"));
        m_enable = new QCheckBox(Tr(IDS_ARP_RULE_ENABLE), editor);
        m_enable->setObjectName(QStringLiteral("enable"));
        m_enable->setChecked(true);
        auto button = [editor](uint32_t text, const char* name) {
            auto* pushButton = new QPushButton(Tr(text), editor);
            pushButton->setObjectName(QString::fromLatin1(name));
            return pushButton;
        };
        m_add = button(IDS_ADD_BUTTON, "add");
        m_set = button(IDS_ARP_RULE_SET_BUTTON, "set");
        m_delete = button(IDS_DELETE_BUTTON, "delete");
        connect(m_add, &QPushButton::clicked, this, [this] { OnAdd(); });
        connect(m_set, &QPushButton::clicked, this, [this] { OnSet(); });
        connect(m_delete, &QPushButton::clicked, this, [this] { OnDelete(); });
        auto* buttons = new QHBoxLayout;
        buttons->addWidget(m_enable);
        buttons->addStretch(1);
        buttons->addWidget(m_add);
        buttons->addWidget(m_set);
        buttons->addWidget(m_delete);

        auto* nameRow = new QHBoxLayout;
        auto* nameLabel = new QLabel(Tr(IDS_COL_NAME) + QLatin1Char(':'), editor);
        nameLabel->setBuddy(m_name);
        nameRow->addWidget(nameLabel);
        nameRow->addWidget(m_name, 1);

        auto* editorLayout = new QVBoxLayout(editor);
        editorLayout->addLayout(nameRow);
        for (QWidget* group : groups) editorLayout->addWidget(group);
        editorLayout->addLayout(buttons);
        editorLayout->addStretch(1);

        const auto changed = [this] {
            if (!m_filling) UpdateMark();
        };
        for (QLineEdit* field : editor->findChildren<QLineEdit*>()) connect(field, &QLineEdit::textChanged, this, changed);
        for (QComboBox* box : editor->findChildren<QComboBox*>())
            connect(box, &QComboBox::currentIndexChanged, this, changed);
        for (QCheckBox* box : editor->findChildren<QCheckBox*>()) connect(box, &QCheckBox::toggled, this, changed);

        auto* splitter = new QSplitter(Qt::Horizontal, this);
        splitter->addWidget(m_list);
        splitter->addWidget(editor);
        splitter->setStretchFactor(1, 1);
        splitter->setSizes({220, 520});
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(splitter);
    }

    // One line per rule of the set, the first one shown.
    void FillList() {
        for (Rule* rule : AllRules()) AppendLine(rule);
        if (m_list->count() > 0) SelectRow(0);
        UpdateButtons();
    }

    // Add to Rules (select true: the new line is selected and shown) and
    // Hide from a row of the tool's list.
    void AddMadeRule(std::unique_ptr<Rule> rule, bool select) {
        AppendLine(InsertRule(std::move(rule)));
        if (select) SelectRow(m_list->count() - 1);
        UpdateButtons();
        StoreRules();
    }

    // Text 203 or 204 followed by " #n", n the number of rules plus one.
    QString DefaultRuleName(uint32_t text) const { return Tr(text) + QStringLiteral(" #%1").arg(RuleCount() + 1); }

    // The rule the editor holds, without complaints: its fields over the
    // copy of the shown rule (which carries what the Advanced dialog set).
    Rule EditorRule() const {
        Rule rule = m_shown;
        rule.name = m_name->text().toStdString();
        ReadFields(rule);
        rule.enabled = m_enable->isChecked();
        return rule;
    }
    // The editor may have changed against the shown rule.
    void UpdateMark() {
        QListWidgetItem* item = m_list->currentItem();
        Rule* rule = RuleAt(SelectedRow());
        if (!item || !rule) return;
        const bool changed = !(EditorRule() == m_baseline);
        SetLineText(item, *rule, changed);
        m_marked = changed ? item : nullptr;
    }

    // The editor's tool fields.
    virtual void ShowFields(const Rule& rule) = 0;
    virtual void ReadFields(Rule& rule) const = 0;
    // Before Add and Set: false, with the message shown and the field
    // focused, when a field does not hold a valid value.
    virtual bool CheckFields() { return true; }

    // The tool's rule set.
    virtual std::vector<Rule*> AllRules() = 0;
    virtual size_t RuleCount() const = 0;
    virtual Rule* InsertRule(std::unique_ptr<Rule> rule) = 0;
    // Every change of a rule, its enabled switch included, goes through here.
    virtual void ReplaceRule(Rule* rule, const Rule& changed) = 0;
    virtual void RemoveRule(Rule* rule) = 0;
    virtual void RemoveAllRules() = 0;
    virtual void StoreRules() = 0;
    virtual bool MonitorEnabled() const = 0;
    virtual void SetMonitorEnabled(bool on) = 0;

private:
    static constexpr int kRuleRole = Qt::UserRole;

    QListWidgetItem* AppendLine(Rule* rule) {
        const QSignalBlocker blocker(m_list);
        auto* item = new QListWidgetItem(m_list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setData(kRuleRole, QVariant::fromValue(reinterpret_cast<quintptr>(rule)));
        item->setCheckState(rule->enabled ? Qt::Checked : Qt::Unchecked);
        SetLineText(item, *rule, false);
        return item;
    }

    void SetLineText(QListWidgetItem* item, const Rule& rule, bool changed) {
        const QSignalBlocker blocker(m_list);
        const QString name = QString::fromStdString(rule.name);
        item->setText(changed ? name + QStringLiteral(" *") : name);
        QFont font = item->font();
        font.setItalic(changed);
        item->setFont(font);
    }

    void OnSelectionChanged() {
        if (m_marked) {
            if (Rule* rule = RuleAt(m_list->row(m_marked))) SetLineText(m_marked, *rule, false);
            m_marked = nullptr;
        }
        if (Rule* rule = RuleAt(SelectedRow())) ShowRule(*rule);
    }

    void OnLineChanged(QListWidgetItem* item) {
        Rule* rule = RuleAt(m_list->row(item));
        if (!rule) return;
        const bool enabled = item->checkState() == Qt::Checked;
        if (rule->enabled == enabled) return;
        Rule changed = *rule;
        changed.enabled = enabled;
        ReplaceRule(rule, changed);
        // The file follows every change of a rule, this one included.
        StoreRules();
        if (item == m_list->currentItem()) {
            // The editor shows the rule's new switch, without taking back other edits.
            m_shown.enabled = m_baseline.enabled = enabled;
            m_filling = true;
            m_enable->setChecked(enabled);
            m_filling = false;
            UpdateMark();
        }
    }

    void UpdateButtons() {
        const bool any = m_list->count() > 0;
        m_set->setEnabled(any);
        m_delete->setEnabled(any);
    }

    void ShowContextMenu(QWidget* source, const QPoint& position) {
        QMenu menu(this);
        menu.addAction(Tr(IDS_CLEAR_BUTTON), this, [this] { OnClear(); });
        menu.addAction(Tr(IDS_RULE_DELETE_ALL), this, [this] { OnDeleteAll(); });
        menu.addSeparator();
        QAction* monitor = menu.addAction(Tr(IDS_RULE_ENABLE_MONITOR), this, [this] { OnEnableMonitor(); });
        monitor->setCheckable(true);
        monitor->setChecked(MonitorEnabled());
        menu.exec(source->mapToGlobal(position));
    }

    // The copy of the shown rule (the Advanced dialog edits it), and the rule
    // as the editor read it right after showing: edits are measured against it.
    Rule m_shown;
    Rule m_baseline;
    QListWidgetItem* m_marked = nullptr;
    bool m_filling = false;

    QListWidget* m_list = nullptr;
    QLineEdit* m_name = nullptr;
    QCheckBox* m_enable = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_set = nullptr;
    QPushButton* m_delete = nullptr;
};
