/*
 * Runs the Ping tool page on top of CProbePage. The page builds its option fields from the ping
 * settings. Start copies the fields back to the settings, resolves the target, opens and
 * configures the echo engine, and hands m_run to the worker thread. The worker's three callbacks
 * are forwarded through CallOnPage to the page's thread. There BeginProbe appends a numbered row,
 * ShowResult fills it and feeds m_statistics, and Finished puts the button back to idle.
 * m_statistics supplies both the status panes and the report's summary section.
 */
#include "tools/ui/PingPage.h"

#include <QCheckBox>
#include <QSpinBox>
#include <unistd.h>

#include "app/SettingsKeys.h"
#include "app/StringIds.h"
#include "app/ui/Commands.h"
#include "app/ui/UiText.h"
#include "controls/ExtReportCtrl.h"
#include "names/HostCache.h"
#include "tools/IcmpPacket.h"
#include "tools/ProbeReport.h"
#include "tools/ui/ProbeBarDelegate.h"

namespace {
CPingSettings& Ping() { return AppSettings().Ping; }

}  // namespace

// m_run can take Engine() here because the CProbePage base, which creates the engine, is fully
// built before any member is initialised.
CPingPage::CPingPage(QWidget* parent, IcmpEchoFactory engineFactory)
    : CProbePage(tool::Ping, Ping(), IDS_PING_BUTTON, std::move(engineFactory), parent), m_run(Engine(), *this) {
    CPingSettings& s = Ping();
    // AddSpin clamps each stored value to its range, so a stored TTL of 300 appears as 255.
    m_packets = AddSpin(0, 0, IDS_LABEL_PACKETS, 1, 1000, s.Number.Get());
    m_delay = AddSpin(0, 1, IDS_LABEL_DELAY, 1, 120000, s.Delay.Get());
    m_timeout = AddSpin(0, 2, IDS_LABEL_TIMEOUT, 1, 120, s.Timeout.Get());
    m_interrupt = AddCheck(0, 3, IDS_LABEL_UNTIL_INTERRUPT, s.Interrupt.Get() != 0);
    m_size = AddSpin(1, 0, IDS_LABEL_SIZE, 0, 65503, s.Size.Get());
    m_ttl = AddSpin(1, 1, IDS_LABEL_TTL, 1, 255, s.TTL.Get());
    m_dontFragment = AddCheck(1, 2, IDS_LABEL_DONT_FRAGMENT, s.NotFragmented.Get() != 0);
    m_dns = AddCheck(1, 3, IDS_LABEL_DNS_RESOLVING, s.EnableDNS.Get() != 0);
    // The packet count is disabled while "until interrupt" is checked, because BeginProbe ignores
    // the count then.
    m_packets->setEnabled(!m_interrupt->isChecked());
    connect(m_interrupt, &QCheckBox::toggled, this, [this](bool on) { m_packets->setEnabled(!on); });
    // Pane 0 shows the running state, and the later panes take PingSummary's fields in order;
    // SetPane drops any field beyond the last pane.
    AddPanes({110, 85, 85, 90, 80, 80, 80, 80});
    UpdatePanes();
    OnOptions();
}

// The worker is joined here, before m_run and the fields are destroyed, because its callbacks use
// both. The base destructor's second FinishWorker call then returns at once.
CPingPage::~CPingPage() {
    FinishWorker();
    TakeFields();
}

// Checkboxes are stored as 0 or 1.
void CPingPage::TakeFields() {
    CPingSettings& s = Ping();
    s.Number.Set(m_packets->value());
    s.Delay.Set(m_delay->value());
    s.Timeout.Set(m_timeout->value());
    s.Interrupt.Set(m_interrupt->isChecked() ? 1 : 0);
    s.Size.Set(m_size->value());
    s.TTL.Set(m_ttl->value());
    s.NotFragmented.Set(m_dontFragment->isChecked() ? 1 : 0);
    s.EnableDNS.Set(m_dns->isChecked() ? 1 : 0);
}

bool CPingPage::ShowBarSetting() const { return Ping().ShowBar.Get() != 0; }
QVector<int> CPingPage::SendToTools() const { return {tool::Tracer, tool::Whois}; }

// The host cache is consulted only when DNS resolving is on. Size is read from the settings, which
// TakeFields last set at Start.
std::string CPingPage::ReportHeader() const {
    const std::string name = Ping().EnableDNS.Get() ? CQuillHostCache::GetInstance().Find(m_target) : std::string();
    return PingReportHeader(m_target, name, uint32_t(Ping().Size.Get()));
}

