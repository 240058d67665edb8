#pragma once
// Owns one worker thread running an IExecutable.
//
// The thread is detached at start; its end is signalled through shared state,
// so Wait can time out, and destroying the wrapper while the body runs neither
// blocks nor terminates the process (it only asks the body to stop). A body
// that throws ends its thread, not the program: the error handler is told.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/Executable.h"

class CQuillThread {
public:
    static constexpr uint32_t kWaitObject = 0;     // the thread has ended
    static constexpr uint32_t kWaitTimeout = 258;  // still running after the given time

    CQuillThread() = default;
    virtual ~CQuillThread();
    CQuillThread(const CQuillThread&) = delete;
    CQuillThread& operator=(const CQuillThread&) = delete;

    // Starts the thread running `runnable` (not owned). Throws CQuillException
    // with the system error code when the thread cannot be created.
    void Start(IExecutable* runnable);
    // Asks the runnable to stop when a thread is held; does not wait.
    void Stop();
    // Waits at most `milliseconds` for the thread to end.
    uint32_t Wait(uint32_t milliseconds);
    // Forgets the thread (it keeps running if it still does).
    void Close();

    bool IsRunning() const;
    std::thread::id GetThreadId() const;

    // Called on every worker thread around Run (the crash reporter installs
    // its per-thread signal stack here). Set once at start-up.
    static void SetThreadHooks(std::function<void()> onStart, std::function<void()> onEnd);
    // Told (on the worker) what ended a body by an exception; the default
    // writes it to the standard error. Set once at start-up.
    static void SetErrorHandler(std::function<void(const std::string&)> onError);

private:
    struct State {
        std::mutex mutex;
        std::condition_variable ended;
        bool running = false;
        std::thread::id id;
    };
    std::shared_ptr<State> m_state;
    IExecutable* m_runnable = nullptr;
};
