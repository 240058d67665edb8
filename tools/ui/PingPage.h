#pragma once
// The Ping tool page: probes one host with echo requests on a worker, one row
// per probe, with running statistics in seven panes under the list.
#include "tools/PingRun.h"
#include "tools/PingStatistics.h"
#include "tools/ui/ProbePage.h"

class QCheckBox;
class QSpinBox;

class CPingPage : public CProbePage, private IPingProbeListener {
    Q_OBJECT
public:
    explicit CPingPage(QWidget* parent = nullptr, IcmpEchoFactory engineFactory = {});
    ~CPingPage() override;

    void ClearList() override;
    const CPingStatistics& Statistics() const { return m_statistics; }

    QSpinBox* PacketsBox() const { return m_packets; }
    QSpinBox* DelayBox() const { return m_delay; }
    QCheckBox* UntilInterruptBox() const { return m_interrupt; }

protected:
    void Start() override;
    void Stop() override;
    QVector<int> SendToTools() const override;
    std::string ReportHeader() const override;
    std::vector<report::Section> ReportSections() const override;
    bool ShowBarSetting() const override;

private:
    // The worker's reports, each run on the page's thread.
    bool OnBeginProbe() override;
    bool OnProbeResult(const IcmpEchoResult& result) override;
    void OnRunFinished() override;
    bool BeginProbe();
    void ShowResult(const IcmpEchoResult& result);
    void Finished();

    void TakeFields();
    void UpdatePanes();

    QSpinBox* m_packets;
    QSpinBox* m_delay;
    QCheckBox* m_interrupt;
    QSpinBox* m_timeout;
    QCheckBox* m_dontFragment;
    QCheckBox* m_dns;
    QSpinBox* m_size;
    QSpinBox* m_ttl;
    CPingStatistics m_statistics;
    CPingRun m_run;
    bool m_running = false;  // the worker is between its start and its end
};
