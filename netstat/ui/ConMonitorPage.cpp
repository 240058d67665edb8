/*
 * Builds the connection-rule editor and ties it to a connection table and a rule store.
 * BuildControls creates the condition fields, the protocol and state choices and the action
 * checkboxes, then hands them to the rule-list base class. That base class calls ShowFields to
 * load a rule into the widgets and ReadFields to write them back. The rules themselves live in the
 * table: AllRules, InsertRule, ReplaceRule and the remove methods forward to it, and StoreRules
 * writes the table's rules to the store. A field left empty means its condition is off, both when
 * a rule is shown and when it is read.
 */
#include "netstat/ui/ConMonitorPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/DiagnosticLog.h"
#include "app/StringIds.h"
#include "app/ui/UiText.h"
#include "core/CriticalSection.h"
#include "netstat/ConRuleActions.h"
#include "netstat/QuillConnectTable.h"
#include "monitor/RuleText.h"
#include "monitor/XmlDatabase.h"
#include "monitor/ui/ConActionsPage.h"
#include "netstat/ui/ConCountryPage.h"

namespace {
constexpr int kRuleRole = Qt::UserRole;
// Data value of the state box's "any" item; ReadFields turns it into stateOn false and a state of
// 0.
constexpr int kAnyState = -1;

QString FromStd(const std::string& text) { return QString::fromStdString(text); }

// Selects the item whose value is `value`, else the first one.
void SelectValue(QComboBox* box, int value) {
    // findData gives -1 when no item carries the value, and index 0 is the "any" item in both
    // boxes. So a rule whose state is not among the listed ones shows as "any".
    const int index = box->findData(value);
    box->setCurrentIndex(index < 0 ? 0 : index);
}

// A text condition: on when the field is not empty.
void ReadText(const QLineEdit* field, bool& on, std::string& value) {
    // Only a field with no characters at all turns the condition off; a field holding just blanks
    // still counts as on.
    value = field->text().toStdString();
    on = !value.empty();
}

void ReadAddress(const QLineEdit* field, bool& on, CIpAddress& value) {
    on = !field->text().isEmpty();
    // An empty field also resets the address to a default CIpAddress, so no earlier address stays
    // in a rule whose condition is off.
    value = on ? CIpAddress::FromText(field->text().toStdString()) : CIpAddress{};
}

void ReadPort(const QLineEdit* field, bool& on, uint16_t& value) {
    on = !field->text().isEmpty();
    // As for addresses: an empty field switches the port condition off and stores port 0.
    value = on ? PortFromText(field->text().toStdString()) : 0;
}
}  // namespace

// Works on the process-wide connection table and XML rule database.
CConMonitorPage::CConMonitorPage(QWidget* parent)
    : CConMonitorPage(CQuillConnectTable::GetInstance(), CXmlDatabase::GetInstance(), parent) {}

CConMonitorPage::CConMonitorPage(CQuillConnectTable& table, IDatabase& store, QWidget* parent)
    : CRuleListPage(parent), m_table(table), m_store(store) {
    constexpr const char* kFunction = "CConMonitorPage::OnInitDialog";
    Log(kFunction, "# Prepare form.");
    setObjectName(QStringLiteral("ConMonitorPage"));
    // The editor widgets are created before FillList, so they exist by the time the base class
    // fills the rule list.
    BuildControls();
    FillList();
    Log(kFunction, "# Done.");
}

