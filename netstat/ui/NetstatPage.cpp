/*
 * Builds the NetStat tool page: three tabs (connections, rules and log) that all work from the
 * connections page's table, above a status bar of sunken labels and flat, clickable buttons.
 * NetStat settings are loaded in the constructor and saved in the destructor. Refresh, options and
 * commands are forwarded to the child pages, then UpdateStatus rewrites every pane from the table
 * and settings. The connections page reports changes through statusChanged and asks for rules
 * through the handler that leads to AddToRules.
 */
#include "netstat/ui/NetstatPage.h"

#include <QHBoxLayout>
#include <QMenu>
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
#include "controls/ExtReportCtrl.h"
#include "netstat/ui/TrafficColumnsView.h"
#include "netstat/QuillConnectTable.h"
#include "monitor/XmlDatabase.h"
#include "netstat/ui/ConLoggingPage.h"
#include "netstat/ui/ConMonitorPage.h"
#include "platform/privileged/ProcessRights.h"

namespace {
CNetStatSettings& NetStat() { return AppSettings().NetStat; }
}  // namespace

CNetstatPage::CNetstatPage(QWidget* parent, CConnectPageSources sources)
    : CPageBase(kTools[tool::NetStat].menuCommand, parent) {
    setObjectName(QStringLiteral("NetStat"));
    setWindowTitle(TrPlain(kTools[tool::NetStat].titleString));
    SetToolEnableBit(kToolConnections);
    NetStat().Load(CXmlSettings::GetInstance());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(MakePageTitle(tool::NetStat, this));

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("netstatTabs"));
    m_connect = new CConnectPage(m_tabs, sources);
    m_tabs->addTab(m_connect, TabTitle(IDS_NETSTAT_TAB_CONNECTIONS));
    // The rules page works on the connections page's table, so it must be created after m_connect.
    m_rules = new CConMonitorPage(m_connect->Table(), CXmlDatabase::GetInstance(), m_tabs);
    m_tabs->addTab(m_rules, TabTitle(IDS_NETSTAT_TAB_RULES));
    m_logPage = new CConLoggingPage(m_tabs);
    // The connections page passes its log events to the log page's listener.
    m_connect->SetLogListener(m_logPage->LogListener());
    // The log covers what the monitor covers, whatever the list shows.
    m_logPage->SetPresentRecords([&table = m_connect->Table()](const auto& visit) {
        Quill::CAutoLock lock(table.ListLock());
        for (const CConnection& record : table.GetTcpList())
            if (record.status != kStatusClosed && table.IsMonitored(record)) visit(record);
        if (!table.GetShowUdp()) return;
        for (const CConnection& record : table.GetUdpList())
            if (record.status != kStatusClosed && table.IsMonitored(record)) visit(record);
    });
    m_tabs->addTab(m_logPage, TabTitle(IDS_NETSTAT_TAB_LOG));
    m_tabs->setCurrentIndex(0);
    layout->addWidget(m_tabs, 1);
    AddList(m_connect->List());

    // The status bar: three counts, the two switches, the refresh time.
    auto* status = new QWidget(this);
    status->setObjectName(QStringLiteral("netstatStatus"));
    auto* panes = new QHBoxLayout(status);
    panes->setContentsMargins(4, 0, 4, 2);
    panes->setSpacing(2);
    // A sunken panel label with a minimum width; addSwitch makes a flat button with a hand cursor
    // so the pane looks clickable.
    auto addLabel = [&](int width) {
        auto* label = new QLabel(status);
        label->setFrameShape(QFrame::StyledPanel);
        label->setFrameShadow(QFrame::Sunken);
        label->setMinimumWidth(width);
        panes->addWidget(label);
        return label;
    };
    auto addSwitch = [&](int width) {
        auto* button = new QPushButton(status);
        button->setFlat(true);
        button->setMinimumWidth(width);
        button->setCursor(Qt::PointingHandCursor);
        panes->addWidget(button);
        return button;
    };
    m_tcp = addLabel(65);
    m_udp = addLabel(65);
    m_ruleCount = addLabel(85);
    m_autoRefresh = addSwitch(130);
    m_autoRefresh->setObjectName(QStringLiteral("autoRefreshPane"));
    m_logging = addSwitch(95);
    m_logging->setObjectName(QStringLiteral("loggingPane"));
    m_time = addLabel(130);
    // Without the right to read other users' processes their sockets show
    // no process: the pane says so, its tool tip how to see them.
    m_owners = addLabel(0);
    m_owners->setObjectName(QStringLiteral("ownersPane"));
    m_owners->setText(Tr(IDS_OWNERS_NEED_RIGHTS));
    m_owners->setToolTip(Tr(IDS_OWNERS_NEED_RIGHTS_HOW));
    m_owners->setVisible(m_connect->Table().PidAvailable() && !platform::CanReadEveryProcess());
    // The stretch keeps the panes packed to the left.
    panes->addStretch(1);
    layout->addWidget(status);

    connect(m_autoRefresh, &QPushButton::clicked, m_connect, &CConnectPage::ToggleAutoRefresh);
    connect(m_logging, &QPushButton::clicked, m_connect, &CConnectPage::ToggleLogging);
    connect(m_connect, &CConnectPage::statusChanged, this, &CNetstatPage::UpdateStatus);
    connect(m_connect, &CPageBase::sendIp, this, &CPageBase::sendIp);
    connect(m_connect, &CPageBase::commandStateChanged, this, &CPageBase::commandStateChanged);
    // With hide set the rule is added without switching to the rules tab.
    m_connect->SetRuleHandler([this](const CConnection& record, bool hide) { AddToRules(record, hide); });
    UpdateStatus();
}

