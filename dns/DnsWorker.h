#pragma once
// The worker thread of a DNS page (CQuillThread on an IExecutable): one task
// at a time. Stop only clears the running flag the task reads: a query
// already sent completes. The worker may be destroyed while its task runs
// (the page goes): the task keeps its own state alive until it ends, and
// reports through whatever guarded channel the page gave it. Exceptions the
// task throws end the task, never the program.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/QuillThread.h"

class CDnsWorker {
public:
    // The task; `running` turns false when the page asks it to stop.
    using Task = std::function<void(const std::atomic<bool>& running)>;

    CDnsWorker() = default;
    ~CDnsWorker();
    CDnsWorker(const CDnsWorker&) = delete;
    CDnsWorker& operator=(const CDnsWorker&) = delete;

    // Starts the task. A task still running is given a second to end first
    // (one that has sent its last report is only returning); false when it
    // still runs. Throws CQuillException when no thread can be made.
    bool Start(Task task);
    void Stop();
    bool IsRunning() const { return m_thread.IsRunning(); }
    // True when the task ended within the time.
    bool Wait(uint32_t milliseconds) { return m_thread.Wait(milliseconds) == CQuillThread::kWaitObject; }

private:
    struct Job;
    std::shared_ptr<Job> m_job;
    CQuillThread m_thread;
};
