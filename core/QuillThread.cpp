#include "core/QuillThread.h"

#include <cerrno>
#include <system_error>

#include "core/QuillException.h"

namespace {
std::function<void()> g_onThreadStart;
std::function<void()> g_onThreadEnd;
}  // namespace

void CQuillThread::SetThreadHooks(std::function<void()> onStart, std::function<void()> onEnd) {
    g_onThreadStart = std::move(onStart);
    g_onThreadEnd = std::move(onEnd);
}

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
            runnable->Run();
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
