#pragma once
// One worker thread for the slow look-ups of the connections view (desktop
// icons, process details, package versions). Tasks run one at a time in the
// order posted; a task hands its answer to the user-interface thread with a
// queued call on the object that owns the worker. The destructor waits for
// the running task and drops the rest, so an owner that keeps the worker as
// a member never receives an answer after it is gone. A task that throws is
// logged and the worker goes on.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class CBackgroundWorker {
public:
    CBackgroundWorker();
    ~CBackgroundWorker();
    CBackgroundWorker(const CBackgroundWorker&) = delete;
    CBackgroundWorker& operator=(const CBackgroundWorker&) = delete;

    void Post(std::function<void()> task);
    // Drops the tasks that have not started.
    void DropPending();

private:
    void Run();

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    bool m_stopping = false;
    std::thread m_thread;
};