void CPingPage::Start() {
    // The fields are saved first, so the settings follow the controls even when resolving or
    // opening fails; those steps show their own messages.
    TakeFields();
    CIpAddress target;
    if (!ResolveTarget(target)) return;
    m_target = target;
    ClearList();
    if (!OpenEngine(target.IsIpv6(), IDS_PING_ICMP_OPEN_FAILED)) return;
    IIcmpEcho& engine = Engine();
    const uint32_t size = uint32_t(m_size->value());
    // The timeout field is in seconds and the engine takes milliseconds, so 2 becomes 2000.
    engine.SetTimeout(uint32_t(m_timeout->value()) * 1000);
    engine.SetReplySize(size);
    engine.SetRequestSize(size);
    engine.SetFragment(!m_dontFragment->isChecked());
    engine.SetTtl(uint8_t(m_ttl->value()));
    engine.SetIdentifier(uint32_t(getpid()));

    m_run.Configure(m_target, uint32_t(m_delay->value()), HostCacheResolver(m_dns->isChecked()));
    // StartWorker can throw; StartStop catches it. In that case m_running, the history and the
    // button keep their idle state.
    StartWorker(m_run);
    m_running = true;
    UpdatePanes();
    AddHostToHistory();
    Ping().Save(CXmlSettings::GetInstance());
    SetIdle(false, IDS_PING_BUTTON);
}

// The button turns idle at once, but m_running stays true until the worker's OnRunFinished reaches
// Finished.
void CPingPage::Stop() {
    m_run.Stop();
    SetIdle(true, IDS_PING_BUTTON);
}

void CPingPage::ClearList() {
    List()->Model()->Clear();
    // A scale of 0 draws no bars until the first reply sets a scale.
    BarDelegate()->SetScale(0);
    m_statistics.Clear();
    UpdatePanes();
}

void CPingPage::UpdatePanes() {
    SetPane(0, Tr(m_running ? IDS_STATUS_RUNNING : IDS_STATUS_READY));
    int pane = 1;
    for (const PingSummaryField& field : PingSummary(m_statistics))
        SetPane(pane++, TrPlain(field.label) + QStringLiteral(": ") + QString::fromStdString(field.value));
}

std::vector<report::Section> CPingPage::ReportSections() const {
    return {probe_report::PingSummarySection(m_statistics)};
}

bool CPingPage::OnBeginProbe() { return CallOnPage<bool>([this] { return BeginProbe(); }, true); }

bool CPingPage::OnProbeResult(const IcmpEchoResult& result) {
    return CallOnPage<bool>(
        [this, &result] {
            ShowResult(result);
            return false;
        },
        true);
}

void CPingPage::OnRunFinished() {
    CallOnPage([this] { Finished(); });
}

bool CPingPage::BeginProbe() {
    // Returning true tells the run to stop. With 4 packets and no interrupt, the fifth call finds
    // Sent() at 4 and stops.
    if (m_statistics.Sent() >= uint32_t(m_packets->value()) && !m_interrupt->isChecked()) return true;
    m_statistics.CountSent();
    CReportModel* model = List()->Model();
    const uint32_t number = m_statistics.Sent();
    const int row = model->AppendRow({QString::number(number), {}, {}, {}, {}, {}});
    // The probe number is stored as row data, so ShowResult can find the row again by number.
    model->SetRowData(row, number);
    ColourRow(row, RowColour::kNew);
    List()->scrollTo(model->index(row, 0));
    return false;
}

void CPingPage::ShowResult(const IcmpEchoResult& result) {
    CReportModel* model = List()->Model();
    int row = -1;
    // The search runs from the bottom and matches the current Sent() count, so the newest probe's
    // row is found first.
    for (int i = model->RowCount() - 1; i >= 0 && row < 0; --i)
        if (model->RowData(i).toUInt() == m_statistics.Sent()) row = i;
    if (row < 0) return;  // the list was cleared while the probe was out
    const bool replied = result.Status == icmp_status::kSuccess;
    FillRow(row, m_statistics.Sent(), result, replied, m_dns->isChecked());
    const uint64_t time = ProbeRoundTripMicroseconds(result);
    // The scale only grows, to the slowest reply so far. With replies of 800 and 1500 µs, the
    // scale becomes 1500 and an 800 µs bar is about half width.
    if (replied && time > BarDelegate()->Scale()) BarDelegate()->SetScale(time);
    m_statistics.CountResult(result.Status, time);
    UpdatePanes();
    // A reply resets the row's colour; a failed probe is marked with the old-row colour.
    ColourRow(row, replied ? RowColour::kNormal : RowColour::kOld);
    List()->scrollTo(model->index(row, 0));
    List()->viewport()->update();
}

void CPingPage::Finished() {
    m_running = false;
    SetIdle(true, IDS_PING_BUTTON);
    UpdatePanes();
}
