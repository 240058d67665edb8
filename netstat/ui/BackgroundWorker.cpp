/*
 * Runs posted tasks one at a time on a thread started in the constructor. Tasks are taken from a
 * deque guarded by m_lock, and the thread is woken through m_wake. The destructor sets the stop
 * flag and clears the queue under the lock before joining, so only a task already running
 * finishes. m_thread is declared last, so the thread starts only after the lock, queue and flag
 * exist.
 */
#include "netstat/ui/BackgroundWorker.h"

#include <exception>

#include "app/DiagnosticLog.h"

CBackgroundWorker::CBackgroundWorker() : m_thread([this] { Run(); }) {}

CBackgroundWorker::~CBackgroundWorker() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stopping = true;
        m_tasks.clear();
    }
    m_wake.notify_one();
    m_thread.join();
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

void CBackgroundWorker::Run() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
            // Stopping wins over the queue: once the flag is set, the loop returns without running
            // any task still queued.
            if (m_stopping) return;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        // A task that fails is logged and dropped; the worker goes on with the next.
        try {
            task();
        } catch (const std::exception& error) {
            Log("CBackgroundWorker::Run", "  exception: %s", error.what());
        } catch (...) {
            Log("CBackgroundWorker::Run", "  exception");
        }
    }
}
