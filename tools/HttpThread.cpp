#include "tools/HttpThread.h"

#include <chrono>

#include "core/QuillException.h"

CHttpThread::CHttpThread(std::unique_ptr<CHttpRequest> request) : m_request(std::move(request)) {}

CHttpThread::~CHttpThread() {
    // A check in flight sees the cancel within a second; a host name look-up
    // ends within the resolver's own time-out.
    m_thread.StopAndJoin();
}

void CHttpThread::Start() {
    m_running = true;
    try {
        m_thread.Start(this);
    } catch (const CQuillException&) {
        m_running = false;
        throw;
    }
}

bool CHttpThread::Dispatch(CHttpJob job) {
    if (!m_running || m_retire || m_busy) return false;
    m_busy = true;
    m_request->SetJob(std::move(job));
    {
        std::lock_guard lock(m_mutex);
        m_woken = true;
    }
    m_wake.notify_one();
    return true;
}

void CHttpThread::Run() {
    while (m_running) {
        {
            std::unique_lock lock(m_mutex);
            // Polled every 100 ms as well, so that Stop is noticed without a wake.
            m_wake.wait_for(lock, std::chrono::milliseconds(100), [this] { return m_woken || !m_running; });
            if (!m_woken) {
                if (m_retire) break;  // retired while idle
                continue;
            }
            m_woken = false;
        }
        if (!m_running) break;
        RunCheck();
        m_busy = false;
        if (m_retire) break;
    }
    m_running = false;
}

void CHttpThread::RunCheck() {
    try {
        m_request->Perform(m_cancel);
    } catch (const CQuillException& error) {
        IHttpListener* listener = m_request->Listener();
        if (!listener || !m_running || m_cancel) return;
        try {
            listener->OnFailure(*m_request, error.GetCode());
        } catch (...) {
            // The answer is lost; the worker goes on.
        }
    } catch (...) {
        // A listener or the transport threw something else: the check is
        // lost, the worker goes on.
    }
}

void CHttpThread::Stop() {
    m_running = false;
    m_cancel = true;
    m_wake.notify_one();
}
