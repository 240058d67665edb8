#include "netstat/ui/ConMonitorPage.h"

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
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/DiagnosticLog.h"
#include "app/StringIds.h"
#include "app/ui/UiText.h"
#include "core/CriticalSection.h"
#include "netstat/ConRuleActions.h"
#include "netstat/QuillConnectTable.h"
#include "netstat/RuleText.h"
#include "netstat/XmlDatabase.h"
#include "netstat/ui/ConActionsPage.h"
#include "netstat/ui/ConCountryPage.h"

namespace {
constexpr int kRuleRole = Qt::UserRole;
constexpr int kAnyState = -1;

QString FromStd(const std::string& text) { return QString::fromStdString(text); }

// Selects the item whose value is `value`, else the first one.
void SelectValue(QComboBox* box, int value) {
    const int index = box->findData(value);
    box->setCurrentIndex(index < 0 ? 0 : index);
}

// A text condition: on when the field is not empty.
void ReadText(const QLineEdit* field, bool& on, std::string& value) {
    value = field->text().toStdString();
    on = !value.empty();
}

void ReadAddress(const QLineEdit* field, bool& on, CIpAddress& value) {
    on = !field->text().isEmpty();
    value = on ? CIpAddress::FromText(field->text().toStdString()) : CIpAddress{};
}

void ReadPort(const QLineEdit* field, bool& on, uint16_t& value) {
    on = !field->text().isEmpty();
    value = on ? PortFromText(field->text().toStdString()) : 0;
}
}  // namespace

CConMonitorPage::CConMonitorPage(QWidget* parent)
    : CConMonitorPage(CQuillConnectTable::GetInstance(), CXmlDatabase::GetInstance(), parent) {}

CConMonitorPage::CConMonitorPage(CQuillConnectTable& table, IDatabase& store, QWidget* parent)
    : CPageBase(0, parent), m_table(table), m_store(store) {
    constexpr const char* kFunction = "CConMonitorPage::OnInitDialog";
    Log(kFunction, "# Prepare form.");
    setObjectName(QStringLiteral("ConMonitorPage"));
    BuildControls();
    FillList();
    Log(kFunction, "# Done.");
}

