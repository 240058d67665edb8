#pragma once
// The NetStat tool: the connections list, the connection rules and the
// connection log as three tabs above a status bar with the table's counts,
// the rule count, the Auto Refresh and Logging switches (clickable) and the
// time of the last refresh.
#include <QWidget>

#include "app/ui/PageBase.h"
#include "netstat/ui/ConnectPage.h"

class CConLoggingPage;
class CConMonitorPage;
class QLabel;
class QPushButton;
class QTabWidget;

class CNetstatPage : public CPageBase {
    Q_OBJECT
public:
    explicit CNetstatPage(QWidget* parent = nullptr, CConnectPageSources sources = {});
    ~CNetstatPage() override;

    CConnectPage* ConnectPage() const { return m_connect; }
    QTabWidget* Tabs() const { return m_tabs; }
    CConMonitorPage* RulesPage() const { return m_rules; }
    // The six panes: TCP count, UDP count, rule count, Auto Refresh,
    // Logging, last refresh.
    QString PaneText(int pane) const;
    QPushButton* AutoRefreshPane() const { return m_autoRefresh; }
    QPushButton* LoggingPane() const { return m_logging; }
    QLabel* OwnersPane() const { return m_owners; }

    void OnRefresh() override;
    void OnOptions() override;
    void OnSaveReport(const QString& path) override;
    bool IsCommandEnabled(int command) const override;
    bool IsCommandChecked(int command) const override;
    void OnCommand(int command) override;
    QList<QAction*> ViewMenuActions() const override;

    // Rewrites the panes.
    void UpdateStatus();

private:
    void AddToRules(const CConnection& record, bool hide);

    QTabWidget* m_tabs = nullptr;
    CConnectPage* m_connect = nullptr;
    CConMonitorPage* m_rules = nullptr;
    CConLoggingPage* m_logPage = nullptr;
    QLabel* m_tcp = nullptr;
    QLabel* m_udp = nullptr;
    QLabel* m_ruleCount = nullptr;
    QPushButton* m_autoRefresh = nullptr;
    QPushButton* m_logging = nullptr;
    QLabel* m_time = nullptr;
    QLabel* m_owners = nullptr;
};
