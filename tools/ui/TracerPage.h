#pragma once
// The Tracer tool page: one row per hop from the start hop to the end hop,
// then (with path ping) every hop found pinged again, round after round.
#include "tools/TraceHops.h"
#include "tools/TraceRun.h"
#include "tools/ui/ProbePage.h"

class QCheckBox;
class QSpinBox;

class CTracerPage : public CProbePage, private ITraceProbeListener {
    Q_OBJECT
public:
    explicit CTracerPage(QWidget* parent = nullptr, IcmpEchoFactory engineFactory = {});
    ~CTracerPage() override;

    void ClearList() override;
    const CTraceHops& Hops() const { return m_hops; }

    QSpinBox* StartHopBox() const { return m_startHop; }
    QSpinBox* EndHopBox() const { return m_endHop; }
    QSpinBox* DelayBox() const { return m_delay; }
    QCheckBox* PathPingBox() const { return m_pathPing; }
    QCheckBox* GoOnUnreachableBox() const { return m_goOn; }

protected:
    void Start() override;
    void Stop() override;
    QVector<int> SendToTools() const override;
    std::string ReportHeader() const override;
    std::vector<report::Section> ReportSections() const override;
    bool ShowBarSetting() const override;

private:
    bool OnBeginProbe() override;
    void OnResolving(const IcmpEchoResult& result) override;
    bool OnProbeResult(const IcmpEchoResult& result) override;
    void OnRunFinished() override;
    bool BeginProbe();
    bool ShowResult(const IcmpEchoResult& result);
    void Finished();
    // Gives the row back its colour: old when its result was highlighted.
    void RestoreRow(int row);

    void TakeFields();

    QSpinBox* m_startHop;
    QSpinBox* m_endHop;
    QSpinBox* m_timeout;
    QSpinBox* m_delay;
    QCheckBox* m_dns;
    QCheckBox* m_pathPing;
    QCheckBox* m_goOn;
    CTraceHops m_hops;
    CTraceRun m_run;
};
