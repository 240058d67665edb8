#pragma once
// The program's one kind of worker thread: joinable, with a stop token.
//
// A body is an IExecutable (its Stop is called when a stop is asked, so it
// can cut short what it blocks on) or a function that reads the stop token.
// The owner stops and joins: the destructor does both, so a body never runs
// on after what it uses is gone. An owner whose body uses the owner's other
// members calls Stop and Join in its own destructor, before they go. A body
// must notice a stop soon (a stop token checked between steps, a cancel
// descriptor beside a socket it waits on), so that a join never hangs the
// window. A body that throws ends its thread, not the program: the error
// handler is told.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include "core/Executable.h"

class CQuillThread {
public:
    static constexpr uint32_t kWaitObject = 0;     // the body has ended
    static constexpr uint32_t kWaitTimeout = 258;  // still running after the given time

    using Body = std::function<void(std::stop_token)>;

    CQuillThread() = default;
    // Stops and joins.
    virtual ~CQuillThread();
    CQuillThread(const CQuillThread&) = delete;
    CQuillThread& operator=(const CQuillThread&) = delete;

    // Starts the thread running `runnable` (not owned; it must outlive the
    // thread) or `body`. A thread held from before is stopped and joined
    // first. Throws CQuillException with the system error code when the
    // thread cannot be created.
    void Start(IExecutable* runnable);
    void Start(Body body);
    // Asks the body to stop (the token, and the runnable's Stop while it
    // runs); does not wait.
    void Stop();
    // Waits for the body to end and releases the thread; nothing when none is held.
    void Join();
    // Stop, then Join.
    void StopAndJoin();
    // Waits at most `milliseconds` for the body to end (the thread stays held).
    uint32_t Wait(uint32_t milliseconds);

    bool IsRunning() const;
    // The token of the body that runs or ran last; a body may read it
    // instead of the one it was given.
    std::stop_token StopToken() const { return m_stop.get_token(); }

    // Called on every worker thread around its body (the crash reporter
    // installs its per-thread signal stack here). Set once at start-up.
    static void SetThreadHooks(std::function<void()> onStart, std::function<void()> onEnd);
    // Told (on the worker) what ended a body by an exception; the default
    // writes it to the standard error. Set once at start-up.
    static void SetErrorHandler(std::function<void(const std::string&)> onError);
    // Runs `body` and tells the error handler what it throws, if anything.
    static void RunReportingErrors(const std::function<void()>& body);

private:
    void Launch(Body body);

    mutable std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_running = false;
    // Set before a thread starts and only asked from then on, so the body
    // may read it while the owner stops it.
    std::stop_source m_stop;
    std::jthread m_thread;  // last: joined before the rest goes
};
