#pragma once
// The writer of a daily log: the user-interface thread queues entries (cheap
// copies taken when the event happens), a worker thread turns each into its
// line and appends it to the file of the entry's own day, so events on either
// side of midnight land in their own files and the window never waits for
// the disk.
//
// `Entry` carries `int64_t time` (seconds since 1970); `format` makes its
// line (FormatLogLine) on the worker thread. After each line written the sink
// is told, still on the worker thread, before the next line is written. The
// destructor stops the worker and then writes whatever is still queued (to
// the files only, not the sink).
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>

#include "core/Executable.h"
#include "core/QuillThread.h"
#include "logs/DailyLogFolder.h"
#include "logs/LogFiles.h"

// Told on the writer thread after each line was appended (a log page posts
// it to its window). It must not wait for the user-interface thread:
// SetSink and WhileNoLineIsWritten wait for it.
template <typename Entry>
class IDailyLogSink {
public:
    virtual ~IDailyLogSink() = default;
    virtual void OnLogLineWritten(const Entry& entry, const CLogDay& day) = 0;
};

template <typename Entry>
class CDailyLogWriter : private IExecutable {
public:
    using Format = std::function<std::string(const Entry&)>;

    // `owner` names the writer in the diagnostic log.
    CDailyLogWriter(std::string folder, std::string owner, Format format)
        : m_folder(std::move(folder), std::move(owner)), m_format(std::move(format)) {}

    ~CDailyLogWriter() override {
        // The writer only appends to files; it ends within one line's time.
        m_thread.StopAndJoin();
        std::lock_guard lock(m_queueLock);
        for (const Entry& entry : m_queue) m_folder.Append(LogDayOf(entry.time), m_format(entry));
        m_queue.clear();
    }
    CDailyLogWriter(const CDailyLogWriter&) = delete;
    CDailyLogWriter& operator=(const CDailyLogWriter&) = delete;

    // Starts the worker; throws CQuillException when it cannot be created.
    void Start() { m_thread.Start(this); }

    void Push(Entry entry) {
        {
            std::lock_guard lock(m_queueLock);
            m_queue.push_back(std::move(entry));
        }
        m_wake.notify_one();
    }

    void SetSink(IDailyLogSink<Entry>* sink) {
        std::lock_guard lock(m_sinkLock);
        m_sink = sink;
    }

    // Runs `body` between two lines: every line appended so far has been
    // told to the sink, and none is appended meanwhile (a log page reading
    // a day's file knows which of the lines it was told are in what it read).
    void WhileNoLineIsWritten(const std::function<void()>& body) {
        std::lock_guard lock(m_sinkLock);
        body();
    }

    const std::string& GetFolder() const { return m_folder.GetPath(); }
    uint64_t GetLostLines() const { return m_folder.GetLostLines(); }
    uint64_t GetWrittenLines() const { return m_folder.GetWrittenLines(); }

private:
    void Run() override {
        for (;;) {
            Entry entry;
            {
                std::unique_lock lock(m_queueLock);
                m_wake.wait_for(lock, std::chrono::milliseconds(100), [&] { return m_stopping || !m_queue.empty(); });
                if (m_stopping) return;  // the destructor writes what is left
                if (m_queue.empty()) continue;
                entry = std::move(m_queue.front());
                m_queue.pop_front();
            }
            const CLogDay day = LogDayOf(entry.time);
            const std::string line = m_format(entry);
            std::lock_guard lock(m_sinkLock);
            if (m_folder.Append(day, line) && m_sink) m_sink->OnLogLineWritten(entry, day);
        }
    }

    void Stop() override {
        {
            std::lock_guard lock(m_queueLock);
            m_stopping = true;
        }
        m_wake.notify_all();
    }

    CDailyLogFolder m_folder;
    Format m_format;
    std::mutex m_queueLock;
    std::condition_variable m_wake;
    std::deque<Entry> m_queue;
    bool m_stopping = false;
    std::mutex m_sinkLock;
    IDailyLogSink<Entry>* m_sink = nullptr;
    CQuillThread m_thread;
};
