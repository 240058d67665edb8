/*
 * Shows a list of groups on the left and a stack of option pages on the right, with list position
 * and stack index kept equal so one number selects both. kEntries gives each position its text,
 * tool index and settings group name; a zero text marks the separator, which has no page and can't
 * be chosen. On OK, accept checks every page's number ranges and stops at the first bad one. Only
 * then does it apply each page and record the settings groups whose pages reported a change.
 */
#include "app/ui/options/OptionsDlg.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "app/Language.h"
#include "app/ProgramFolders.h"
#include "app/StringIds.h"
#include "app/UpdateChecker.h"
#include "app/ui/UiText.h"
#include "app/ui/options/OptPages.h"

namespace {
constexpr int kEntryHeight = 24;
constexpr int kSeparatorHeight = 8;
constexpr int kMinimumListWidth = 120;
constexpr uint32_t kNoSelectionHelp = 0x20066;
// The vendor's page of language files, below its web site.
constexpr const char* kLanguageDownloadPath = "/languages/";
}  // namespace

// The order must match the position constants used to index m_pages, because accept reads
// kEntries[position].group for m_pages[position]. toolIndex links a tool to its page for
// InitialPosition.
const COptionsDlg::Entry COptionsDlg::kEntries[kPositionCount] = {
    {IDS_OPTIONS_GENERAL, 0, SettingsNames::kGeneral},
    {IDS_OPTIONS_INTERFACE, 0, SettingsNames::kGeneral},
    {IDS_OPTIONS_LANGUAGE, 0, SettingsNames::kGeneral},
    {IDS_OPTIONS_UPDATES, 0, SettingsNames::kGeneral},
    {0, -1, nullptr},  // separator
    {IDS_TOOL_NETSTAT, 0, SettingsNames::kNetStat},
    {IDS_TOOL_STATISTICS, 1, SettingsNames::kStatistics},
    {IDS_TOOL_ARP, 3, SettingsNames::kArp},
    {IDS_TOOL_PING, 6, SettingsNames::kPing},
    {IDS_TOOL_TRACER, 7, SettingsNames::kTracer},
    {IDS_TOOL_WHOIS, 8, SettingsNames::kWhois},
    {IDS_TOOL_HTTP_CHECKER, 9, SettingsNames::kHttpChecker},
};

COptionsDlg::COptionsDlg(QWidget* parent, int selectedTool, bool languagePage, Context context)
    : QDialog(parent) {
    CAppSettings& settings = context.settings ? *context.settings : AppSettings();
    CXmlSettings& doc = context.document ? *context.document : CXmlSettings::GetInstance();
    if (context.languageFolder.empty()) context.languageFolder = GetLanguageFolder(GetProgramFolder());

    setWindowTitle(LangText(IDS_OPTIONS_CAPTION));
    setSizeGripEnabled(false);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("Groups"));
    m_stack = new QStackedWidget(this);
    int textWidth = 0;
    for (int position = 0; position < kPositionCount; ++position) {
        const Entry& entry = kEntries[position];
        // The separator has no text; its row is made 8 pixels high instead of 24 and cannot be
        // selected.
        const QString text = entry.textId ? LangText(entry.textId) : QString();
        textWidth = std::max(textWidth, m_list->fontMetrics().horizontalAdvance(text));
        auto* item = new QListWidgetItem(text, m_list);
        item->setSizeHint(QSize(0, entry.textId ? kEntryHeight : kSeparatorHeight));
        if (!entry.textId) item->setFlags(Qt::NoItemFlags);
    }
    // Wide enough for the longest entry plus both frames and 24 spare pixels, but never under 120:
    // an 80-pixel text with a 1-pixel frame gives max(120, 106) = 120.
    m_list->setFixedWidth(std::max(kMinimumListWidth, textWidth + 2 * m_list->frameWidth() + 24));
    AddPages(settings, doc, context.languageFolder);
    // Connected after AddPages, so no row change tries to show a page before the stack holds all
    // of them.
    connect(m_list, &QListWidget::currentRowChanged, this, &COptionsDlg::SelectPosition);

    auto* help = new QPushButton(LangText(IDS_OPTIONS_HELP_BUTTON), this);
    auto* ok = new QPushButton(LangText(IDS_OPTIONS_OK_BUTTON), this);
    auto* cancel = new QPushButton(LangText(IDS_OPTIONS_CANCEL_BUTTON), this);
    help->setObjectName(QStringLiteral("Help"));
    ok->setObjectName(QStringLiteral("OK"));
    cancel->setObjectName(QStringLiteral("Cancel"));
    ok->setDefault(true);
    // The help context follows the row selected when the button is pressed.
    connect(help, &QPushButton::clicked, this, [this] { emit HelpRequested(HelpContext(CurrentPosition())); });
    connect(ok, &QPushButton::clicked, this, &COptionsDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &COptionsDlg::reject);

    auto* body = new QHBoxLayout;
    body->addWidget(m_list);
    body->addWidget(m_stack, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(help);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addLayout(buttons);

    // SelectPosition sets the list row with signals blocked, then shows the matching page.
    SelectPosition(InitialPosition(selectedTool, languagePage));
}

