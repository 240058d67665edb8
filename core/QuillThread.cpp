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

// The body, with what it throws caught and reported.
void RunCaught(IExecutable& runnable) {
    try {
        runnable.Run();
    } catch (const CQuillException& error) {
        ReportError(error.GetMessage().empty() ? FormatSystemError(error.GetCode()) : error.GetMessage());
    } catch (const std::exception& error) {
        ReportError(error.what());
    } catch (...) {
        ReportError("unknown exception");
    }
}
}  // namespace

void CQuillThread::SetThreadHooks(std::function<void()> onStart, std::function<void()> onEnd) {
    g_onThreadStart = std::move(onStart);
    g_onThreadEnd = std::move(onEnd);
}

void CQuillThread::SetErrorHandler(std::function<void(const std::string&)> onError) { g_onError = std::move(onError); }

CQuillThread::~CQuillThread() {
    if (IsRunning()) Stop();
}

void CQuillThread::Start(IExecutable* runnable) {
    m_runnable = runnable;
    auto state = std::make_shared<State>();
    state->running = true;
    try {
        std::thread worker([state, runnable] {
            if (g_onThreadStart) g_onThreadStart();
            RunCaught(*runnable);
            if (g_onThreadEnd) g_onThreadEnd();
            std::lock_guard lock(state->mutex);
            state->running = false;
            state->ended.notify_all();
        });
        state->id = worker.get_id();
        worker.detach();
    } catch (const std::system_error& error) {
        throw CQuillException(static_cast<uint32_t>(error.code().value() ? error.code().value() : EAGAIN));
    }
    m_state = std::move(state);
}

void CQuillThread::Stop() {
    if (IsRunning() && m_runnable) m_runnable->Stop();
}

uint32_t CQuillThread::Wait(uint32_t milliseconds) {
    auto state = m_state;
    if (!state) return kWaitObject;
    std::unique_lock lock(state->mutex);
    bool ended = state->ended.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                       [&] { return !state->running; });
    return ended ? kWaitObject : kWaitTimeout;
}

void CQuillThread::Close() { m_state.reset(); }

bool CQuillThread::IsRunning() const {
    auto state = m_state;
    if (!state) return false;
    std::lock_guard lock(state->mutex);
    return state->running;
}

std::thread::id CQuillThread::GetThreadId() const {
    return m_state ? m_state->id : std::thread::id();
}
