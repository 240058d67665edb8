#pragma once
// The ARP log: each appearance, change and disappearance of a neighbour
// entry becomes one line of the day's file under "logs-arp": time, event,
// address, host name (the address again when there is none) and hardware
// address. The ARP log page queues copies of the entries as the table reports
// them (only while its "Logging" setting is on); a worker thread writes them
// (CDailyLogWriter), each to the file of its own day.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "arp/QuillArpTable.h"
#include "logs/DailyLogWriter.h"
#include "logs/LogFiles.h"

enum : uint32_t { kArpLogAdded = 0, kArpLogChanged = 1, kArpLogRemoved = 2 };

struct CArpLogEntry {
    CArpEntry record;  // a copy taken when the event happened
    uint32_t event = kArpLogAdded;
    int64_t time = 0;  // seconds since 1970
};

using IArpLogSink = IDailyLogSink<CArpLogEntry>;

struct CArpLogOptions {
    std::string folder;                                // the "logs-arp" folder of the data folder when empty
    std::function<int64_t()> clock;                    // seconds since 1970; time() when empty
    std::function<std::string(uint32_t number)> text;  // language texts; GetString when empty
};

class CArpLog {
public:
    static constexpr const char* kFolderName = "logs-arp";
    // The log folder in the data folder.
    static std::string DefaultFolder();

    explicit CArpLog(CArpLogOptions options);
    CArpLog(const CArpLog&) = delete;
    CArpLog& operator=(const CArpLog&) = delete;

    // Starts the writer thread; throws CQuillException when it cannot be created.
    void Start() { m_writer.Start(); }
    void SetSink(IArpLogSink* sink) { m_writer.SetSink(sink); }
    void WhileNoLineIsWritten(const std::function<void()>& body) { m_writer.WhileNoLineIsWritten(body); }

    // Queues the entry as it is now with the event and the current time.
    void Add(const CArpEntry& entry, uint32_t event);

    const std::string& GetFolder() const { return m_writer.GetFolder(); }
    CLogDay Today() const { return LogDayOf(Now()); }
    uint64_t GetLostLines() const { return m_writer.GetLostLines(); }
    uint64_t GetWrittenLines() const { return m_writer.GetWrittenLines(); }

    // The five values of the entry's line (and of its live row).
    std::vector<std::string> Fields(const CArpLogEntry& entry) const;
    std::string FormatLine(const CArpLogEntry& entry) const { return FormatLogLine(Fields(entry)); }

private:
    int64_t Now() const;

    CArpLogOptions m_options;
    // Last: stopped, and flushing what is queued, while the options live.
    CDailyLogWriter<CArpLogEntry> m_writer;
};
