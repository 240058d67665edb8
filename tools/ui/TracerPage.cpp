/*
 * Builds the Tracer page's hop-range, time-out, delay and option fields from the tracer settings
 * and writes them back on every start and on destruction. Start configures the ICMP engine and the
 * hop tracker, then hands m_run to the worker; the page is the run's listener, and each listener
 * call runs its handler on the page's thread through CallOnPage. BeginProbe and ShowResult turn
 * the tracker's answers into rows, colours and the bar scale, and Finished gives the last row back
 * its colour and shows the end text. m_hops holds the per-row state that the list mirrors, so it
 * is cleared together with the model.
 */
#include "tools/ui/TracerPage.h"

#include <QCheckBox>
#include <QSpinBox>
#include <unistd.h>

#include "app/SettingsKeys.h"
#include "app/StringIds.h"
#include "app/ui/Commands.h"
#include "app/ui/UiText.h"
#include "controls/ExtReportCtrl.h"
#include "names/HostCache.h"
#include "tools/ProbeReport.h"
#include "tools/ProbeText.h"
#include "tools/ui/ProbeBarDelegate.h"

namespace {
CTracerSettings& Tracer() { return AppSettings().Tracer; }
constexpr uint32_t kTracerIdentifierOffset = 0x8000;  // keeps its replies apart from the ping tool's
}  // namespace

CTracerPage::CTracerPage(QWidget* parent, IcmpEchoFactory engineFactory)
    : CProbePage(tool::Tracer, Tracer(), IDS_TRACE_BUTTON, std::move(engineFactory), parent),
      m_run(Engine(), m_hops, *this) {
    CTracerSettings& s = Tracer();
    m_startHop = AddSpin(0, 0, IDS_LABEL_START_HOP, 1, 254, s.StartHop.Get());
    m_endHop = AddSpin(0, 1, IDS_LABEL_END_HOP, m_startHop->value(), 255, s.EndHop.Get());
    m_timeout = AddSpin(0, 2, IDS_LABEL_TIMEOUT, 1, 120, s.Timeout.Get());
    m_delay = AddSpin(1, 0, IDS_LABEL_DELAY, 1, 120000, s.Delay.Get());
    m_dns = AddCheck(1, 1, IDS_LABEL_DNS_RESOLVING, s.EnableDNS.Get() != 0);
    m_pathPing = AddCheck(1, 2, IDS_LABEL_PATH_PING, s.PingPath.Get() != 0);
    m_goOn = AddCheck(1, 3, IDS_LABEL_GO_ON_UNREACHABLE, s.GoOnUnreachable.Get() != 0);
    // Raising the start hop raises the end hop's minimum with it, so the range can never be
    // entered backwards; QSpinBox pulls the end value up when it falls below the new minimum.
    connect(m_startHop, &QSpinBox::valueChanged, this, [this](int value) { m_endHop->setMinimum(value); });
    AddPanes({110, 300});
    SetPane(0, Tr(IDS_STATUS_READY));
    OnOptions();
}

CTracerPage::~CTracerPage() {
    // The worker is joined before the fields are read back and before m_run and m_hops, which it
    // uses, are destroyed.
    FinishWorker();
    TakeFields();
}

void CTracerPage::TakeFields() {
    CTracerSettings& s = Tracer();
    s.StartHop.Set(m_startHop->value());
    s.EndHop.Set(m_endHop->value());
    s.Timeout.Set(m_timeout->value());
    s.Delay.Set(m_delay->value());
    s.EnableDNS.Set(m_dns->isChecked() ? 1 : 0);
    s.PingPath.Set(m_pathPing->isChecked() ? 1 : 0);
    s.GoOnUnreachable.Set(m_goOn->isChecked() ? 1 : 0);
}

bool CTracerPage::ShowBarSetting() const { return Tracer().ShowBar.Get() != 0; }
QVector<int> CTracerPage::SendToTools() const { return {tool::Ping, tool::Whois}; }

std::string CTracerPage::ReportHeader() const {
    // The host cache is asked for a name only when DNS resolving is on; otherwise the header gets
    // an empty name.
    const std::string name = Tracer().EnableDNS.Get() ? CQuillHostCache::GetInstance().Find(m_target) : std::string();
    return TraceReportHeader(m_target, name);
}

std::vector<report::Section> CTracerPage::ReportSections() const {
    const report::Section end = probe_report::TraceEndSection(m_hops);
    // Save Report gets no further section when the trace has no end text.
    if (end.text.empty()) return {};
    return {end};
}