void CConMonitorPage::BuildControls() {
    auto* editor = new QWidget(this);
    // Each field is parented to the editor widget and gets an object name, so it can be found by
    // name.
    auto lineEdit = [editor](const char* name) {
        auto* field = new QLineEdit(editor);
        field->setObjectName(QString::fromLatin1(name));
        return field;
    };
    m_localAddress = lineEdit("localAddress");
    m_localPort = lineEdit("localPort");
    m_remoteAddress = lineEdit("remoteAddress");
    m_remotePort = lineEdit("remotePort");
    m_hostName = lineEdit("hostName");
    m_process = lineEdit("process");
    // The process condition can only be typed when the table can report process ids.
    m_process->setEnabled(m_table.PidAvailable());
    m_country = lineEdit("country");

    m_protocol = new QComboBox(editor);
    m_protocol->setObjectName(QStringLiteral("protocol"));
    // Data 0 stands for "any protocol"; ReadFields maps 0 to protocolOn false.
    m_protocol->addItem(Tr(IDS_RULE_PROTOCOL_ANY), 0);
    m_protocol->addItem(Tr(IDS_TCP), int(kProtocolTcp));
    m_protocol->addItem(Tr(IDS_UDP), int(kProtocolUdp));
    m_state = new QComboBox(editor);
    m_state->setObjectName(QStringLiteral("state"));
    m_state->addItem(Tr(IDS_RULE_STATE_ANY), kAnyState);
    // One item per state from kStateClosed to kStateTimeWait in numeric order, labelled with the
    // table's state names. The item for kStateNone follows after them.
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
    // Each logical column takes two grid columns, the label at column*2 and the field at
    // column*2+1. Example: column 1 puts its label in grid column 2 and its field in grid column
    // 3. The buddy lets the label's mnemonic move focus to the field.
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
    // The country row spans grid columns 1 to 3, so the browse button sits at the right of the
    // grid.
    grid->addWidget(new QLabel(Tr(IDS_COL_COUNTRY) + QLatin1Char(':')), 4, 0);
    grid->addLayout(countryRow, 4, 1, 1, 3);
    // Column 1 (the left-hand fields) grows twice as fast as column 3 when the page widens.
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(3, 1);

    ActionBoxes boxes;
    // The two extra checkboxes of this page come back as boxes.first (close) and boxes.second
    // (terminate).
    QGroupBox* actions = BuildActionGroup(editor, {"close", IDS_RULE_CLOSE_CONNECTION}, {"terminate", IDS_RULE_TERMINATE_PROCESS}, boxes);
    m_hide = boxes.hide;
    m_select = boxes.select;
    m_close = boxes.first;
    m_terminate = boxes.second;
    m_sound = boxes.sound;
    m_run = boxes.run;
    m_message = boxes.message;
    connect(boxes.advanced, &QPushButton::clicked, this, &CConMonitorPage::OnAdvanced);

    BuildRuleList(editor, {conditions, actions});
}

void CConMonitorPage::ShowFields(const CConRule& rule) {
    // An off condition shows as an empty field, which ReadFields reads back as off, so showing a
    // rule and reading it again keeps its conditions.
    m_localAddress->setText(rule.localAddressOn ? FromStd(CQuillConnectTable::GetAddressText(rule.localAddress)) : QString());
    m_localPort->setText(rule.localPortOn ? FromStd(PortToText(rule.localPort)) : QString());
    m_remoteAddress->setText(rule.remoteAddressOn ? FromStd(CQuillConnectTable::GetAddressText(rule.remoteAddress)) : QString());
    m_remotePort->setText(rule.remotePortOn ? FromStd(PortToText(rule.remotePort)) : QString());
    // With the protocol condition off, 0 selects the "any" item.
    SelectValue(m_protocol, rule.protocolOn ? int(rule.protocol) : 0);
    SelectValue(m_state, rule.stateOn ? int(rule.state) : kAnyState);
    m_hostName->setText(rule.hostNameOn ? FromStd(rule.hostName) : QString());
    m_process->setText(rule.processOn ? FromStd(rule.process) : QString());
    m_country->setText(rule.countryOn ? FromStd(rule.country) : QString());
    m_hide->setChecked(rule.actions & kActionHide);
    // Select is ticked only when Hide is not. A rule carrying both bits shows only Hide, and
    // reading the editor back then stores it without Select.
    m_select->setChecked((rule.actions & kActionSelect) && !(rule.actions & kActionHide));
    m_close->setChecked(rule.actions & kActionClose);
    m_terminate->setChecked(rule.actions & kActionTerminate);
    m_sound->setChecked(rule.actions & kActionSound);
    m_run->setChecked(rule.actions & kActionRunProgram);
    m_message->setChecked(rule.actions & kActionMessage);
}

