#include "arp/ui/ArpMonitorPage.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include "app/DiagnosticLog.h"
#include "app/StringIds.h"
#include "app/ui/AppInfo.h"
#include "app/ui/UiText.h"
#include "arp/ArpForm.h"
#include "arp/ArpRuleActions.h"
#include "arp/ArpText.h"
#include "core/IpAddress.h"
#include "netstat/ui/ConActionsPage.h"

namespace {
constexpr int kRuleRole = Qt::UserRole;

QString FromStd(const std::string& text) { return QString::fromStdString(text); }
}  // namespace

CArpMonitorPage::CArpMonitorPage(CQuillArpTable& table, IDatabase& store, QWidget* parent)
    : CPageBase(0, parent), m_table(table), m_store(store),
      m_showMessage([this](const QString& text) { QMessageBox::critical(this, QString::fromUtf8(kAppTitle), text); }),
      m_detectMac(DefaultArpMacDetector()) {
    constexpr const char* kFunction = "CArpMonitorPage::OnInitDialog";
    Log(kFunction, "# Prepare form.");
    setObjectName(QStringLiteral("ArpMonitorPage"));
    setWindowTitle(TrPlain(IDS_ARP_TAB_RULES));
    m_shown.enabled = true;
    BuildControls();
    FillList();
    Log(kFunction, "# Done.");
}

void CArpMonitorPage::BuildControls() {
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("ruleList"));
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int) { OnSelectionChanged(); });
    connect(m_list, &QListWidget::itemChanged, this, &CArpMonitorPage::OnLineChanged);
    connect(m_list, &QWidget::customContextMenuRequested, this, &CArpMonitorPage::ShowContextMenu);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &CArpMonitorPage::ShowContextMenu);

    auto* editor = new QWidget(this);
    auto lineEdit = [editor](const char* name) {
        auto* field = new QLineEdit(editor);
        field->setObjectName(QString::fromLatin1(name));
        return field;
    };
    m_name = lineEdit("name");
    m_address = lineEdit("address");
    m_hostName = lineEdit("hostName");
    m_mac = lineEdit("mac");
    auto* detect = new QPushButton(Tr(IDS_DETECT_MAC), editor);
    detect->setObjectName(QStringLiteral("detectMac"));
    connect(detect, &QPushButton::clicked, this, &CArpMonitorPage::OnDetectMac);

    auto* conditions = new QGroupBox(Tr(IDS_ARP_RULE_CONDITIONS_GROUP), editor);
    auto* grid = new QGridLayout(conditions);
    auto addField = [grid](int row, uint32_t label, QWidget* field) {
        auto* text = new QLabel(Tr(label) + QLatin1Char(':'));
        text->setBuddy(field);
        grid->addWidget(text, row, 0);
        grid->addWidget(field, row, 1);
    };
    addField(0, IDS_COL_IP_ADDRESS, m_address);
    addField(1, IDS_COL_HOST_NAME, m_hostName);
    addField(2, IDS_COL_MAC_ADDRESS, m_mac);
    grid->addWidget(detect, 2, 2);
    grid->setColumnStretch(1, 1);

    auto* actions = new QGroupBox(Tr(IDS_ARP_RULE_ACTIONS_GROUP), editor);
    auto* actionGrid = new QGridLayout(actions);
    auto checkBox = [actions](const char* name, uint32_t text) {
        auto* box = new QCheckBox(Tr(text), actions);
        box->setObjectName(QString::fromLatin1(name));
        return box;
    };
    m_hide = checkBox("hide", IDS_ARP_RULE_HIDE);
    m_select = checkBox("select", IDS_ARP_RULE_SELECT);
    m_restore = checkBox("restore", IDS_ARP_RULE_RESTORE_MAC);
    m_makeStatic = checkBox("makeStatic", IDS_ARP_RULE_ADD_TO_CACHE);
    m_sound = checkBox("sound", IDS_ARP_RULE_PLAY_SOUND);
    m_run = checkBox("run", IDS_ARP_RULE_RUN_PROGRAM);
    m_message = checkBox("message", IDS_ARP_RULE_SHOW_MESSAGE);
    auto* advanced = new QPushButton(Tr(IDS_ARP_RULE_ADVANCED_BUTTON), actions);
    advanced->setObjectName(QStringLiteral("advanced"));
    connect(advanced, &QPushButton::clicked, this, &CArpMonitorPage::OnAdvanced);
    actionGrid->addWidget(m_hide, 0, 0);
    actionGrid->addWidget(m_select, 0, 1);
    actionGrid->addWidget(m_restore, 1, 0);
    actionGrid->addWidget(m_makeStatic, 1, 1);
    actionGrid->addWidget(m_sound, 2, 0);
    actionGrid->addWidget(m_run, 2, 1);
    actionGrid->addWidget(m_message, 3, 0);
    actionGrid->addWidget(advanced, 3, 1, Qt::AlignRight);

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
    connect(m_add, &QPushButton::clicked, this, &CArpMonitorPage::OnAdd);
    connect(m_set, &QPushButton::clicked, this, &CArpMonitorPage::OnSet);
    connect(m_delete, &QPushButton::clicked, this, &CArpMonitorPage::OnDelete);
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
    editorLayout->addWidget(conditions);
    editorLayout->addWidget(actions);
    editorLayout->addLayout(buttons);
    editorLayout->addStretch(1);

    for (QLineEdit* field : {m_name, m_address, m_hostName, m_mac})
        connect(field, &QLineEdit::textChanged, this, &CArpMonitorPage::OnEditorChanged);
    for (QCheckBox* box : {m_hide, m_select, m_restore, m_makeStatic, m_sound, m_run, m_message, m_enable})
        connect(box, &QCheckBox::toggled, this, &CArpMonitorPage::OnEditorChanged);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(m_list);
    splitter->addWidget(editor);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({220, 520});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);
}