void CTracerPage::Start() {
    // The fields are stored first, so the settings match the form even when resolving or opening
    // the engine fails below.
    TakeFields();
    CIpAddress target;
    if (!ResolveTarget(target)) return;
    // The target changes only once resolving succeeds, and the list is cleared before the engine
    // opens, so a failed open leaves an empty list.
    m_target = target;
    ClearList();
    if (!OpenEngine(target.IsIpv6(), IDS_TRACE_ICMP_OPEN_FAILED)) return;
    IIcmpEcho& engine = Engine();
    // The field holds seconds; the engine gets the value times 1000, so 5 becomes 5000.
    engine.SetTimeout(uint32_t(m_timeout->value()) * 1000);
    engine.SetReplySize(2048);
    engine.SetRequestSize(64);
    engine.SetFragment(false);  // every probe carries Don't Fragment
    engine.SetIdentifier(uint32_t(getpid()) + kTracerIdentifierOffset);

    // Both casts fit in uint8_t because the spin boxes allow only 1 to 255.
    m_hops.SetHops(uint8_t(m_startHop->value()), uint8_t(m_endHop->value()));
    // A checked "go on" box means the tracker does not stop at an unreachable hop.
    m_hops.SetStopAtUnreachable(!m_goOn->isChecked());
    m_run.Configure(m_target, uint32_t(m_delay->value()), m_pathPing->isChecked(),
                    HostCacheResolver(m_dns->isChecked()));
    StartWorker(m_run);
    SetPane(0, Tr(IDS_STATUS_RUNNING));
    SetPane(1, {});
    AddHostToHistory();
    Tracer().Save(CXmlSettings::GetInstance());
    SetIdle(false, IDS_TRACE_BUTTON);
}

void CTracerPage::Stop() {
    m_run.Stop();
    SetPane(0, Tr(IDS_STATUS_STOPPED));
    SetIdle(true, IDS_TRACE_BUTTON);
}

void CTracerPage::ClearList() {
    List()->Model()->Clear();
    BarDelegate()->SetScale(0);
    m_hops.Clear();
    SetPane(1, {});
}

void CTracerPage::RestoreRow(int row) {
    ColourRow(row, m_hops.RowHighlighted(row) ? RowColour::kOld : RowColour::kNormal);
}

// While the page closes, the run gets true, the same answer as a completed trace.
bool CTracerPage::OnBeginProbe() { return CallOnPage<bool>([this] { return BeginProbe(); }, true); }

void CTracerPage::OnResolving(const IcmpEchoResult& result) {
    // Capturing the result by reference works because the worker waits until the handler has run.
    CallOnPage([this, &result] {
        const int row = m_hops.CurrentRow();
        // The current row may be negative or past the end after a clear; then nothing is written.
        if (row < 0 || row >= List()->Model()->RowCount()) return;
        List()->Model()->SetText(row, 1, QString::fromStdString(result.Address.ToText()));
        List()->Model()->SetText(row, 2, Tr(IDS_STATUS_RESOLVING));
    });
}

bool CTracerPage::OnProbeResult(const IcmpEchoResult& result) {
    return CallOnPage<bool>([this, &result] { return ShowResult(result); }, true);
}

void CTracerPage::OnRunFinished() {
    CallOnPage([this] { Finished(); });
}

bool CTracerPage::BeginProbe() {
    CReportModel* model = List()->Model();
    // The tracker picks the row from the list's current row count; when it answers complete, the
    // run ends without touching the list.
    const CTraceHops::Begin begin = m_hops.BeginProbe(model->RowCount());
    if (begin.complete) return true;
    // A new row starts with its hop number and five empty cells that FillRow fills later.
    if (begin.newRow) model->AppendRow({QString::number(begin.hopNumber), {}, {}, {}, {}, {}});
    if (!m_hops.Tracing()) SetPane(0, Tr(IDS_TRACE_PATH_PING_STATUS));
    if (begin.previousRow != begin.row) RestoreRow(begin.previousRow);
    if (begin.row >= 0) {
        ColourRow(begin.row, RowColour::kNew);
        List()->scrollTo(model->index(begin.row, 0));
    }
    return false;
}

bool CTracerPage::ShowResult(const IcmpEchoResult& result) {
    // Read before ProbeResult updates the tracker, so the branch below goes by the phase the probe
    // belongs to.
    const bool tracing = m_hops.Tracing();
    const CTraceHops::Outcome outcome = m_hops.ProbeResult(result);
    // Ignored results, and rows that no longer exist after a clear, let the run go on unchanged.
    if (outcome.ignored || outcome.row >= List()->Model()->RowCount()) return false;
    const uint32_t hop = List()->Model()->Text(outcome.row, 0).toUInt();
    if (tracing || outcome.answered) {
        // The time column is filled only when the hop answered.
        FillRow(outcome.row, hop, result, outcome.answered, m_dns->isChecked(), true);
    } else {
        // A hop that answered the trace and is silent in a path-ping round
        // keeps its address, name and last time; only the outcome changes.
        List()->Model()->SetText(outcome.row, 3,
                                 QString::fromStdString(MakeProbeCells(hop, result, false, {}, true).outcome));
    }
    BarDelegate()->SetScale(m_hops.Scale());
    List()->Model()->SetRowData(outcome.row, outcome.highlight);
    // A highlighted result is coloured old, any other new; RestoreRow later picks the colour from
    // the same highlight.
    ColourRow(outcome.row, outcome.highlight ? RowColour::kOld : RowColour::kNew);
    List()->scrollTo(List()->Model()->index(outcome.row, 0));
    List()->viewport()->update();
    return outcome.complete;
}

void CTracerPage::Finished() {
    SetIdle(true, IDS_TRACE_BUTTON);
    // The current row is restored before the tracker forgets it, since RestoreRow needs its index.
    RestoreRow(m_hops.CurrentRow());
    m_hops.ForgetCurrentRow();
    SetPane(0, Tr(IDS_STATUS_READY));
    SetPane(1, QString::fromStdString(TraceEndText(m_hops.TraceEnd())));
}
