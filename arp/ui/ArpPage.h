#pragma once
// The ARP tool: the cache list, the ARP rules and the ARP log as three tabs
// above a status bar with the number of entries, the number of rules, the
// Auto Refresh and Logging switches (clickable) and the time of the last
// refresh.
#include <QWidget>

#include "app/ui/PageBase.h"
#include "arp/ui/ArpCachePage.h"

class CArpLoggingPage;
class CArpMonitorPage;
class QLabel;
class QPushButton;
class QTabWidget;

class CArpPage : public CPageBase {
    Q_OBJECT
public:
    enum Tab { kCacheTab, kRulesTab, kLogTab };

    explicit CArpPage(QWidget* parent = nullptr, CArpPageSources sources = {});
    ~CArpPage() override;

    CArpCachePage* CachePage() const { return m_cache; }
    CArpMonitorPage* RulesPage() const { return m_rulesPage; }
    CArpLoggingPage* LogPage() const { return m_logPage; }
    QTabWidget* Tabs() const { return m_tabs; }
    // The five panes: entries, rules, Auto Refresh, Logging, last refresh.
    QString PaneText(int pane) const;
    QPushButton* AutoRefreshPane() const { return m_autoRefresh; }
    QPushButton* LoggingPane() const { return m_logging; }

    void OnRefresh() override;
    void OnOptions() override;
    void OnSaveReport(const QString& path) override;
    bool IsCommandEnabled(int command) const override;
    bool IsCommandChecked(int command) const override;
    void OnCommand(int command) override;

    // Rewrites the panes.
    void UpdateStatus();

private:
    QTabWidget* m_tabs = nullptr;
    CArpCachePage* m_cache = nullptr;
    CArpMonitorPage* m_rulesPage = nullptr;
    CArpLoggingPage* m_logPage = nullptr;
    QLabel* m_entries = nullptr;
    QLabel* m_rules = nullptr;
    QPushButton* m_autoRefresh = nullptr;
    QPushButton* m_logging = nullptr;
    QLabel* m_time = nullptr;
};