void CConMonitorPage::BuildControls() {
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("ruleList"));
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int) { OnSelectionChanged(); });
    connect(m_list, &QListWidget::itemChanged, this, &CConMonitorPage::OnLineChanged);
    connect(m_list, &QWidget::customContextMenuRequested, this, &CConMonitorPage::ShowContextMenu);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &CConMonitorPage::ShowContextMenu);

    auto* editor = new QWidget(this);
    auto lineEdit = [editor](const char* name) {
        auto* field = new QLineEdit(editor);
        field->setObjectName(QString::fromLatin1(name));
        return field;
    };
    m_name = lineEdit("name");
    m_localAddress = lineEdit("localAddress");
    m_localPort = lineEdit("localPort");
    m_remoteAddress = lineEdit("remoteAddress");
    m_remotePort = lineEdit("remotePort");
    m_hostName = lineEdit("hostName");
    m_process = lineEdit("process");
    m_process->setEnabled(m_table.PidAvailable());
    m_country = lineEdit("country");

    m_protocol = new QComboBox(editor);
    m_protocol->setObjectName(QStringLiteral("protocol"));
    m_protocol->addItem(Tr(IDS_RULE_PROTOCOL_ANY), 0);
    m_protocol->addItem(Tr(IDS_TCP), int(kProtocolTcp));
    m_protocol->addItem(Tr(IDS_UDP), int(kProtocolUdp));
    m_state = new QComboBox(editor);
    m_state->setObjectName(QStringLiteral("state"));
    m_state->addItem(Tr(IDS_RULE_STATE_ANY), kAnyState);
    for (uint32_t state = kStateClosed; state <= kStateTimeWait; ++state)
        m_state->addItem(QString::fromLatin1(CQuillConnectTable::GetStateName(state)), int(state));
    m_state->addItem(Tr(IDS_NOT_AVAILABLE), int(kStateNone));

    auto* browse = new QToolButton(editor);
    browse->setObjectName(QStringLiteral("browseCountry"));
    browse->setText(Tr(IDS_RULE_COUNTRY_BROWSE));
    connect(browse, &QToolButton::clicked, this, &CConMonitorPage::OnBrowseCountry);
    auto* countryRow = new QHBoxLayout;
    countryRow->addWidget(m_country, 1);
    countryRow->addWidget(browse);

    auto* conditions = new QGroupBox(Tr(IDS_ARP_RULE_CONDITIONS_GROUP), editor);
    auto* grid = new QGridLayout(conditions);
    auto addField = [grid](int row, int column, uint32_t label, QWidget* field) {
        auto* text = new QLabel(Tr(label) + QLatin1Char(':'));
        text->setBuddy(field);
        grid->addWidget(text, row, column * 2);
        grid->addWidget(field, row, column * 2 + 1);
    };
    addField(0, 0, IDS_COL_LOCAL_ADDRESS, m_localAddress);
    addField(0, 1, IDS_COL_LOCAL_PORT, m_localPort);
    addField(1, 0, IDS_COL_REMOTE_ADDRESS, m_remoteAddress);
    addField(1, 1, IDS_COL_REMOTE_PORT, m_remotePort);
    addField(2, 0, IDS_COL_PROTOCOL, m_protocol);
    addField(2, 1, IDS_COL_STATE, m_state);
    addField(3, 0, IDS_COL_HOST_NAME, m_hostName);
    addField(3, 1, IDS_COL_PROCESS, m_process);
    grid->addWidget(new QLabel(Tr(IDS_COL_COUNTRY) + QLatin1Char(':')), 4, 0);
    grid->addLayout(countryRow, 4, 1, 1, 3);
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(3, 1);

    auto* actions = new QGroupBox(Tr(IDS_ARP_RULE_ACTIONS_GROUP), editor);
    auto* actionGrid = new QGridLayout(actions);
    auto checkBox = [actions](const char* name, uint32_t text) {
        auto* box = new QCheckBox(Tr(text), actions);
        box->setObjectName(QString::fromLatin1(name));
        return box;
    };
    m_hide = checkBox("hide", IDS_ARP_RULE_HIDE);
    m_select = checkBox("select", IDS_ARP_RULE_SELECT);
    m_close = checkBox("close", IDS_RULE_CLOSE_CONNECTION);
    m_terminate = checkBox("terminate", IDS_RULE_TERMINATE_PROCESS);
    m_sound = checkBox("sound", IDS_ARP_RULE_PLAY_SOUND);
    m_run = checkBox("run", IDS_ARP_RULE_RUN_PROGRAM);
    m_message = checkBox("message", IDS_ARP_RULE_SHOW_MESSAGE);
    auto* advanced = new QPushButton(Tr(IDS_ARP_RULE_ADVANCED_BUTTON), actions);
    advanced->setObjectName(QStringLiteral("advanced"));
    connect(advanced, &QPushButton::clicked, this, &CConMonitorPage::OnAdvanced);
    actionGrid->addWidget(m_hide, 0, 0);
    actionGrid->addWidget(m_select, 0, 1);
    actionGrid->addWidget(m_close, 1, 0);
    actionGrid->addWidget(m_terminate, 1, 1);
    actionGrid->addWidget(m_sound, 2, 0);
    actionGrid->addWidget(m_run, 2, 1);
    actionGrid->addWidget(m_message, 3, 0);
    actionGrid->addWidget(advanced, 3, 1, Qt::AlignRight);

    m_enable = new QCheckBox(Tr(IDS_ARP_RULE_ENABLE), editor);
    m_enable->setObjectName(QStringLiteral("enable"));
    m_enable->setChecked(true);
    m_add = new QPushButton(Tr(IDS_ADD_BUTTON), editor);
    m_add->setObjectName(QStringLiteral("add"));
    m_set = new QPushButton(Tr(IDS_ARP_RULE_SET_BUTTON), editor);
    m_set->setObjectName(QStringLiteral("set"));
    m_delete = new QPushButton(Tr(IDS_DELETE_BUTTON), editor);
    m_delete->setObjectName(QStringLiteral("delete"));
    connect(m_add, &QPushButton::clicked, this, &CConMonitorPage::OnAdd);
    connect(m_set, &QPushButton::clicked, this, &CConMonitorPage::OnSet);
    connect(m_delete, &QPushButton::clicked, this, &CConMonitorPage::OnDelete);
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

    for (QLineEdit* field : {m_name, m_localAddress, m_localPort, m_remoteAddress, m_remotePort, m_hostName,
                             m_process, m_country})
        connect(field, &QLineEdit::textChanged, this, &CConMonitorPage::OnEditorChanged);
    for (QComboBox* box : {m_protocol, m_state})
        connect(box, &QComboBox::currentIndexChanged, this, &CConMonitorPage::OnEditorChanged);
    for (QCheckBox* box : {m_hide, m_select, m_close, m_terminate, m_sound, m_run, m_message, m_enable})
        connect(box, &QCheckBox::toggled, this, &CConMonitorPage::OnEditorChanged);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(m_list);
    splitter->addWidget(editor);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({220, 520});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);
}

