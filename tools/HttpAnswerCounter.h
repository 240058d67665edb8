#pragma once
// An observer of the checker that counts the answers it records and lets a
// caller wait, with a limit, until a number of them has come: the report
// verb waits on it for its one pass, tests and the benchmark for their checks.
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "tools/HttpChecker.h"

class CHttpAnswerCounter : public IHttpCheckerObserver {
public:
    void OnItemChanged(uint64_t) override {
        std::lock_guard lock(m_mutex);
        ++m_count;
        m_changed.notify_all();
    }
    // True once `count` answers in all have come; false after `limit`.
    bool WaitFor(int count, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] { return m_count >= count; });
    }
    int Count() {
        std::lock_guard lock(m_mutex);
        return m_count;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_count = 0;
};
