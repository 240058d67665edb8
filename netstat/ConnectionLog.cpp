#include "netstat/ConnectionLog.h"

#include <chrono>
#include <ctime>

#include "app/DiagnosticLog.h"
#include "app/FileNotices.h"
#include "app/Language.h"
#include "app/ProgramFolders.h"
#include "app/StringIds.h"
#include "netstat/QuillConnectTable.h"
#include "netstat/RuleText.h"

namespace {

enum Field { kTime, kEvent, kProtocol, kLocalAddress, kLocalPort, kRemoteHost, kRemotePort, kState, kProcess, kCountry };

}  // namespace

std::string CConnectionLog::DefaultFolder() { return GetDataFolder() + kFolderName; }

CConnectionLog::CConnectionLog(CConnectionLogOptions options) : m_options(std::move(options)) {}

CConnectionLog::~CConnectionLog() {
    m_thread.Stop();
    // The writer only appends to files; it ends within one line's time.
    while (m_thread.Wait(1000) == CQuillThread::kWaitTimeout) {
    }
    std::lock_guard lock(m_queueLock);
    for (const CConnectionLogEntry& entry : m_queue) Append(entry, LogDayOf(entry.time));
    m_queue.clear();
}

void CConnectionLog::Start() { m_thread.Start(this); }

void CConnectionLog::SetSink(IConnectionLogSink* sink) {
    std::lock_guard lock(m_sinkLock);
    m_sink = sink;
}

int64_t CConnectionLog::Now() const {
    return m_options.clock ? m_options.clock() : static_cast<int64_t>(std::time(nullptr));
}

std::string CConnectionLog::Text(uint32_t number) const {
    return m_options.text ? m_options.text(number) : GetString(number);
}

void CConnectionLog::Queue(const CConnection& record, uint32_t event) {
    if (!m_logging) return;
    CConnectionLogEntry entry{record, event, Now(), {}};
    entry.record.predecessor = nullptr;
    // UDP sockets have no remote end in the log, whatever they are connected to.
    if (!record.IsTcp()) {
        entry.record.remoteAddress = CIpAddress();
        entry.record.remotePort = 0;
    }
    if (m_logHostname && m_options.hostName) entry.remoteHost = m_options.hostName(entry.record.remoteAddress);
    {
        std::lock_guard lock(m_queueLock);
        m_queue.push_back(std::move(entry));
    }
    m_wake.notify_one();
}

void CConnectionLog::Run() {
    for (;;) {
        CConnectionLogEntry entry;
        {
            std::unique_lock lock(m_queueLock);
            m_wake.wait_for(lock, std::chrono::milliseconds(100), [&] { return m_stopping || !m_queue.empty(); });
            if (m_stopping) return;  // the destructor writes what is left
            if (m_queue.empty()) continue;
            entry = std::move(m_queue.front());
            m_queue.pop_front();
        }
        Write(entry);
    }
}

void CConnectionLog::Stop() {
    {
        std::lock_guard lock(m_queueLock);
        m_stopping = true;
    }
    m_wake.notify_all();
}

bool CConnectionLog::Append(const CConnectionLogEntry& entry, const CLogDay& day) {
    const int error = AppendLogLine(m_options.folder, day, FormatLine(entry));
    if (error) {
        ++m_lostLines;
        ++m_lostSinceLastLine;
        ReportLinesLost(LogDayPath(m_options.folder, day), error, m_lostLines);
        return false;
    }
    ++m_writtenLines;
    if (m_lostSinceLastLine) {
        Log("CConnectionLog::Write", "  %llu lines lost before this one",
            static_cast<unsigned long long>(m_lostSinceLastLine));
        m_lostSinceLastLine = 0;
    }
    return true;
}

void CConnectionLog::Write(const CConnectionLogEntry& entry) {
    const CLogDay day = LogDayOf(entry.time);
    if (!Append(entry, day)) return;
    std::lock_guard lock(m_sinkLock);
    if (m_sink) m_sink->OnLogLineWritten(entry, day);
}

std::vector<std::string> CConnectionLog::Fields(const CConnectionLogEntry& entry) const {
    const CConnection& record = entry.record;
    const std::string remoteHost = entry.remoteHost.empty() ? record.remoteAddress.ToText() : entry.remoteHost;
    const uint32_t eventText = entry.event == kLogEventNew       ? IDS_LOG_EVENT_ADDED
                               : entry.event == kLogEventChanged ? IDS_LOG_EVENT_CHANGED
                               : entry.event == kLogEventClosed  ? IDS_LOG_EVENT_REMOVED
                               : entry.event == kLogEventPresent ? IDS_LOG_EVENT_PRESENT
                                                                 : IDS_NOT_AVAILABLE;
    return {
        LogTimeOf(entry.time),
        Text(eventText),
        record.IsTcp() ? "TCP" : "UDP",
        record.localAddress.ToText(),
        PortToText(record.localPort),
        remoteHost,
        PortToText(record.remotePort),
        CQuillConnectTable::GetStateName(record.state),
        record.processName.empty() ? " " : record.processName,
        record.countryName,
    };
}

std::string CConnectionLog::FormatLine(const CConnectionLogEntry& entry) const { return FormatLogLine(Fields(entry)); }

std::vector<std::string> CConnectionLog::FormatRow(const CConnectionLogEntry& entry) const {
    std::vector<std::string> row = Fields(entry);
    if (entry.record.state == kStateListen) row[kRemoteHost] = row[kRemotePort] = Text(IDS_NOT_AVAILABLE);
    return row;
}
