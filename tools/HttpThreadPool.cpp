/*
 * Keeps the checker's workers at a requested count and hands out idle ones. A worker removed while
 * busy is told to retire and is parked in a second list. ReapRetired runs first in SetCount and
 * IdleWorker; it joins and destroys the retired workers whose thread has ended, so shrinking the
 * list never waits for a check.
 */
#include "tools/HttpThreadPool.h"

#include "core/QuillException.h"

void CHttpThreadPool::Dispose(std::unique_ptr<CHttpThread> worker) { worker->StopAndJoin(); }

void CHttpThreadPool::ReapRetired() {
    // The iterator moves on only past a worker that is still running; erase returns the next one.
    for (auto it = m_retiring.begin(); it != m_retiring.end();) {
        if ((*it)->IsRunning()) {
            ++it;
            continue;
        }
        Dispose(std::move(*it));
        it = m_retiring.erase(it);
    }
}

void CHttpThreadPool::SetCount(size_t count) {
    ReapRetired();
    while (m_workers.size() < count) {
        auto worker = std::make_unique<CHttpThread>(m_factory());
        try {
            // A worker that cannot start still counts towards the size, so SetCount does not retry
            // it on a later call.
            worker->Start();
        } catch (const CQuillException&) {
            // Kept, not running: IsIdle workers that do not run get no work.
        }
        m_workers.push_back(std::move(worker));
    }
    while (m_workers.size() > count) {
        std::unique_ptr<CHttpThread> worker = std::move(m_workers.back());
        m_workers.pop_back();
        if (worker->IsIdle()) {
            Dispose(std::move(worker));
        } else {
            worker->Retire();
            m_retiring.push_back(std::move(worker));
        }
    }
}

CHttpThread* CHttpThreadPool::IdleWorker() {
    ReapRetired();
    for (const auto& worker : m_workers)
        if (worker->IsIdle() && worker->IsRunning()) return worker.get();
    return nullptr;
}

void CHttpThreadPool::StopAll() {
    // Ask every worker first, so that their checks wind down together.
    for (const auto& worker : m_workers) worker->Stop();
    for (const auto& worker : m_retiring) worker->Stop();
    for (auto& worker : m_workers) Dispose(std::move(worker));
    for (auto& worker : m_retiring) Dispose(std::move(worker));
    m_workers.clear();
    m_retiring.clear();
}
