/*
 * Builds the ARP tool's page: a tab widget holding the cache, rules and log pages, above a row of
 * five status panes, two of them clickable buttons. The cache page is the hub. The outer page
 * forwards refresh, options, commands and report saving to it, relays its sendIp and command-state
 * signals, and rewrites the panes whenever the cache, the rules or the log signal a change. The
 * log page is built before the cache page so that it can be handed over as the cache page's log
 * listener. The destructor detaches that listener and saves the ARP settings the constructor
 * loaded.
 */
#include "arp/ui/ArpPage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <ctime>

#include "app/SettingsKeys.h"
#include "app/StringIds.h"
#include "app/ui/Commands.h"
#include "app/ui/StatusText.h"
#include "app/ui/UiText.h"
#include "app/ui/pages/ListToolPage.h"
#include "arp/ui/ArpLoggingPage.h"
#include "arp/ui/ArpMonitorPage.h"
#include "controls/ExtReportCtrl.h"
#include "monitor/XmlDatabase.h"

namespace {
// Shorthand for the ARP group of the application settings; the constructor loads it and the
// destructor saves it.
CArpSettings& Arp() { return AppSettings().Arp; }
}  // namespace

CArpPage::CArpPage(QWidget* parent, CArpPageSources sources) : CPageBase(kTools[tool::Arp].menuCommand, parent) {
    setObjectName(QString::fromLatin1(kTools[tool::Arp].reportName));
    setWindowTitle(TrPlain(kTools[tool::Arp].titleString));
    SetToolEnableBit(kToolArp);
    Arp().Load(CXmlSettings::GetInstance());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(MakePageTitle(tool::Arp, this));

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("arpTabs"));
    // The caller's database when the sources name one, else the process-wide XML database; the
    // rules page keeps its rules there.
    IDatabase& store = sources.store ? *sources.store : CXmlDatabase::GetInstance();
    // The log first: the cache page's first refresh already reports entries.
    m_logPage = new CArpLoggingPage(std::move(sources.log), m_tabs);
    // The sources are moved into the cache page on the next line, so the listener has to be put in
    // before that move.
    sources.logListener = m_logPage;
    m_cache = new CArpCachePage(m_tabs, std::move(sources));
    m_tabs->addTab(m_cache, TabTitle(IDS_ARP_TAB_CACHE));
    // The rules page works on the cache page's table, so it can only be made after the cache page;
    // the tabs go in as cache, rules, log, the order of the Tab enum.
    m_rulesPage = new CArpMonitorPage(m_cache->Table(), store, m_tabs);
    m_tabs->addTab(m_rulesPage, TabTitle(IDS_ARP_TAB_RULES));
    m_tabs->addTab(m_logPage, TabTitle(IDS_ARP_TAB_LOG));
    m_tabs->setCurrentIndex(kCacheTab);
    layout->addWidget(m_tabs, 1);
    // Only the cache list is registered with the base page; OnSaveReport writes its report from
    // the same list.
    AddList(m_cache->List());

    auto* status = new QWidget(this);
    status->setObjectName(QStringLiteral("arpStatus"));
    auto* panes = new QHBoxLayout(status);
    panes->setContentsMargins(4, 0, 4, 2);
    panes->setSpacing(2);
    // Makes a flat button pane with a hand cursor; unlike the label panes from AddStatusPane,
    // these are connected below to toggle Auto Refresh and Logging.
    auto addSwitch = [&](int width, const char* name) {
        auto* button = new QPushButton(status);
        button->setObjectName(QString::fromLatin1(name));
        button->setFlat(true);
        button->setMinimumWidth(width);
        button->setCursor(Qt::PointingHandCursor);
        panes->addWidget(button);
        return button;
    };
    // The order of these calls fixes the indices PaneText uses: 0 entries, 1 rules, 2 Auto
    // Refresh, 3 Logging, 4 last refresh; the numbers are minimum widths.
    m_entries = AddStatusPane(status, panes, 75);
    m_rules = AddStatusPane(status, panes, 75);
    m_autoRefresh = addSwitch(135, "autoRefreshPane");
    m_logging = addSwitch(95, "loggingPane");
    m_time = AddStatusPane(status, panes, 135);
    panes->addStretch(1);
    layout->addWidget(status);

    connect(m_autoRefresh, &QPushButton::clicked, m_cache, &CArpCachePage::ToggleAutoRefresh);
    connect(m_logging, &QPushButton::clicked, m_cache, &CArpCachePage::ToggleLogging);
    connect(m_cache, &CArpCachePage::statusChanged, this, &CArpPage::UpdateStatus);
    connect(m_cache, &CPageBase::sendIp, this, &CPageBase::sendIp);
    connect(m_cache, &CPageBase::commandStateChanged, this, &CPageBase::commandStateChanged);
    connect(m_rulesPage, &CArpMonitorPage::rulesChanged, this, &CArpPage::UpdateStatus);
    connect(m_logPage, &CLogBrowserPage::loggingToggled, this, &CArpPage::UpdateStatus);
    // Makes a rule from a cache entry. A hiding rule leaves the cache tab in front, while any
    // other rule brings the rules tab forward. Either way the rule count pane changes.
    m_cache->SetRuleHandler([this](const CArpEntry& entry, bool hide) {
        m_rulesPage->AddRuleFromEntry(entry, hide);
        if (!hide) m_tabs->setCurrentWidget(m_rulesPage);
        UpdateStatus();
    });
    // Fills the panes once, so they show values before any signal arrives.
    UpdateStatus();
}