CNetstatPage::~CNetstatPage() { NetStat().Save(CXmlSettings::GetInstance()); }

void CNetstatPage::AddToRules(const CConnection& record, bool hide) {
    m_rules->AddRuleFromConnection(record, hide);
    if (!hide) m_tabs->setCurrentWidget(m_rules);
    UpdateStatus();
}

QString CNetstatPage::PaneText(int pane) const {
    // The indices follow this array: 0 TCP, 1 UDP, 2 rules, 3 Auto Refresh, 4 Logging, 5 time, 6
    // owners. Any other index gives an empty string.
    const QWidget* panes[] = {m_tcp, m_udp, m_ruleCount, m_autoRefresh, m_logging, m_time, m_owners};
    if (pane < 0 || pane >= 7) return {};
    // Any pane that is not a QLabel is one of the two QPushButton switches.
    if (const auto* label = qobject_cast<const QLabel*>(panes[pane])) return label->text();
    return static_cast<const QPushButton*>(panes[pane])->text();
}

void CNetstatPage::UpdateStatus() {
    const CQuillConnectTable& table = m_connect->Table();
    const auto [tcp, udp] = table.CountInView();
    m_tcp->setText(CountText(IDS_TCP, tcp));
    m_udp->setText(CountText(IDS_UDP, udp));
    m_ruleCount->setText(CountText(IDS_STATUS_RULES, table.GetRuleCount()));
    // A setting is shown as on when its stored value is nonzero.
    m_autoRefresh->setText(SwitchText(IDS_STATUS_AUTO_REFRESH, NetStat().AutoRefresh.Get() != 0));
    m_logging->setText(SwitchText(IDS_STATUS_LOGGING, NetStat().Logging.Get() != 0));
    m_time->setText(RefreshTimeText(m_connect->LastRefresh()));
}

void CNetstatPage::OnRefresh() { m_connect->OnRefresh(); }

void CNetstatPage::OnOptions() {
    // Options may affect all three tabs, so each one rereads them before the panes are rewritten.
    m_connect->OnOptions();
    m_rules->OnOptions();
    m_logPage->OnOptions();
    UpdateStatus();
}

void CNetstatPage::OnSaveReport(const QString& path) {
    SaveListReport(GetString(IDS_REPORT_CONNECTIONS), *m_connect->List(), path);
}

bool CNetstatPage::IsCommandEnabled(int command) const { return m_connect->IsCommandEnabled(command); }
bool CNetstatPage::IsCommandChecked(int command) const { return m_connect->IsCommandChecked(command); }

void CNetstatPage::OnCommand(int command) {
    m_connect->OnCommand(command);
    UpdateStatus();
}

// The View menu gets the traffic columns submenu of the connections page.
QList<QAction*> CNetstatPage::ViewMenuActions() const { return {m_connect->TrafficColumns()->Menu()->menuAction()}; }
