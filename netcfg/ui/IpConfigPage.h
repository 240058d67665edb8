#pragma once
// The IP Config tool: a tab container with the Network, Adapters, Interface
// and DNS pages above a status bar with the time of the last refresh. Each
// tab holds a CPageBase: refresh, options and the tool's commands go to every
// tab (their own enable bits decide), Save Report to the tab that is shown.
// Tabs whose page has not been built yet hold an empty page; SetTabPage
// puts the real one in its place.
#include <array>

#include "app/ui/PageBase.h"

class QLabel;
class QTabWidget;
class CDnsCachePage;

class CIpConfigPage : public CPageBase {
    Q_OBJECT
public:
    enum Tab : int { kNetworkTab = 0, kAdaptersTab = 1, kInterfaceTab = 2, kDnsTab = 3, kTabCount = 4 };

    explicit CIpConfigPage(QWidget* parent = nullptr);

    // Replaces the page of a tab (the container takes ownership).
    void SetTabPage(int tab, CPageBase* page);
    CPageBase* TabPage(int tab) const { return m_pages[size_t(tab)]; }
    CDnsCachePage* DnsPage() const;
    QTabWidget* Tabs() const { return m_tabs; }
    QString StatusText() const;

    void OnRefresh() override;
    void OnOptions() override;
    void OnSaveReport(const QString& path) override;

private:
    void UpdateStatus();

    QTabWidget* m_tabs;
    QLabel* m_time;
    std::array<CPageBase*, kTabCount> m_pages{};
};
