#include "names/Resolver.h"

#include <chrono>
#include <string>

CQuillResolver& CQuillResolver::GetInstance() {
    // Never destroyed: a look-up still blocked when Abort gives up keeps its
    // worker running, and it must find the resolver (and the cache) alive at exit.
    static auto* instance = new CQuillResolver(CQuillHostCache::GetInstance());
    return *instance;
}

CQuillResolver::CQuillResolver(CQuillHostCache& cache) : m_cache(cache) {}

CQuillResolver::~CQuillResolver() {
    // The worker uses this object: it must not outlive it. A look-up in
    // progress ends within the resolver's own time-out.
    Abort(0);
    m_worker.Join();
}

void CQuillResolver::Start() {
    if (m_worker.IsRunning()) return;
    // Raised here rather than in Run, so an Abort right after Start is not undone.
    {
        std::lock_guard lock(m_queueLock);
        m_running = true;
    }
    try {
        m_worker.Start(this);
    } catch (...) {
        m_running = false;
        throw;
    }
}

void CQuillResolver::AddRequest(const CIpAddress& address) {
    {
        std::lock_guard lock(m_queueLock);
        m_requests.insert(address);
    }
    m_wake.notify_one();
}

void CQuillResolver::AddListener(IResolveListener* listener) {
    if (!listener) return;
    std::lock_guard lock(m_listenerLock);
    m_listeners.insert(listener);
}

void CQuillResolver::RemoveListener(IResolveListener* listener) {
    std::lock_guard lock(m_listenerLock);
    m_listeners.erase(listener);
}

bool CQuillResolver::Abort(uint32_t waitMs) {
    {
        // Waits for a notification in progress; none follows once the set is empty.
        std::lock_guard listenerLock(m_listenerLock);
        m_listeners.clear();
        std::lock_guard queueLock(m_queueLock);
        m_requests.clear();
    }
    m_wake.notify_all();
    if (m_worker.IsRunning()) Stop();
    return m_worker.Wait(waitMs) == CQuillThread::kWaitObject;
}

void CQuillResolver::Stop() {
    {
        std::lock_guard lock(m_queueLock);
        m_running = false;
    }
    m_wake.notify_all();  // an idle worker notices at once instead of at its next 500 ms check
}

void CQuillResolver::Run() {
    while (m_running) {
        CIpAddress address;
        {
            std::unique_lock lock(m_queueLock);
            if (m_requests.empty()) {
                m_wake.wait_for(lock, std::chrono::milliseconds(kIdleWaitMs),
                                [this] { return !m_requests.empty() || !m_running; });
                continue;
            }
            address = *m_requests.begin();
            m_requests.erase(m_requests.begin());
        }
        std::string name;  // the listeners read it from the cache
        m_cache.ResolveAddress(address, name);
        if (!m_running) break;
        std::lock_guard lock(m_listenerLock);
        for (IResolveListener* listener : m_listeners) listener->OnResolved(address);
    }
    m_running = false;
}
