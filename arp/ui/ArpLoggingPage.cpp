/*
 * Builds the ARP log tab's five-column browser and starts the CArpLog writer when constructed.
 * Each entry the cache page reports is queued to the log only while the Logging setting is
 * nonzero. Each line the writer reports as written is posted as a live row built from the log's
 * own fields. The destructor detaches the page as sink before freeing the log.
 */
#include "arp/ui/ArpLoggingPage.h"

#include "app/DiagnosticLog.h"
#include "app/SettingsKeys.h"
#include "app/StringIds.h"
#include "app/ui/UiText.h"

namespace {
CArpSettings& Arp() { return AppSettings().Arp; }
}  // namespace

CArpLoggingPage::CArpLoggingPage(CArpLogOptions options, QWidget* parent)
    : CLogBrowserPage(parent), m_log(std::make_unique<CArpLog>(std::move(options))) {
    constexpr const char* kFunction = "CArpLoggingPage::OnInitDialog";
    Log(kFunction, "# Prepare form.");
    setObjectName(QStringLiteral("ArpLoggingPage"));
    setWindowTitle(TrPlain(IDS_ARP_TAB_LOG));
    BuildBrowser({{IDS_COL_TIME, 60},  // "hh:mm:ss" in full
                  {IDS_COL_EVENT, 70},
                  {IDS_COL_IP_ADDRESS, 95},
                  {IDS_COL_HOST_NAME, 120},
                  {IDS_COL_MAC_ADDRESS, 140}},  // as wide as the cache list's
                 SettingsNames::kArpLogger, m_log->GetFolder());
    // The sink is set before the writer starts, so lines written from the first one on are
    // reported to this page.
    m_log->SetSink(this);
    StartWriter(kFunction, [this] { m_log->Start(); }, IDS_ARP_LOG_THREAD_FAILED, IDS_ARP_LOG_THREAD_FAILED_2);
    Log(kFunction, "# Done.");
}

CArpLoggingPage::~CArpLoggingPage() {
    // No more rows for this window; the log then writes what is still queued.
    m_log->SetSink(nullptr);
    m_log.reset();
}

void CArpLoggingPage::Queue(const CArpEntry& entry, uint32_t event) {
    // With logging off, the entry is dropped here and never reaches the writer's queue.
    if (IsLoggingOn()) m_log->Add(entry, event);
}

bool CArpLoggingPage::IsLoggingOn() const { return Arp().Logging.Get() != 0; }

void CArpLoggingPage::SetLoggingOn(bool on) { Arp().Logging.Set(on ? 1 : 0); }

void CArpLoggingPage::OnLogLineWritten(const CArpLogEntry& entry, const CLogDay& day) {
    // The entry is captured by value because PostLiveRow builds the row's fields later, through
    // the log.
    PostLiveRow(day, [this, entry] { return m_log->Fields(entry); });
}
