/*
 * Runs posted tasks one at a time on a single thread. Post fills a locked deque, and the thread's
 * loop drains it.
 */
#include "core/BackgroundWorker.h"

CBackgroundWorker::CBackgroundWorker() {
    m_thread.Start([this](std::stop_token stop) { Run(stop); });
}

CBackgroundWorker::~CBackgroundWorker() {
    // Clearing first means the stop ends the wait at once. Otherwise the wait keeps returning
    // true, and the tasks still queued would all run before the loop exits.
    DropPending();
    m_thread.StopAndJoin();
}

void CBackgroundWorker::Post(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_one();
}

void CBackgroundWorker::DropPending() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_tasks.clear();
}

void CBackgroundWorker::Run(std::stop_token stop) {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            // The token wakes the wait when a stop is asked.
            if (!m_wake.wait(lock, stop, [this] { return !m_tasks.empty(); })) return;
            // The task is moved out under the lock and run after the lock is released, so a
            // running task can Post again without deadlocking.
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        CQuillThread::RunReportingErrors(task);
    }
}
