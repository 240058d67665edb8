/*
 * Builds the ARP rules tab's editor: address, host name and hardware address fields with a Detect
 * MAC button, the shared action group with restore and make-static boxes, and the rule list of
 * CRuleListPage. Rules are read from and written through the ARP table. ShowFields and ReadFields
 * map each rule's condition flags and action bits to the fields and boxes. CheckFields rejects a
 * bad address or hardware address before a rule is taken. StoreRules writes the table's rules to
 * the store and emits rulesChanged. Advanced settings are edited in the connection rules' dialog
 * on a copy.
 */
#include "arp/ui/ArpMonitorPage.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/DiagnosticLog.h"
#include "app/StringIds.h"
#include "app/ui/AppInfo.h"
#include "app/ui/UiText.h"
#include "arp/ArpForm.h"
#include "arp/ArpRuleActions.h"
#include "arp/ArpText.h"
#include "platform/IpAddress.h"
#include "monitor/ui/ConActionsPage.h"

namespace {
constexpr int kRuleRole = Qt::UserRole;

QString FromStd(const std::string& text) { return QString::fromStdString(text); }

// What the Advanced dialog edits, between an ARP rule and a connection rule.
template <typename From, typename To>
void CopyAdvancedFields(const From& from, To& to) {
    // Both types must have these seven members, with assignable types; OnAdvanced copies in both
    // directions.
    to.command = from.command;
    to.textColorOn = from.textColorOn;
    to.textColor = from.textColor;
    to.backColorOn = from.backColorOn;
    to.backColor = from.backColor;
    to.bold = from.bold;
    to.message = from.message;
}
}  // namespace

CArpMonitorPage::CArpMonitorPage(CQuillArpTable& table, IDatabase& store, QWidget* parent)
    : CRuleListPage(parent), m_table(table), m_store(store),
      m_showMessage([this](const QString& text) { QMessageBox::critical(this, QString::fromUtf8(kAppTitle), text); }) {
    constexpr const char* kFunction = "CArpMonitorPage::OnInitDialog";
    Log(kFunction, "# Prepare form.");
    setObjectName(QStringLiteral("ArpMonitorPage"));
    setWindowTitle(TrPlain(IDS_ARP_TAB_RULES));
    // The rule being edited starts enabled, before the controls and the list are built.
    EditedRule().enabled = true;
    BuildControls();
    FillList();
    Log(kFunction, "# Done.");
}

void CArpMonitorPage::BuildControls() {
    auto* editor = new QWidget(this);
    auto lineEdit = [editor](const char* name) {
        auto* field = new QLineEdit(editor);
        field->setObjectName(QString::fromLatin1(name));
        return field;
    };
    m_address = lineEdit("address");
    m_hostName = lineEdit("hostName");
    m_mac = lineEdit("mac");
    auto* detect = new QPushButton(Tr(IDS_DETECT_MAC), editor);
    detect->setObjectName(QStringLiteral("detectMac"));
    connect(detect, &QPushButton::clicked, this, &CArpMonitorPage::OnDetectMac);
    m_macDetection = new CMacDetection(m_address, m_mac, detect, this);
    // The lambda reads m_showMessage each time it runs, so a sink set later through SetMessageSink
    // also receives the detection's messages.
    m_macDetection->SetMessageSink([this](const QString& text) { m_showMessage(text); });

    auto* conditions = new QGroupBox(Tr(IDS_ARP_RULE_CONDITIONS_GROUP), editor);
    auto* grid = new QGridLayout(conditions);
    auto addField = [grid](int row, uint32_t label, QWidget* field) {
        auto* text = new QLabel(Tr(label) + QLatin1Char(':'));
        // Each label ends in ':' and is its field's buddy, so its mnemonic moves focus to the
        // field.
        text->setBuddy(field);
        grid->addWidget(text, row, 0);
        grid->addWidget(field, row, 1);
    };
    addField(0, IDS_COL_IP_ADDRESS, m_address);
    addField(1, IDS_COL_HOST_NAME, m_hostName);
    addField(2, IDS_COL_MAC_ADDRESS, m_mac);
    // Detect MAC goes in a third column of the hardware address row; only the field column
    // stretches.
    grid->addWidget(detect, 2, 2);
    grid->setColumnStretch(1, 1);

    ActionBoxes boxes;
    // The group's two extra boxes are the ARP actions, restore and make static, returned as first
    // and second.
    QGroupBox* actions = BuildActionGroup(editor, {"restore", IDS_ARP_RULE_RESTORE_MAC}, {"makeStatic", IDS_ARP_RULE_ADD_TO_CACHE}, boxes);
    m_hide = boxes.hide;
    m_select = boxes.select;
    m_restore = boxes.first;
    m_makeStatic = boxes.second;
    m_sound = boxes.sound;
    m_run = boxes.run;
    m_message = boxes.message;
    connect(boxes.advanced, &QPushButton::clicked, this, &CArpMonitorPage::OnAdvanced);

    BuildRuleList(editor, {conditions, actions});
}