void COptionsDlg::AddPages(CAppSettings& s, CXmlSettings& doc, const std::string& languageFolder) {
    // The language download address is the stored web site plus "/languages/"; with no web site it
    // stays empty and the language page disables its button.
    const std::string webSite = doc.ReadString(SettingsNames::kGeneral, kWebSiteKey, "");
    const std::string languageAddress = webSite.empty() ? std::string() : webSite + kLanguageDownloadPath;
    m_pages[kGeneral] = new COptGeneralPage(s.General, doc);
    m_pages[kInterface] = new COptInterfacePage(s.General, doc);
    m_pages[kLanguage] = new COptLanguagePage(s.General, doc, languageFolder, languageAddress);
    m_pages[kUpdates] = new COptUpdatesPage(s.General, doc);
    m_pages[kNetStat] = new COptNetstatPage(s.NetStat, doc);
    m_pages[kStatistics] = new COptStatsPage(s.Statistics, doc);
    m_pages[kArp] = new COptArpPage(s.Arp, doc);
    m_pages[kPing] = new COptPingPage(s.Ping, doc);
    m_pages[kTracer] = new COptTracerPage(s.Tracer, doc);
    m_pages[kWhois] = new COptWhoisPage(s.Whois, doc);
    m_pages[kHttpChecker] = new COptHttpCheckerPage(s.HttpChecker, doc);
    for (COptPage* page : m_pages) {
        // The separator's slot is an empty page, so stack index = list position.
        m_stack->addWidget(page ? static_cast<QWidget*>(page) : new QWidget(m_stack));
    }
}

int COptionsDlg::InitialPosition(int selectedTool, bool languagePage) {
    // The language page takes priority over any tool.
    if (languagePage) return kLanguage;
    int position = kGeneral;
    for (int i = 0; i < kPositionCount; ++i)
        if (kEntries[i].textId && kEntries[i].toolIndex == selectedTool) position = i;
    return position;
}

uint32_t COptionsDlg::HelpContext(int position) {
    // 0x20000 plus the page's template number; the language and update pages
    // have no help of their own and open the general page's.
    static const uint32_t kContexts[kPositionCount] = {
        0x200D9, 0x200DA, 0x200D9, 0x200D9, kNoSelectionHelp,
        0x200DC, 0x200DD, 0x200DF, 0x200E1, 0x200E2, 0x200E3, 0x200F0,
    };
    // A position outside the table, such as the -1 of a list with no selection, gets the
    // no-selection context.
    return position >= 0 && position < kPositionCount ? kContexts[position] : kNoSelectionHelp;
}

void COptionsDlg::SelectPosition(int position) {
    if (position < 0 || position >= kPositionCount || !m_pages[position]) {
        // The separator: keep the current page and selection.
        QSignalBlocker block(m_list);
        // Blocked signals keep this from re-entering SelectPosition; the list returns to the row
        // of the page still shown.
        m_list->setCurrentRow(m_stack->currentIndex());
        return;
    }
    if (m_list->currentRow() != position) {
        QSignalBlocker block(m_list);
        m_list->setCurrentRow(position);
    }
    m_stack->setCurrentIndex(position);
}

int COptionsDlg::CurrentPosition() const { return m_list->currentRow(); }

COptPage* COptionsDlg::Page(int position) const {
    // Null for the separator and for positions outside the table.
    return position >= 0 && position < kPositionCount ? m_pages[position] : nullptr;
}

void COptionsDlg::accept() {
    // Every range first, so a bad value leaves every setting as it was.
    for (int position = 0; position < kPositionCount; ++position) {
        COptPage* page = m_pages[position];
        CNumberEdit* bad = page ? page->FindValueOutOfRange() : nullptr;
        if (!bad) continue;
        // Shows the page holding the bad field before the message, so the focus can move to that
        // field afterwards.
        SelectPosition(position);
        QMessageBox::warning(this, windowTitle(),
                             TrFields(IDS_OPT_INTEGER_RANGE, {QString::number(bad->Minimum()), QString::number(bad->Maximum())}));
        bad->setFocus();
        bad->selectAll();
        // Returning without QDialog::accept keeps the dialog open with every setting untouched.
        return;
    }
    // Rebuilt on each accepted OK, so it lists only the changes of this confirmation.
    m_changedGroups.clear();
    for (int position = 0; position < kPositionCount; ++position) {
        if (!m_pages[position] || !m_pages[position]->Apply()) continue;
        const std::string group = kEntries[position].group;
        // Only consecutive repeats are dropped. The four general pages sit next to each other, so
        // changes on any of them add a single kGeneral entry.
        if (m_changedGroups.empty() || m_changedGroups.back() != group) m_changedGroups.push_back(group);
    }
    QDialog::accept();
}
