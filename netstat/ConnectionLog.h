#pragma once
// The connection log: while logging is on, every new connection, state change
// and closed connection becomes one line of the day's CSV file. The view
// queues copies of the records; a worker thread writes them, so the
// user-interface thread never waits for the disk.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "logs/DailyLogWriter.h"
#include "logs/LogFiles.h"
#include "netstat/ConnectListener.h"
#include "netstat/Connection.h"

// kLogEventPresent opens the day's story of a connection that was already
// there when logging began (program start, or logging switched on), so every
// later "Changed" or "Removed" line has a line before it.
enum : uint32_t { kLogEventNew = 0, kLogEventChanged = 1, kLogEventClosed = 2, kLogEventPresent = 3 };

struct CConnectionLogEntry {
    CConnection record;  // a copy; its predecessor link is cleared
    uint32_t event = kLogEventNew;
    int64_t time = 0;    // seconds since 1970
    std::string remoteHost;  // the host cache's name when the entry was queued, or empty
};

// Told on the writer thread after each line was appended (the log page posts
// it to its window: tree nodes for new days, a row when that file is shown).
using IConnectionLogSink = IDailyLogSink<CConnectionLogEntry>;

struct CConnectionLogOptions {
    std::string folder;                                        // the "logs-netstat" folder of the data folder
    std::function<int64_t()> clock;                            // seconds since 1970; time() when empty
    std::function<std::string(const CIpAddress&)> hostName;    // the host cache's name; called where entries are queued
    std::function<std::string(uint32_t number)> text;          // language texts; GetString when empty
};

class CConnectionLog : public IConnectListener {
public:
    static constexpr const char* kFolderName = "logs-netstat";
    // The log folder in the data folder.
    static std::string DefaultFolder();

    explicit CConnectionLog(CConnectionLogOptions options);
    // Stops the writer, then writes whatever is still queued.
    ~CConnectionLog() override = default;
    CConnectionLog(const CConnectionLog&) = delete;
    CConnectionLog& operator=(const CConnectionLog&) = delete;

    // Starts the writer thread; throws CQuillException when it cannot be created.
    void Start() { m_writer.Start(); }

    // The "Logging" and "LogHostname" settings.
    void SetLogging(bool on) { m_logging = on; }
    bool GetLogging() const { return m_logging; }
    void SetLogHostname(bool on) { m_logHostname = on; }
    void SetSink(IConnectionLogSink* sink) { m_writer.SetSink(sink); }
    void WhileNoLineIsWritten(const std::function<void()>& body) { m_writer.WhileNoLineIsWritten(body); }

    const std::string& GetFolder() const { return m_writer.GetFolder(); }
    // The day file events of this moment go to.
    CLogDay Today() const { return LogDayOf(Now()); }

    // Queue an entry while logging is on (the view calls OnConnectionAdded for new records only).
    void OnConnectionAdded(CConnection& record) override { Queue(record, kLogEventNew); }
    void OnConnectionChanged(CConnection& record) override { Queue(record, kLogEventChanged); }
    void OnConnectionClosed(CConnection& record) override { Queue(record, kLogEventClosed); }
    // A connection that was there before logging began.
    void OnConnectionPresent(const CConnection& record) { Queue(record, kLogEventPresent); }
    void OnRuleMatched(CConRule&, CConnection&) override {}
    void OnRulesChanged() override {}

    // The file line: time, event, protocol, local address, local port, remote
    // host, remote port, state, process, country, each followed by ";"
    // (FormatLogLine: no value can split a field or the line).
    std::string FormatLine(const CConnectionLogEntry& entry) const;
    // Lines that could not be written (full disk ...) since the start. The
    // first loss for a file and cause is told to the user (FileNotices.h).
    uint64_t GetLostLines() const { return m_writer.GetLostLines(); }
    // Lines appended to their files since the start.
    uint64_t GetWrittenLines() const { return m_writer.GetWrittenLines(); }
    // The log page's row of a live entry: as the line, with "not available"
    // for the remote end of a listener.
    std::vector<std::string> FormatRow(const CConnectionLogEntry& entry) const;

private:
    void Queue(const CConnection& record, uint32_t event);
    int64_t Now() const;
    std::string Text(uint32_t number) const;
    std::vector<std::string> Fields(const CConnectionLogEntry& entry) const;

    CConnectionLogOptions m_options;
    std::atomic<bool> m_logging{false};
    std::atomic<bool> m_logHostname{true};
    // Last: it is stopped, and writes what is still queued, while the
    // options its lines are made with are still there.
    CDailyLogWriter<CConnectionLogEntry> m_writer;
};