CArpPage::~CArpPage() {
    // The table may still report entries while the tabs go.
    m_cache->SetLogListener(nullptr);
    Arp().Save(CXmlSettings::GetInstance());
}

// Any index outside 0 to 4 gives an empty string.
QString CArpPage::PaneText(int pane) const {
    switch (pane) {
    case 0: return m_entries->text();
    case 1: return m_rules->text();
    case 2: return m_autoRefresh->text();
    case 3: return m_logging->text();
    case 4: return m_time->text();
    default: return {};
    }
}

// The entry count covers only the families the cache page shows; a switch reads as on for any
// nonzero setting.
void CArpPage::UpdateStatus() {
    const CQuillArpTable& table = m_cache->Table();
    m_entries->setText(CountText(IDS_ARP_STATUS_ENTRIES, m_cache->EntriesOfShownFamilies()));
    m_rules->setText(CountText(IDS_STATUS_RULES, table.GetRuleCount()));
    m_autoRefresh->setText(SwitchText(IDS_STATUS_AUTO_REFRESH, Arp().AutoRefresh.Get() != 0));
    m_logging->setText(SwitchText(IDS_STATUS_LOGGING, Arp().Logging.Get() != 0));
    m_time->setText(RefreshTimeText(m_cache->LastRefresh()));
}

void CArpPage::OnRefresh() { m_cache->OnRefresh(); }

// Options may change settings of both pages, so the panes are rewritten after both have run.
void CArpPage::OnOptions() {
    m_cache->OnOptions();
    m_logPage->OnOptions();
    UpdateStatus();
}

void CArpPage::OnSaveReport(const QString& path) {
    SaveListReport(GetString(IDS_REPORT_ARP), *m_cache->List(), path);
}

bool CArpPage::IsCommandEnabled(int command) const { return m_cache->IsCommandEnabled(command); }

// Only the Monitor command has a checked state, true while the table's monitoring is enabled.
bool CArpPage::IsCommandChecked(int command) const {
    return command == cmd::kMonitor && m_cache->Table().GetMonitorEnabled();
}

// Every command goes to the cache page; the panes are rewritten afterwards because a command may
// change a count or a switch.
void CArpPage::OnCommand(int command) {
    m_cache->OnCommand(command);
    UpdateStatus();
}