std::vector<CArpRule*> CArpMonitorPage::AllRules() {
    std::vector<CArpRule*> rules;
    // The pointers stay owned by the table.
    for (const auto& rule : m_table.Rules()) rules.push_back(rule.get());
    return rules;
}

void CArpMonitorPage::ShowFields(const CArpRule& rule) {
    // A field whose condition is off shows empty, even when the rule still holds a value for it.
    m_address->setText(rule.ipOn ? FromStd(ArpRuleAddressText(rule)) : QString());
    m_hostName->setText(rule.hostNameOn ? FromStd(rule.hostName) : QString());
    m_mac->setText(rule.macOn ? FromStd(MacText(rule.mac.data(), uint32_t(rule.mac.size()))) : QString());
    m_hide->setChecked(rule.actions & kActionHide);
    m_select->setChecked(rule.actions & kActionSelect);
    m_restore->setChecked(rule.actions & kArpActionRestore);
    m_makeStatic->setChecked(rule.actions & kArpActionAdd);
    m_sound->setChecked(rule.actions & kActionSound);
    m_run->setChecked(rule.actions & kActionRunProgram);
    m_message->setChecked(rule.actions & kActionMessage);
}

bool CArpMonitorPage::ReadEditor(CArpRule& rule) {
    // The rule takes the editor's contents before validation, so it holds them even when false is
    // returned.
    rule = EditorRule();
    return CheckFields();
}

bool CArpMonitorPage::CheckFields() {
    const QString address = m_address->text().trimmed();
    uint32_t ip = 0;
    // An empty address means no address condition; only non-empty text has to parse.
    if (!address.isEmpty() && !ReadArpAddress(address.toStdString(), ip)) {
        m_showMessage(Tr(IDS_INVALID_IP_ADDRESS));
        m_address->setFocus();
        return false;
    }
    std::array<uint8_t, 6> mac{};
    const QString macText = m_mac->text().trimmed();
    // The same holds for the hardware address, which must parse into six bytes.
    if (!macText.isEmpty() && !ParseMacText(macText.toStdString(), mac)) {
        m_showMessage(Tr(IDS_INVALID_MAC_ADDRESS));
        m_mac->setFocus();
        return false;
    }
    return true;
}

void CArpMonitorPage::ReadFields(CArpRule& rule) const {
    const QString address = m_address->text().trimmed();
    // The address says the rule's family ("fd00::/64", "::/0" for every IPv6
    // entry); without one the rule keeps its family.
    rule.ipOn = !address.isEmpty();
    if (rule.ipOn) ReadArpRuleAddress(address.toStdString(), rule);
    rule.hostName = m_hostName->text().toStdString();
    // The host name is taken untrimmed; any non-empty text turns its condition on.
    rule.hostNameOn = !rule.hostName.empty();
    std::array<uint8_t, 6> mac{};
    // The condition follows the parse: empty or unparsable text turns it off and leaves mac empty.
    rule.macOn = ParseMacText(m_mac->text().trimmed().toStdString(), mac);
    rule.mac = rule.macOn ? std::vector<uint8_t>(mac.begin(), mac.end()) : std::vector<uint8_t>{};
    const std::pair<QCheckBox*, uint32_t> boxes[] = {
        {m_hide, kActionHide},         {m_select, kActionSelect}, {m_restore, kArpActionRestore},
        {m_makeStatic, kArpActionAdd}, {m_sound, kActionSound},   {m_run, kActionRunProgram},
        {m_message, kActionMessage},
    };
    // Actions are rebuilt from the seven boxes alone, so any other bit the rule had is cleared.
    rule.actions = 0;
    for (const auto& [box, bit] : boxes)
        if (box->isChecked()) rule.actions |= bit;
}

void CArpMonitorPage::StoreRules() {
    // The whole rule set of the table is written, not only the edited rule.
    m_store.StoreArpRules(m_table);
    emit rulesChanged();
}

void CArpMonitorPage::AddRuleFromEntry(const CArpEntry& entry, bool hide) {
    const QString name = DefaultRuleName(hide ? IDS_DEFAULT_HIDE_RULE_NAME : IDS_DEFAULT_RULE_NAME);
    // The second argument is true for Add to Rules and false for Hide; the default name's text
    // depends on hide as well.
    AddMadeRule(std::make_unique<CArpRule>(MakeRuleFromEntry(entry, name.toStdString(), hide)), !hide);
}

void CArpMonitorPage::OnDetectMac() { m_macDetection->Start(); }

void CArpMonitorPage::OnAdvanced() {
    // The connection rules' dialog, on a copy holding this rule's fields.
    CConRule fields;
    CopyAdvancedFields(EditedRule(), fields);
    CConActionsPage dialog(fields, this);
    // The command field offers placeholders for the address, the hardware address and the host
    // name.
    dialog.UseCommandText(QStringLiteral("%IP_ADDR% %MAC_ADDR% %HOSTNAME%"));
    // If the dialog is cancelled, the edited rule keeps its fields.
    if (dialog.exec() != QDialog::Accepted) return;
    CopyAdvancedFields(fields, EditedRule());
    UpdateMark();
}
