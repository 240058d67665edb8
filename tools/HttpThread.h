#pragma once
// A checker worker: one thread, one request. The checker hands it a job
// while it is idle and wakes it; the worker runs the check, reports through
// the request's listener and is idle again. Stop ends it within about a
// second, cancelling a check in flight (which then reports nothing); the
// destructor stops and joins.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "core/Executable.h"
#include "core/QuillThread.h"
#include "tools/HttpRequest.h"

class CHttpThread : public IExecutable {
public:
    explicit CHttpThread(std::unique_ptr<CHttpRequest> request);
    ~CHttpThread() override;

    // Starts the thread; throws CQuillException when it cannot be created.
    void Start();
    // Gives the idle worker a job and wakes it; false when it is busy or not running.
    bool Dispatch(CHttpJob job);
    // The check in flight ends normally, then the worker ends.
    void Retire() { m_retire = true; }

    bool IsIdle() const { return !m_busy; }
    bool IsRunning() const { return m_thread.IsRunning(); }
    // Stops the worker and waits for its end.
    void StopAndJoin() { m_thread.StopAndJoin(); }

    void Run() override;
    void Stop() override;

private:
    void RunCheck();

    std::unique_ptr<CHttpRequest> m_request;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_woken = false;               // the auto-reset wake event
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_busy{false};
    std::atomic<bool> m_retire{false};
    CQuillThread m_thread;  // last: joined before the rest goes
};
