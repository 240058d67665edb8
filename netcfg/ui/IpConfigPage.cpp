/*
 * Hosts the four IP Config tabs. The constructor makes a page for each tab: the DNS tab gets its
 * real page and the others get empty CPageBase placeholders until SetTabPage swaps them. Each
 * page's sendIp is re-emitted by the container. Refresh and options are passed to every tab, and
 * each refresh stamps the time label.
 */
#include "netcfg/ui/IpConfigPage.h"

#include <QDateTime>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/StringIds.h"
#include "app/XmlSettings.h"
#include "app/ui/Commands.h"
#include "app/ui/UiText.h"
#include "app/ui/pages/ListToolPage.h"
#include "netcfg/ui/DnsCachePage.h"

namespace {
// Indexed by the Tab values, so the order must follow kNetworkTab to kDnsTab.
constexpr uint32_t kTabTitles[CIpConfigPage::kTabCount] = {IDS_IPCONFIG_TAB_NETWORK, IDS_IPCONFIG_TAB_ADAPTERS,
                                                           IDS_IPCONFIG_TAB_INTERFACE, IDS_IPCONFIG_TAB_DNS};
}

CIpConfigPage::CIpConfigPage(QWidget* parent)
    : CPageBase(kTools[tool::IpConfig].menuCommand, parent), m_tabs(new QTabWidget(this)), m_time(new QLabel(this)) {
    setObjectName(QString::fromLatin1(kTools[tool::IpConfig].reportName));
    setWindowTitle(TrPlain(kTools[tool::IpConfig].titleString));
    SetToolEnableBit(kToolAdapters);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(MakePageTitle(tool::IpConfig, this));
    m_tabs->setObjectName(QStringLiteral("tabs"));
    layout->addWidget(m_tabs, 1);
    m_time->setObjectName(QStringLiteral("time"));
    m_time->setContentsMargins(4, 0, 4, 2);
    layout->addWidget(m_time);

    for (int tab = 0; tab < kTabCount; ++tab) {
        // Only the DNS tab gets its real page here; the rest are empty placeholders.
        CPageBase* page = tab == kDnsTab ? static_cast<CPageBase*>(new CDnsCachePage(m_tabs)) : new CPageBase(0, m_tabs);
        m_pages[size_t(tab)] = page;
        m_tabs->addTab(page, QStringLiteral(" %1 ").arg(TrPlain(kTabTitles[tab])));
        // The container re-emits each page's sendIp as its own.
        connect(page, &CPageBase::sendIp, this, &CPageBase::sendIp);
    }
    UpdateStatus();
}

void CIpConfigPage::SetTabPage(int tab, CPageBase* page) {
    // Out-of-range tabs and null pages are ignored, so m_pages never holds null.
    if (tab < 0 || tab >= kTabCount || !page) return;
    // The shown tab is saved because removeTab and insertTab can move the current index; it is
    // restored at the end.
    const int current = m_tabs->currentIndex();
    CPageBase* old = m_pages[size_t(tab)];
    m_tabs->removeTab(tab);
    m_tabs->insertTab(tab, page, QStringLiteral(" %1 ").arg(TrPlain(kTabTitles[tab])));
    m_pages[size_t(tab)] = page;
    connect(page, &CPageBase::sendIp, this, &CPageBase::sendIp);
    // removeTab does not delete the widget, so the old page is deleted here, after the new one is
    // in place.
    delete old;
    m_tabs->setCurrentIndex(current);
}

// This gives null if the DNS tab was replaced with a page of another type.
CDnsCachePage* CIpConfigPage::DnsPage() const { return qobject_cast<CDnsCachePage*>(m_pages[kDnsTab]); }

QString CIpConfigPage::StatusText() const { return m_time->text(); }

void CIpConfigPage::UpdateStatus() {
    // Local time as HH:mm:ss, e.g. "14:05:09".
    m_time->setText(QStringLiteral("%1: %2").arg(Tr(IDS_STATUS_TIME), QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))));
}

void CIpConfigPage::OnRefresh() {
    // Every tab is asked to refresh, the hidden ones too.
    for (CPageBase* page : m_pages) page->RequestRefresh();
    UpdateStatus();
}

void CIpConfigPage::OnOptions() {
    // The container's own options come first, then each tab's.
    CPageBase::OnOptions();
    for (CPageBase* page : m_pages) page->OnOptions();
}

void CIpConfigPage::OnSaveReport(const QString& path) {
    // Only the tab the user looks at: every tab writing to the same file
    // would leave just the last one's report.
    if (auto* page = qobject_cast<CPageBase*>(m_tabs->currentWidget())) page->OnSaveReport(path);
}
