/*
 * Turns connection events into log entries, and log entries into text. Queue copies the record
 * with its predecessor link cleared, blanks the remote end of non-TCP records, stamps the time and
 * may add the host name before pushing the entry to the writer. The writer later formats each
 * entry through the lambda given in the constructor. Fields builds the ten columns that the file
 * line (FormatLine) and the log page's row (FormatRow) share, so both read an entry the same way.
 */
#include "netstat/ConnectionLog.h"

#include <ctime>

#include "app/Language.h"
#include "app/ProgramFolders.h"
#include "app/StringIds.h"
#include "netstat/QuillConnectTable.h"
#include "monitor/RuleText.h"

namespace {

// Positions in the vector Fields returns; FormatRow indexes its row with them, so this order must
// match the list Fields builds.
enum Field { kTime, kEvent, kProtocol, kLocalAddress, kLocalPort, kRemoteHost, kRemotePort, kState, kProcess, kCountry };

}  // namespace

std::string CConnectionLog::DefaultFolder() { return GetDataFolder() + kFolderName; }

// m_options is declared before m_writer, so it is already moved in when m_options.folder is read
// here.
CConnectionLog::CConnectionLog(CConnectionLogOptions options)
    : m_options(std::move(options)),
      m_writer(m_options.folder, "CConnectionLog::Write", [this](const CConnectionLogEntry& entry) { return FormatLine(entry); }) {}

int64_t CConnectionLog::Now() const {
    // A clock given in the options replaces the system time, which also decides the day file an
    // entry goes to.
    return m_options.clock ? m_options.clock() : static_cast<int64_t>(std::time(nullptr));
}

std::string CConnectionLog::Text(uint32_t number) const {
    return m_options.text ? m_options.text(number) : GetString(number);
}

void CConnectionLog::Queue(const CConnection& record, uint32_t event) {
    // Checked when queuing, so entries already pushed are still written after logging is switched
    // off.
    if (!m_logging) return;
    CConnectionLogEntry entry{record, event, Now(), {}};
    entry.record.predecessor = nullptr;
    // UDP sockets have no remote end in the log, whatever they are connected to.
    if (!record.IsTcp()) {
        entry.record.remoteAddress = CIpAddress();
        entry.record.remotePort = 0;
    }
    // The name is looked up here, on the queuing thread, and kept in the entry; if it is empty,
    // Fields falls back to the address text.
    if (m_logHostname && m_options.hostName) entry.remoteHost = m_options.hostName(entry.record.remoteAddress);
    m_writer.Push(std::move(entry));
}

std::vector<std::string> CConnectionLog::Fields(const CConnectionLogEntry& entry) const {
    const CConnection& record = entry.record;
    const std::string remoteHost = entry.remoteHost.empty() ? record.remoteAddress.ToText() : entry.remoteHost;
    // An event code outside the four known ones is logged with the not-available text.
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
    // Only the page row blanks a listener's remote end; the file line keeps its address and port
    // text.
    if (entry.record.state == kStateListen) row[kRemoteHost] = row[kRemotePort] = Text(IDS_NOT_AVAILABLE);
    return row;
}
