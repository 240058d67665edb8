#pragma once
// Background reverse name resolution. Addresses queued with AddRequest are
// looked up one at a time through the host cache on the resolver's own
// thread, smallest address first; every registered listener is then told the
// address is done and reads the name from the host cache.
//
// Listeners are called on the worker thread with the listener lock held, so
// after Abort has returned none is called again. They must hand the address
// to their own thread and return quickly.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>

#include "core/Executable.h"
#include "platform/IpAddress.h"
#include "core/Listeners.h"
#include "core/QuillThread.h"
#include "names/HostCache.h"

class CQuillResolver : public IExecutable {
public:
    static constexpr uint32_t kIdleWaitMs = 500;    // the worker checks its running flag this often when idle
    static constexpr uint32_t kAbortWaitMs = 5000;  // Abort gives a look-up in progress this long to end

    // The process-wide resolver, working on the process-wide host cache.
    static CQuillResolver& GetInstance();

    explicit CQuillResolver(CQuillHostCache& cache);
    ~CQuillResolver() override;
    CQuillResolver(const CQuillResolver&) = delete;
    CQuillResolver& operator=(const CQuillResolver&) = delete;

    // Starts the worker thread (once; a running worker is left alone). Throws
    // CQuillException with the system error code when it cannot be created.
    void Start();
    // Queues an address; one already waiting is not queued twice.
    void AddRequest(const CIpAddress& address);
    // Registers a listener (not owned) until it is removed.
    void AddListener(IResolveListener* listener);
    // Once this returns the listener is not called again: a call in progress
    // on the worker has ended (the worker holds the listener lock while it calls).
    void RemoveListener(IResolveListener* listener);
    // Drops all listeners and waiting requests, stops the worker and waits at
    // most `waitMs` for it to end. True when it ended; a look-up blocked in
    // the system resolver is not interrupted (its result still reaches the
    // cache, but no listener).
    bool Abort(uint32_t waitMs = kAbortWaitMs);

    void Run() override;
    void Stop() override;

private:
    CQuillHostCache& m_cache;

    std::mutex m_queueLock;               // guards m_requests and the wake-up
    std::condition_variable m_wake;
    std::set<CIpAddress> m_requests;
    std::atomic<bool> m_running{false};   // written under m_queueLock so a wait never misses it

    std::recursive_mutex m_listenerLock;  // guards m_listeners; held while they are called
    std::set<IResolveListener*> m_listeners;

    CQuillThread m_worker;
};