void CConMonitorPage::FillList() {
    for (CConRule* rule = m_table.GetFirstRule(); rule; rule = m_table.GetNextRule(rule)) AppendLine(rule);
    if (m_list->count() > 0) SelectRow(0);
    UpdateButtons();
}

QListWidgetItem* CConMonitorPage::AppendLine(CConRule* rule) {
    const QSignalBlocker blocker(m_list);
    auto* item = new QListWidgetItem(m_list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setData(kRuleRole, QVariant::fromValue(reinterpret_cast<quintptr>(rule)));
    item->setCheckState(rule->enabled ? Qt::Checked : Qt::Unchecked);
    SetLineText(item, *rule, false);
    return item;
}

void CConMonitorPage::SetLineText(QListWidgetItem* item, const CConRule& rule, bool changed) {
    const QSignalBlocker blocker(m_list);
    // The changed mark: an asterisk after the name, in italics.
    item->setText(changed ? FromStd(rule.name) + QStringLiteral(" *") : FromStd(rule.name));
    QFont font = item->font();
    font.setItalic(changed);
    item->setFont(font);
}

CConRule* CConMonitorPage::RuleAt(int row) const {
    QListWidgetItem* item = m_list->item(row);
    return item ? reinterpret_cast<CConRule*>(item->data(kRuleRole).value<quintptr>()) : nullptr;
}

int CConMonitorPage::SelectedRow() const { return m_list->currentRow(); }

void CConMonitorPage::SelectRow(int row) {
    if (row == m_list->currentRow()) {
        OnSelectionChanged();  // shows the rule again and clears the mark
        return;
    }
    m_list->setCurrentRow(row);
}

bool CConMonitorPage::IsMarkedChanged(int row) const { return m_marked && m_list->row(m_marked) == row; }

void CConMonitorPage::OnSelectionChanged() {
    if (m_marked) {
        if (CConRule* rule = RuleAt(m_list->row(m_marked))) SetLineText(m_marked, *rule, false);
        m_marked = nullptr;
    }
    if (CConRule* rule = RuleAt(SelectedRow())) ShowRule(*rule);
}

void CConMonitorPage::ShowRule(const CConRule& rule) {
    m_filling = true;
    m_shown = rule;
    m_name->setText(FromStd(rule.name));
    m_localAddress->setText(rule.localAddressOn ? FromStd(CQuillConnectTable::GetAddressText(rule.localAddress)) : QString());
    m_localPort->setText(rule.localPortOn ? FromStd(PortToText(rule.localPort)) : QString());
    m_remoteAddress->setText(rule.remoteAddressOn ? FromStd(CQuillConnectTable::GetAddressText(rule.remoteAddress)) : QString());
    m_remotePort->setText(rule.remotePortOn ? FromStd(PortToText(rule.remotePort)) : QString());
    SelectValue(m_protocol, rule.protocolOn ? int(rule.protocol) : 0);
    SelectValue(m_state, rule.stateOn ? int(rule.state) : kAnyState);
    m_hostName->setText(rule.hostNameOn ? FromStd(rule.hostName) : QString());
    m_process->setText(rule.processOn ? FromStd(rule.process) : QString());
    m_country->setText(rule.countryOn ? FromStd(rule.country) : QString());
    m_hide->setChecked(rule.actions & kActionHide);
    m_select->setChecked((rule.actions & kActionSelect) && !(rule.actions & kActionHide));
    m_close->setChecked(rule.actions & kActionClose);
    m_terminate->setChecked(rule.actions & kActionTerminate);
    m_sound->setChecked(rule.actions & kActionSound);
    m_run->setChecked(rule.actions & kActionRunProgram);
    m_message->setChecked(rule.actions & kActionMessage);
    m_enable->setChecked(rule.enabled);
    m_filling = false;
    m_baseline = ReadEditor();
    UpdateMark();
}

CConRule CConMonitorPage::ReadEditor() const {
    CConRule rule = m_shown;  // command, parameters, window, colours, bold and message
    rule.name = m_name->text().toStdString();
    ReadAddress(m_localAddress, rule.localAddressOn, rule.localAddress);
    ReadPort(m_localPort, rule.localPortOn, rule.localPort);
    ReadAddress(m_remoteAddress, rule.remoteAddressOn, rule.remoteAddress);
    ReadPort(m_remotePort, rule.remotePortOn, rule.remotePort);
    rule.protocol = uint32_t(m_protocol->currentData().toInt());
    rule.protocolOn = rule.protocol != 0;
    const int state = m_state->currentData().toInt();
    rule.stateOn = state != kAnyState;
    rule.state = rule.stateOn ? uint32_t(state) : 0;
    ReadText(m_hostName, rule.hostNameOn, rule.hostName);
    ReadText(m_process, rule.processOn, rule.process);
    ReadText(m_country, rule.countryOn, rule.country);
    const std::pair<QCheckBox*, uint32_t> boxes[] = {
        {m_hide, kActionHide},       {m_select, kActionSelect}, {m_close, kActionClose},
        {m_terminate, kActionTerminate}, {m_sound, kActionSound}, {m_run, kActionRunProgram},
        {m_message, kActionMessage},
    };
    rule.actions = 0;
    for (const auto& [box, bit] : boxes)
        if (box->isChecked()) rule.actions |= bit;
    rule.enabled = m_enable->isChecked();
    return rule;
}

void CConMonitorPage::OnEditorChanged() {
    if (!m_filling) UpdateMark();
}

void CConMonitorPage::UpdateMark() {
    QListWidgetItem* item = m_list->currentItem();
    CConRule* rule = RuleAt(SelectedRow());
    if (!item || !rule) return;
    const bool changed = !(ReadEditor() == m_baseline);
    SetLineText(item, *rule, changed);
    m_marked = changed ? item : nullptr;
}

void CConMonitorPage::UpdateButtons() {
    const bool any = m_list->count() > 0;
    m_set->setEnabled(any);
    m_delete->setEnabled(any);
}

void CConMonitorPage::StoreRules() { m_store.StoreConnectRules(m_table); }

QString CConMonitorPage::DefaultRuleName(uint32_t text) const {
    return Tr(text) + QStringLiteral(" #%1").arg(m_table.GetRuleCount() + 1);
}

void CConMonitorPage::OnAdd() {
    auto rule = std::make_unique<CConRule>(ReadEditor());
    if (rule->name.empty()) rule->name = DefaultRuleName(IDS_DEFAULT_RULE_NAME).toStdString();
    CConRule* added = m_table.AddRule(std::move(rule));
    AppendLine(added);
    SelectRow(m_list->count() - 1);
    UpdateButtons();
    StoreRules();
}

void CConMonitorPage::OnSet() {
    QListWidgetItem* item = m_list->currentItem();
    CConRule* rule = RuleAt(SelectedRow());
    if (!item || !rule) return;
    const CConRule edited = ReadEditor();
    bool wasEnabled = false;
    {
        Quill::CAutoLock lock(m_table.RuleLock());
        wasEnabled = rule->enabled;
        *rule = edited;
    }
    {
        const QSignalBlocker blocker(m_list);
        item->setCheckState(rule->enabled ? Qt::Checked : Qt::Unchecked);
    }
    if (rule->enabled || wasEnabled) m_table.Reapply();
    StoreRules();
    m_marked = nullptr;
    ShowRule(*rule);
}

void CConMonitorPage::OnDelete() {
    const int row = SelectedRow();
    CConRule* rule = RuleAt(row);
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

void CConMonitorPage::OnClear() {
    // A new rule's defaults, so that an Add after Clear takes nothing over
    // from the rule shown before.
    CConRule empty;
    empty.enabled = true;
    const CConRule baseline = m_baseline;
    ShowRule(empty);
    m_baseline = baseline;
    UpdateMark();
}

void CConMonitorPage::OnDeleteAll() {
    m_table.RemoveAllRules();
    m_marked = nullptr;
    {
        const QSignalBlocker blocker(m_list);
        m_list->clear();
    }
    UpdateButtons();
    StoreRules();
}

void CConMonitorPage::OnEnableMonitor() { m_table.SetMonitorEnabled(!m_table.GetMonitorEnabled()); }

void CConMonitorPage::OnLineChanged(QListWidgetItem* item) {
    CConRule* rule = RuleAt(m_list->row(item));
    if (!rule) return;
    const bool enabled = item->checkState() == Qt::Checked;
    {
        Quill::CAutoLock lock(m_table.RuleLock());
        if (rule->enabled == enabled) return;
        rule->enabled = enabled;
    }
    m_table.Reapply();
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

void CConMonitorPage::AddRuleFromConnection(const CConnection& record, bool hide) {
    const QString name = DefaultRuleName(hide ? IDS_DEFAULT_HIDE_RULE_NAME : IDS_DEFAULT_RULE_NAME);
    CConRule* added = m_table.AddRule(MakeRuleFromConnection(record, name.toStdString(), hide));
    AppendLine(added);
    if (!hide) SelectRow(m_list->count() - 1);
    UpdateButtons();
    StoreRules();
}

void CConMonitorPage::OnAdvanced() {
    CConActionsPage dialog(m_shown, this);
    if (dialog.exec() == QDialog::Accepted) UpdateMark();
}

void CConMonitorPage::OnBrowseCountry() {
    CConCountryPage dialog(LoadedCountryTable(), m_country->text(), this);
    if (dialog.exec() == QDialog::Accepted) m_country->setText(dialog.CountryName());
}

void CConMonitorPage::ShowContextMenu(const QPoint& position) {
    QMenu menu(this);
    menu.addAction(Tr(IDS_CLEAR_BUTTON), this, &CConMonitorPage::OnClear);
    menu.addAction(Tr(IDS_RULE_DELETE_ALL), this, &CConMonitorPage::OnDeleteAll);
    menu.addSeparator();
    QAction* monitor = menu.addAction(Tr(IDS_RULE_ENABLE_MONITOR), this, &CConMonitorPage::OnEnableMonitor);
    monitor->setCheckable(true);
    monitor->setChecked(m_table.GetMonitorEnabled());
    auto* source = qobject_cast<QWidget*>(sender());
    menu.exec((source ? source : this)->mapToGlobal(position));
}