// Only the conditions and the seven action bits are written. Any other member of the rule keeps
// the value it already had, for example one set through the Advanced dialog.
void CConMonitorPage::ReadFields(CConRule& rule) const {
    ReadAddress(m_localAddress, rule.localAddressOn, rule.localAddress);
    ReadPort(m_localPort, rule.localPortOn, rule.localPort);
    ReadAddress(m_remoteAddress, rule.remoteAddressOn, rule.remoteAddress);
    ReadPort(m_remotePort, rule.remotePortOn, rule.remotePort);
    rule.protocol = uint32_t(m_protocol->currentData().toInt());
    rule.protocolOn = rule.protocol != 0;
    const int state = m_state->currentData().toInt();
    rule.stateOn = state != kAnyState;
    // "Any" gives stateOn false and state 0; any other item stores its state value with stateOn
    // true.
    rule.state = rule.stateOn ? uint32_t(state) : 0;
    ReadText(m_hostName, rule.hostNameOn, rule.hostName);
    ReadText(m_process, rule.processOn, rule.process);
    ReadText(m_country, rule.countryOn, rule.country);
    const std::pair<QCheckBox*, uint32_t> boxes[] = {
        {m_hide, kActionHide},       {m_select, kActionSelect}, {m_close, kActionClose},
        {m_terminate, kActionTerminate}, {m_sound, kActionSound}, {m_run, kActionRunProgram},
        {m_message, kActionMessage},
    };
    // The action bits are rebuilt from the seven boxes alone, starting from zero.
    rule.actions = 0;
    for (const auto& [box, bit] : boxes)
        if (box->isChecked()) rule.actions |= bit;
}

std::vector<CConRule*> CConMonitorPage::AllRules() {
    std::vector<CConRule*> rules;
    // Collects the table's rules in its own order by walking GetFirstRule/GetNextRule. The
    // pointers belong to the table.
    for (CConRule* rule = m_table.GetFirstRule(); rule; rule = m_table.GetNextRule(rule)) rules.push_back(rule);
    return rules;
}

size_t CConMonitorPage::RuleCount() const { return m_table.GetRuleCount(); }

// The table takes the rule over; the returned pointer is the one it keeps.
CConRule* CConMonitorPage::InsertRule(std::unique_ptr<CConRule> rule) { return m_table.AddRule(std::move(rule)); }

// The rule is copied while the table's rule lock is held. That is the same lock RunRules takes
// around matching, so matching never sees a rule half copied.
void CConMonitorPage::ReplaceRule(CConRule* rule, const CConRule& changed) {
    bool wasEnabled = false;
    {
        Quill::CAutoLock lock(m_table.RuleLock());
        wasEnabled = rule->enabled;
        *rule = changed;
    }
    // Rules are applied again only when the rule was or now is enabled. Editing a rule that stays
    // disabled changes no record.
    if (rule->enabled || wasEnabled) m_table.Reapply();
}

void CConMonitorPage::RemoveRule(CConRule* rule) { m_table.RemoveRule(rule); }

void CConMonitorPage::RemoveAllRules() { m_table.RemoveAllRules(); }

void CConMonitorPage::StoreRules() { m_store.StoreConnectRules(m_table); }

bool CConMonitorPage::MonitorEnabled() const { return m_table.GetMonitorEnabled(); }

void CConMonitorPage::SetMonitorEnabled(bool on) { m_table.SetMonitorEnabled(on); }

void CConMonitorPage::AddRuleFromConnection(const CConnection& record, bool hide) {
    // The rule gets a default name, a hide name or a plain one depending on `hide`. Passing !hide
    // tells AddMadeRule to select and show the new rule only for Add to Rules.
    const QString name = DefaultRuleName(hide ? IDS_DEFAULT_HIDE_RULE_NAME : IDS_DEFAULT_RULE_NAME);
    AddMadeRule(MakeRuleFromConnection(record, name.toStdString(), hide), !hide);
}

void CConMonitorPage::OnAdvanced() {
    // The dialog edits the rule the editor holds; UpdateMark runs only when the dialog is
    // accepted.
    CConActionsPage dialog(EditedRule(), this);
    if (dialog.exec() == QDialog::Accepted) UpdateMark();
}

void CConMonitorPage::OnBrowseCountry() {
    // The box's current text starts the search. On OK the box gets the chosen country's name, not
    // its code.
    CConCountryPage dialog(LoadedCountryTable(), m_country->text(), this);
    if (dialog.exec() == QDialog::Accepted) m_country->setText(dialog.CountryName());
}
