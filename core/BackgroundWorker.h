#pragma once
// A queue of tasks on one CQuillThread, for slow look-ups a page asks for
// (desktop icons, process details, package versions). Tasks run one at a
// time in the order posted; a task hands its answer to the user-interface
// thread through the page's guarded poster. The destructor drops the tasks
// that have not started and joins the running one, so an owner that keeps
// the worker as its last member never has a task running after it is gone.
// A task that throws is reported and the worker goes on.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "core/QuillThread.h"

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
    void Run(std::stop_token stop);

    std::mutex m_lock;
    std::condition_variable_any m_wake;
    std::deque<std::function<void()>> m_tasks;
    CQuillThread m_thread;  // last: joined before the queue goes
};
