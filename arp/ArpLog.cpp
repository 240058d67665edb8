/*
 * Formats ARP neighbour events into log lines and hands them to a daily log writer. Add stamps an
 * entry copy with the event and the current time from the injectable clock and queues it. The
 * writer calls back into FormatLine, which joins the five Fields values. Tests can replace the
 * folder, the clock and the language lookup through the options.
 */
#include "arp/ArpLog.h"

#include <ctime>

#include "app/Language.h"
#include "app/ProgramFolders.h"
#include "app/StringIds.h"
#include "arp/ArpText.h"
#include "platform/IpAddress.h"

std::string CArpLog::DefaultFolder() { return GetDataFolder() + kFolderName; }

// m_options is declared, and so built, before m_writer. The formatter lambda reads it through
// `this` when lines are written.
CArpLog::CArpLog(CArpLogOptions options)
    : m_options(std::move(options)),
      m_writer(m_options.folder.empty() ? DefaultFolder() : m_options.folder, "CArpLoggingPage::Run",
               [this](const CArpLogEntry& entry) { return FormatLine(entry); }) {}

int64_t CArpLog::Now() const {
    // The injected clock wins, so tests can fix the time stamped on entries and used for Today().
    return m_options.clock ? m_options.clock() : static_cast<int64_t>(std::time(nullptr));
}

void CArpLog::Add(const CArpEntry& entry, uint32_t event) { m_writer.Push({entry, event, Now()}); }

std::vector<std::string> CArpLog::Fields(const CArpLogEntry& entry) const {
    const CArpEntry& record = entry.record;
    // Any event number other than the three known ones is shown as not available.
    const uint32_t eventText = entry.event == kArpLogAdded     ? IDS_LOG_EVENT_ADDED
                               : entry.event == kArpLogChanged ? IDS_LOG_EVENT_CHANGED
                               : entry.event == kArpLogRemoved ? IDS_LOG_EVENT_REMOVED
                                                               : IDS_NOT_AVAILABLE;
    const std::string address = record.address.ToText();  // IPv6 in its RFC 5952 form
    return {
        LogTimeOf(entry.time),
        m_options.text ? m_options.text(eventText) : GetString(eventText),
        address,
        record.hostName.empty() ? address : record.hostName,
        MacText(record.hardware.data(), record.hardwareLength),
    };
}
