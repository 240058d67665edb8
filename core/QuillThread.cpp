/*
 * Wraps a std::jthread with its own stop source, a running flag guarded by a mutex, and
 * process-wide hooks. Launch stops and joins any earlier thread and marks the object running. It
 * then starts a body that calls the start hook, runs the work with errors reported instead of
 * thrown, calls the end hook, and clears the flag to wake Wait. The hooks and error handler are
 * globals shared by every CQuillThread and set through the static setters.
 */
#include "core/QuillThread.h"

#include <cerrno>
#include <cstdio>
#include <exception>
#include <system_error>

#include "core/QuillException.h"
#include "core/SystemError.h"

namespace {
std::function<void()> g_onThreadStart;
std::function<void()> g_onThreadEnd;
std::function<void(const std::string&)> g_onError;

void ReportError(const std::string& what) {
    if (g_onError)
        g_onError(what);
    else
        std::fprintf(stderr, "worker thread ended by an exception: %s\n", what.c_str());
}
}  // namespace

void CQuillThread::SetThreadHooks(std::function<void()> onStart, std::function<void()> onEnd) {
    g_onThreadStart = std::move(onStart);
    g_onThreadEnd = std::move(onEnd);
}

void CQuillThread::SetErrorHandler(std::function<void(const std::string&)> onError) { g_onError = std::move(onError); }

void CQuillThread::RunReportingErrors(const std::function<void()>& body) {
    try {
        body();
    } catch (const CQuillException& error) {
        // An exception without a message is reported using the system text for its code.
        ReportError(error.GetMessage().empty() ? FormatSystemError(error.GetCode()) : error.GetMessage());
    } catch (const std::exception& error) {
        ReportError(error.what());
    } catch (...) {
        ReportError("unknown exception");
    }
}

CQuillThread::~CQuillThread() { StopAndJoin(); }

void CQuillThread::Start(IExecutable* runnable) {
    Launch([runnable](std::stop_token token) {
        // Stop reaches the runnable only while it runs.
        std::stop_callback onStop(token, [runnable] { runnable->Stop(); });
        runnable->Run();
    });
}

void CQuillThread::Start(Body body) { Launch(std::move(body)); }

void CQuillThread::Launch(Body body) {
    StopAndJoin();
    {
        std::lock_guard lock(m_mutex);
        m_running = true;
    }
    // A fresh source is made for each launch, because the previous one may already have been
    // stopped.
    m_stop = std::stop_source();
    try {
        m_thread = std::jthread([this, token = m_stop.get_token(), body = std::move(body)] {
            if (g_onThreadStart) g_onThreadStart();
            RunReportingErrors([&] { body(token); });
            if (g_onThreadEnd) g_onThreadEnd();
            std::lock_guard lock(m_mutex);
            m_running = false;
            m_ended.notify_all();
        });
    } catch (const std::system_error& error) {
        {
            std::lock_guard lock(m_mutex);
            m_running = false;
        }
        // A thread that cannot start leaves the flag cleared and is turned into a CQuillException;
        // an error value of 0 becomes EAGAIN.
        throw CQuillException(static_cast<uint32_t>(error.code().value() ? error.code().value() : EAGAIN));
    }
}

void CQuillThread::Stop() {
    m_stop.request_stop();
}

void CQuillThread::Join() {
    if (m_thread.joinable()) m_thread.join();
}

void CQuillThread::StopAndJoin() {
    Stop();
    Join();
}

uint32_t CQuillThread::Wait(uint32_t milliseconds) {
    std::unique_lock lock(m_mutex);
    // Returns kWaitObject once the body has finished, or kWaitTimeout if the time runs out first.
    // A wait of 0 milliseconds only polls.
    const bool ended = m_ended.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return !m_running; });
    return ended ? kWaitObject : kWaitTimeout;
}

bool CQuillThread::IsRunning() const {
    std::lock_guard lock(m_mutex);
    return m_running;
}
