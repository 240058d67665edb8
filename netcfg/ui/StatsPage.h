#pragma once
// The Statistics tool: the TCP, UDP, IP and ICMP counters on four tabs,
// refreshed together on a timer ("AutoRefresh", "Interval" of the
// "Statistics" settings) or on command.
#include <QWidget>
#include <memory>

#include "app/ui/PageBase.h"
#include "netcfg/QuillStatistics.h"

class CExtReportCtrl;
class QTabWidget;
class QTimer;

class CStatsPage : public CPageBase {
    Q_OBJECT
public:
    // Null `engine` reads the kernel's counters; tests pass one on fakes.
    explicit CStatsPage(QWidget* parent = nullptr, std::unique_ptr<CQuillStatistics> engine = nullptr);
    ~CStatsPage() override;

    void OnRefresh() override;
    void OnSaveReport(const QString& path) override;

    QTabWidget* Tabs() const { return m_tabs; }
    CExtReportCtrl* TabList(StatsTab tab) const { return m_lists[int(tab)]; }
    bool IsAutoRefreshing() const;
    void SetAutoRefresh(bool on);

private:
    CExtReportCtrl* MakeTab(StatsTab tab);
    void Fill(StatsTab tab);
    void ShowContextMenu(StatsTab tab, const QPoint& position);

    std::unique_ptr<CQuillStatistics> m_engine;
    QTabWidget* m_tabs = nullptr;
    CExtReportCtrl* m_lists[4] = {};
    QTimer* m_timer = nullptr;
};
