#include "netstat/ui/ConLoggingPage.h"

#include "app/DiagnosticLog.h"
#include "app/SettingsKeys.h"
#include "app/StringIds.h"
#include "app/ui/UiText.h"
#include "names/HostCache.h"

namespace {
CNetStatSettings& Settings() { return AppSettings().NetStat; }
bool LoggingOn() { return Settings().Logging.Get() != 0; }

CConnectionLogOptions DefaultOptions() {
    CConnectionLogOptions options;
    options.folder = CConnectionLog::DefaultFolder();
    options.hostName = [](const CIpAddress& address) { return CQuillHostCache::GetInstance().Find(address); };
    return options;
}
}  // namespace

// The connections page's log listener: queues records into the log while the
// "Logging" setting is on, whoever switched it.
// When logging begins it first logs what is already there ("Present").
class CConLoggingPage::CSettingListener : public IConnectListener {
public:
    explicit CSettingListener(CConnectionLog& log) : m_log(log) {}
    void OnConnectionAdded(CConnection& record) override {
        if (Prepare(&record)) m_log.OnConnectionAdded(record);
    }
    void OnConnectionChanged(CConnection& record) override {
        if (Prepare(nullptr)) m_log.OnConnectionChanged(record);
    }
    void OnConnectionClosed(CConnection& record) override {
        if (Prepare(nullptr)) m_log.OnConnectionClosed(record);
    }
    void OnRuleMatched(CConRule&, CConnection&) override {}
    void OnRulesChanged() override {}

    void SetPresentRecords(PresentRecords records) {
        m_present = std::move(records);
        Prepare(nullptr);
    }
    // The "Logging" setting may have changed: when logging begins now, the
    // connections already there are logged at once.
    void SettingChanged() { Prepare(nullptr); }

private:
    // `added`: the record about to get its "Added" line, so not "Present" too.
    bool Prepare(const CConnection* added) {
        const bool on = LoggingOn();
        const bool begins = on && !m_wasOn;
        m_wasOn = on;
        if (!on) return false;
        m_log.SetLogHostname(Settings().LogHostname.Get() != 0);
        if (begins && m_present) {
            m_present([&](const CConnection& record) {
                if (&record != added) m_log.OnConnectionPresent(record);
            });
        }
        return true;
    }
    CConnectionLog& m_log;
    PresentRecords m_present;
    bool m_wasOn = false;
};

CConLoggingPage::CConLoggingPage(QWidget* parent) : CConLoggingPage(DefaultOptions(), parent) {}

CConLoggingPage::CConLoggingPage(CConnectionLogOptions options, QWidget* parent)
    : CLogBrowserPage(parent), m_log(std::make_unique<CConnectionLog>(std::move(options))),
      m_listener(std::make_unique<CSettingListener>(*m_log)) {
    constexpr const char* kFunction = "CConLoggingPage::OnInitDialog";
    Log(kFunction, "# Prepare form.");
    setObjectName(QStringLiteral("ConLoggingPage"));
    BuildBrowser({{IDS_COL_TIME, 60},  // "hh:mm:ss" in full
                  {IDS_COL_EVENT, 70},
                  {IDS_COL_PROTOCOL, 40},
                  {IDS_COL_LOCAL_ADDRESS, 105},
                  {IDS_COL_LOCAL_PORT, 70},
                  {IDS_COL_REMOTE_ADDRESS, 105},
                  {IDS_COL_REMOTE_PORT, 70},
                  {IDS_COL_STATE, 90, Qt::AlignHCenter},
                  {IDS_COL_PROCESS, 100},
                  {IDS_COL_COUNTRY, 100}},
                 SettingsNames::kNetStatLogger, m_log->GetFolder());
    m_log->SetLogging(true);  // the listener asks the setting
    m_log->SetSink(this);
    StartWriter(kFunction, [this] { m_log->Start(); }, IDS_CONNECT_LOG_THREAD_FAILED, IDS_CONNECT_LOG_THREAD_FAILED_2);
    Log(kFunction, "# Done.");
}

CConLoggingPage::~CConLoggingPage() {
    // No more rows for this window; the log then writes what is still queued.
    m_log->SetSink(nullptr);
    m_log.reset();
}

IConnectListener* CConLoggingPage::LogListener() { return m_listener.get(); }

void CConLoggingPage::SetPresentRecords(PresentRecords records) { m_listener->SetPresentRecords(std::move(records)); }

void CConLoggingPage::OnLogLineWritten(const CConnectionLogEntry& entry, const CLogDay& day) {
    PostLiveRow(day, [this, entry] { return m_log->FormatRow(entry); });
}

bool CConLoggingPage::IsLoggingOn() const { return LoggingOn(); }

void CConLoggingPage::SetLoggingOn(bool on) {
    Settings().Logging.Set(on ? 1 : 0);
    m_listener->SettingChanged();
}

void CConLoggingPage::OnOptions() {
    CPageBase::OnOptions();
    m_log->SetLogHostname(Settings().LogHostname.Get() != 0);
    m_listener->SettingChanged();
}