void CArpMonitorPage::FillList() {
    for (const auto& rule : m_table.Rules()) AppendLine(rule.get());
    if (m_list->count() > 0) SelectRow(0);
    UpdateButtons();
}

QListWidgetItem* CArpMonitorPage::AppendLine(CArpRule* rule) {
    const QSignalBlocker blocker(m_list);
    auto* item = new QListWidgetItem(m_list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setData(kRuleRole, QVariant::fromValue(reinterpret_cast<quintptr>(rule)));
    item->setCheckState(rule->enabled ? Qt::Checked : Qt::Unchecked);
    SetLineText(item, *rule, false);
    return item;
}

void CArpMonitorPage::SetLineText(QListWidgetItem* item, const CArpRule& rule, bool changed) {
    const QSignalBlocker blocker(m_list);
    // The changed mark: an asterisk after the name, in italics.
    item->setText(changed ? FromStd(rule.name) + QStringLiteral(" *") : FromStd(rule.name));
    QFont font = item->font();
    font.setItalic(changed);
    item->setFont(font);
}

CArpRule* CArpMonitorPage::RuleAt(int row) const {
    QListWidgetItem* item = m_list->item(row);
    return item ? reinterpret_cast<CArpRule*>(item->data(kRuleRole).value<quintptr>()) : nullptr;
}

int CArpMonitorPage::SelectedRow() const { return m_list->currentRow(); }

void CArpMonitorPage::SelectRow(int row) {
    if (row == m_list->currentRow()) {
        OnSelectionChanged();
        return;
    }
    m_list->setCurrentRow(row);
}

bool CArpMonitorPage::IsMarkedChanged(int row) const { return m_marked && m_list->row(m_marked) == row; }

void CArpMonitorPage::OnSelectionChanged() {
    if (m_marked) {
        if (CArpRule* rule = RuleAt(m_list->row(m_marked))) SetLineText(m_marked, *rule, false);
        m_marked = nullptr;
    }
    if (CArpRule* rule = RuleAt(SelectedRow())) ShowRule(*rule);
}

void CArpMonitorPage::ShowRule(const CArpRule& rule) {
    m_filling = true;
    m_shown = rule;
    m_name->setText(FromStd(rule.name));
    m_address->setText(rule.ipOn ? FromStd(CIpAddress::FromIpv4(rule.ip).ToText()) : QString());
    m_hostName->setText(rule.hostNameOn ? FromStd(rule.hostName) : QString());
    m_mac->setText(rule.macOn ? FromStd(MacText(rule.mac.data(), uint32_t(rule.mac.size()))) : QString());
    m_hide->setChecked(rule.actions & kActionHide);
    m_select->setChecked(rule.actions & kActionSelect);
    m_restore->setChecked(rule.actions & kArpActionRestore);
    m_makeStatic->setChecked(rule.actions & kArpActionAdd);
    m_sound->setChecked(rule.actions & kActionSound);
    m_run->setChecked(rule.actions & kActionRunProgram);
    m_message->setChecked(rule.actions & kActionMessage);
    m_enable->setChecked(rule.enabled);
    m_filling = false;
    m_baseline = QuietEditor();
    UpdateMark();
}

bool CArpMonitorPage::ReadEditor(CArpRule& rule) {
    rule = QuietEditor();
    const QString address = m_address->text().trimmed();
    uint32_t ip = 0;
    if (!address.isEmpty() && !ReadArpAddress(address.toStdString(), ip)) {
        m_showMessage(Tr(IDS_INVALID_IP_ADDRESS));
        m_address->setFocus();
        return false;
    }
    std::array<uint8_t, 6> mac{};
    const QString macText = m_mac->text().trimmed();
    if (!macText.isEmpty() && !ParseMacText(macText.toStdString(), mac)) {
        m_showMessage(Tr(IDS_INVALID_MAC_ADDRESS));
        m_mac->setFocus();
        return false;
    }
    return true;
}

CArpRule CArpMonitorPage::QuietEditor() const {
    CArpRule rule = m_shown;  // command, colours, bold and message
    rule.name = m_name->text().toStdString();
    const QString address = m_address->text().trimmed();
    rule.ipOn = !address.isEmpty();
    rule.ip = 0xFFFFFFFFu;
    if (rule.ipOn && !ReadArpAddress(address.toStdString(), rule.ip)) rule.ip = 0xFFFFFFFFu;
    rule.hostName = m_hostName->text().toStdString();
    rule.hostNameOn = !rule.hostName.empty();
    std::array<uint8_t, 6> mac{};
    rule.macOn = ParseMacText(m_mac->text().trimmed().toStdString(), mac);
    rule.mac = rule.macOn ? std::vector<uint8_t>(mac.begin(), mac.end()) : std::vector<uint8_t>{};
    const std::pair<QCheckBox*, uint32_t> boxes[] = {
        {m_hide, kActionHide},         {m_select, kActionSelect}, {m_restore, kArpActionRestore},
        {m_makeStatic, kArpActionAdd}, {m_sound, kActionSound},   {m_run, kActionRunProgram},
        {m_message, kActionMessage},
    };
    rule.actions = 0;
    for (const auto& [box, bit] : boxes)
        if (box->isChecked()) rule.actions |= bit;
    rule.enabled = m_enable->isChecked();
    return rule;
}

void CArpMonitorPage::OnEditorChanged() {
    if (!m_filling) UpdateMark();
}

void CArpMonitorPage::UpdateMark() {
    QListWidgetItem* item = m_list->currentItem();
    CArpRule* rule = RuleAt(SelectedRow());
    if (!item || !rule) return;
    const bool changed = !(QuietEditor() == m_baseline);
    SetLineText(item, *rule, changed);
    m_marked = changed ? item : nullptr;
}

void CArpMonitorPage::UpdateButtons() {
    const bool any = m_list->count() > 0;
    m_set->setEnabled(any);
    m_delete->setEnabled(any);
}

void CArpMonitorPage::StoreRules() {
    m_store.StoreArpRules(m_table);
    emit rulesChanged();
}

QString CArpMonitorPage::DefaultRuleName(uint32_t text) const {
    return Tr(text) + QStringLiteral(" #%1").arg(m_table.GetRuleCount() + 1);
}

void CArpMonitorPage::OnAdd() {
    CArpRule rule;
    if (!ReadEditor(rule)) return;
    if (rule.name.empty()) rule.name = DefaultRuleName(IDS_DEFAULT_RULE_NAME).toStdString();
    CArpRule* added = m_table.AddRule(std::make_unique<CArpRule>(rule));
    AppendLine(added);
    SelectRow(m_list->count() - 1);
    UpdateButtons();
    StoreRules();
}

void CArpMonitorPage::OnSet() {
    QListWidgetItem* item = m_list->currentItem();
    CArpRule* rule = RuleAt(SelectedRow());
    CArpRule edited;
    if (!item || !rule || !ReadEditor(edited)) return;
    m_table.ChangeRule(rule, edited);
    {
        const QSignalBlocker blocker(m_list);
        item->setCheckState(rule->enabled ? Qt::Checked : Qt::Unchecked);
    }
    StoreRules();
    m_marked = nullptr;
    ShowRule(*rule);
}

void CArpMonitorPage::OnDelete() {
    const int row = SelectedRow();
    CArpRule* rule = RuleAt(row);
    if (!rule) return;
    m_marked = nullptr;
    {
        const QSignalBlocker blocker(m_list);
        delete m_list->takeItem(row);
    }
    m_table.RemoveRule(rule);
    if (m_list->count() > 0) {
        m_list->setCurrentRow(-1);
        SelectRow(row > 0 ? row - 1 : 0);
    }
    UpdateButtons();
    StoreRules();
}

void CArpMonitorPage::OnClear() {
    CArpRule empty;
    empty.enabled = true;
    const CArpRule baseline = m_baseline;
    ShowRule(empty);
    m_baseline = baseline;
    UpdateMark();
}

void CArpMonitorPage::OnDeleteAll() {
    m_marked = nullptr;
    {
        const QSignalBlocker blocker(m_list);
        m_list->clear();
    }
    m_table.ClearRules();
    UpdateButtons();
    StoreRules();
}

void CArpMonitorPage::OnEnableMonitor() { m_table.SetMonitorEnabled(!m_table.GetMonitorEnabled()); }

void CArpMonitorPage::OnLineChanged(QListWidgetItem* item) {
    CArpRule* rule = RuleAt(m_list->row(item));
    if (!rule) return;
    const bool enabled = item->checkState() == Qt::Checked;
    if (rule->enabled == enabled) return;
    CArpRule changed = *rule;
    changed.enabled = enabled;
    m_table.ChangeRule(rule, changed);
    // The file follows every change of a rule, this one included.
    StoreRules();
    if (item == m_list->currentItem()) {
        m_shown.enabled = m_baseline.enabled = enabled;
        m_filling = true;
        m_enable->setChecked(enabled);
        m_filling = false;
        UpdateMark();
    }
}

void CArpMonitorPage::AddRuleFromEntry(const CArpEntry& entry, bool hide) {
    const QString name = DefaultRuleName(hide ? IDS_DEFAULT_HIDE_RULE_NAME : IDS_DEFAULT_RULE_NAME);
    CArpRule* added = m_table.AddRule(std::make_unique<CArpRule>(MakeRuleFromEntry(entry, name.toStdString(), hide)));
    AppendLine(added);
    if (!hide) SelectRow(m_list->count() - 1);
    UpdateButtons();
    StoreRules();
}

void CArpMonitorPage::OnDetectMac() { DetectMacInto(m_address, m_mac, m_detectMac, m_showMessage); }

void CArpMonitorPage::OnAdvanced() {
    // The connection rules' dialog, on a copy holding this rule's fields.
    CConRule fields;
    fields.command = m_shown.command;
    fields.textColorOn = m_shown.textColorOn;
    fields.textColor = m_shown.textColor;
    fields.backColorOn = m_shown.backColorOn;
    fields.backColor = m_shown.backColor;
    fields.bold = m_shown.bold;
    fields.message = m_shown.message;
    CConActionsPage dialog(fields, this);
    dialog.UseCommandText(QStringLiteral("%IP_ADDR% %MAC_ADDR% %HOSTNAME%"));
    if (dialog.exec() != QDialog::Accepted) return;
    m_shown.command = fields.command;
    m_shown.textColorOn = fields.textColorOn;
    m_shown.textColor = fields.textColor;
    m_shown.backColorOn = fields.backColorOn;
    m_shown.backColor = fields.backColor;
    m_shown.bold = fields.bold;
    m_shown.message = fields.message;
    UpdateMark();
}

void CArpMonitorPage::ShowContextMenu(const QPoint& position) {
    QMenu menu(this);
    menu.addAction(Tr(IDS_CLEAR_BUTTON), this, &CArpMonitorPage::OnClear);
    menu.addAction(Tr(IDS_RULE_DELETE_ALL), this, &CArpMonitorPage::OnDeleteAll);
    menu.addSeparator();
    QAction* monitor = menu.addAction(Tr(IDS_RULE_ENABLE_MONITOR), this, &CArpMonitorPage::OnEnableMonitor);
    monitor->setCheckable(true);
    monitor->setChecked(m_table.GetMonitorEnabled());
    auto* source = qobject_cast<QWidget*>(sender());
    menu.exec((source ? source : this)->mapToGlobal(position));
}
