#pragma once
// The checker's workers, in list order. Used on one thread (the checker's
// owner); the workers themselves run on their own threads.
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "tools/HttpThread.h"

class CHttpThreadPool {
public:
    using RequestFactory = std::function<std::unique_ptr<CHttpRequest>()>;

    explicit CHttpThreadPool(RequestFactory factory) : m_factory(std::move(factory)) {}
    ~CHttpThreadPool() { StopAll(); }
    CHttpThreadPool(const CHttpThreadPool&) = delete;
    CHttpThreadPool& operator=(const CHttpThreadPool&) = delete;

    // Grows the list with started workers (one whose thread cannot start is
    // kept, not running, and never gets work) or shrinks it from the end: an
    // idle worker is stopped at once, a busy one ends after its check.
    void SetCount(size_t count);
    // The first idle running worker, or null.
    CHttpThread* IdleWorker();
    // Stops every worker, cancelling checks in flight, and empties the list.
    void StopAll();
    size_t Count() const { return m_workers.size(); }

private:
    // Stops a worker, joins its thread and destroys it.
    static void Dispose(std::unique_ptr<CHttpThread> worker);
    void ReapRetired();

    RequestFactory m_factory;
    std::vector<std::unique_ptr<CHttpThread>> m_workers;
    std::vector<std::unique_ptr<CHttpThread>> m_retiring;  // busy when they were removed
};
