/*
 * Checks CQuillThread with either an IExecutable body (Run, then Stop from outside) or a function
 * given a std::stop_token. Wait answers kWaitTimeout or kWaitObject. Stop, a new Start and
 * destruction each stop the body and join it. The hooks and error handler are static, so each test
 * puts them back to nullptr.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/QuillThread.h"

namespace {

// Runs until asked to stop; `finished` is its last touch.
class StoppableBody : public IExecutable {
public:
    void Run() override {
        // Copying the shared pointer lets Run mark its end without reading a member of the body
        // after the wait.
        const auto done = finished;
        ran = true;
        {
            std::unique_lock lock(m_lock);
            m_wake.wait(lock, [this] { return stopRequested.load(); });
        }
        *done = true;  // the last touch of the body
    }
    void Stop() override {
        // stopRequested is set under the lock that Run waits with, so a Run between its check and
        // its wait cannot miss the notify.
        std::lock_guard lock(m_lock);
        stopRequested = true;
        m_wake.notify_all();
    }
    std::atomic<bool> ran{false};
    std::atomic<bool> stopRequested{false};
    std::shared_ptr<std::atomic<bool>> finished = std::make_shared<std::atomic<bool>>(false);

private:
    std::mutex m_lock;
    std::condition_variable m_wake;
};

// Waits for the flag with a deadline.
bool WaitFor(const std::atomic<bool>& flag, std::chrono::milliseconds deadline = std::chrono::seconds(5)) {
    // Spins with yields until the flag is set or the deadline passes, then returns the flag, which
    // is false on timeout.
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!flag && std::chrono::steady_clock::now() < end) std::this_thread::yield();
    return flag;
}

TEST(QuillThread, StopOnAWrapperNeverStartedDoesNothing) {
    CQuillThread thread;
    thread.Stop();
    EXPECT_FALSE(thread.IsRunning());
    // A wrapper that was never started answers Wait(0) with kWaitObject straight away.
    EXPECT_EQ(thread.Wait(0), CQuillThread::kWaitObject);
}

TEST(QuillThread, WaitTimesOutWhileRunningAndAnswersAtOnceAfterStop) {
    StoppableBody body;
    CQuillThread thread;
    thread.Start(&body);
    // The body blocks until Stop, so a 20 ms wait must time out.
    EXPECT_EQ(thread.Wait(20), CQuillThread::kWaitTimeout);
    thread.Stop();
    EXPECT_EQ(thread.Wait(5000), CQuillThread::kWaitObject);
    EXPECT_TRUE(body.ran);
    EXPECT_FALSE(thread.IsRunning());
    thread.Stop();  // the body has ended: its Stop is not called again
    EXPECT_EQ(thread.Wait(0), CQuillThread::kWaitObject);
}

TEST(QuillThread, DestructionStopsTheBodyAndWaitsForItsEnd) {
    StoppableBody body;
    {
        CQuillThread thread;
        thread.Start(&body);
        // Waiting for ran makes destruction meet a body that is already in its wait.
        ASSERT_TRUE(WaitFor(body.ran));
    }
    EXPECT_TRUE(body.stopRequested);
    EXPECT_TRUE(*body.finished);  // joined: nothing of the body runs on
}

TEST(QuillThread, AFunctionBodyEndsOnItsStopToken) {
    std::atomic<bool> started{false}, sawStop{false};
    {
        CQuillThread thread;
        thread.Start([&](std::stop_token stop) {
            std::mutex lock;
            std::condition_variable_any wake;
            started = true;
            std::unique_lock guard(lock);
            // The predicate is always false, so the wait returns false only when stop is
            // requested, and sawStop then becomes true.
            sawStop = !wake.wait(guard, stop, [] { return false; });
        });
        ASSERT_TRUE(WaitFor(started));
        EXPECT_EQ(thread.Wait(20), CQuillThread::kWaitTimeout);
        EXPECT_FALSE(thread.StopToken().stop_requested());
    }
    EXPECT_TRUE(sawStop);
}

TEST(QuillThread, StartingAgainStopsAndJoinsTheBodyBefore) {
    StoppableBody first;
    std::atomic<bool> secondRan{false};
    CQuillThread thread;
    thread.Start(&first);
    ASSERT_TRUE(WaitFor(first.ran));
    // finished is checked right after this call, so Start must have joined the first body before
    // returning.
    thread.Start([&](std::stop_token stop) { secondRan = !stop.stop_requested(); });
    EXPECT_TRUE(*first.finished);
    thread.Join();
    EXPECT_TRUE(secondRan);  // the new body has a fresh token
    EXPECT_FALSE(thread.IsRunning());
}

TEST(QuillThread, HooksBracketTheBody) {
    std::atomic<int> starts{0}, ends{0};
    CQuillThread::SetThreadHooks([&] { ++starts; }, [&] { ++ends; });
    StoppableBody body;
    // With stopRequested already set, Run returns at once, and the hooks each fire exactly once
    // around it.
    body.stopRequested = true;
    CQuillThread thread;
    thread.Start(&body);
    EXPECT_EQ(thread.Wait(5000), CQuillThread::kWaitObject);
    CQuillThread::SetThreadHooks(nullptr, nullptr);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(ends, 1);
}

TEST(QuillThread, ABodyThatThrowsEndsItsThreadAndIsReported) {
    struct Throwing : IExecutable {
        void Run() override { throw std::runtime_error("disk on fire"); }
        void Stop() override {}
    } body;
    std::mutex lock;
    std::string reported;
    // The handler runs on the worker thread, so reported is guarded by the same mutex the test
    // reads it under.
    CQuillThread::SetErrorHandler([&](const std::string& what) {
        std::lock_guard guard(lock);
        reported = what;
    });
    CQuillThread thread;
    thread.Start(&body);
    // The thrown exception still ends the thread normally as far as Wait is concerned.
    EXPECT_EQ(thread.Wait(5000), CQuillThread::kWaitObject);
    CQuillThread::SetErrorHandler(nullptr);
    std::lock_guard guard(lock);
    EXPECT_EQ(reported, "disk on fire");
}

}  // namespace
