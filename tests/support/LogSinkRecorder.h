#pragma once
// A log sink for tests of the daily logs: it records "<day file> <event>" for
// every line the writer thread announces and lets the test wait for them.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "logs/LogFiles.h"

namespace testsupport {

// 2026-01-31 23:59:58 in the tests' zone, two hours east of UTC: two lines a
// few seconds apart fall on two days and in two months.
inline constexpr int64_t kLastSecondsOfJanuary = 1769896798;

template <typename SinkInterface, typename Entry>
struct LogSinkRecorder : SinkInterface {
    // Called on the writer thread.
    void OnLogLineWritten(const Entry& entry, const CLogDay& day) override {
        std::lock_guard lock(mutex);
        written.push_back(day.file + " " + std::to_string(entry.event));
        changed.notify_all();
    }
    // The lines so far, once there are `count` of them (fewer after 5 s).
    std::vector<std::string> WaitFor(size_t count) {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(5), [&] { return written.size() >= count; });
        return written;
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> written;
};

}  // namespace testsupport
