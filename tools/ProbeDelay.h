#pragma once
// The pause of a probe worker between two probes: an auto-reset event that
// Stop sets to cut the pause short (see CPingRun, CTraceRun).
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class CProbeDelay {
public:
    void Set() {
        std::lock_guard lock(m_mutex);
        m_set = true;
        m_wake.notify_all();
    }
    void Reset() {
        std::lock_guard lock(m_mutex);
        m_set = false;
    }
    // Waits until Set or for at most `milliseconds`; true when it was set
    // (the event is then reset).
    bool Wait(uint32_t milliseconds) {
        std::unique_lock lock(m_mutex);
        const bool set = m_wake.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_set; });
        m_set = false;
        return set;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_set = false;
};
