#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/QuillThread.h"

namespace {

class StoppableBody : public IExecutable {
public:
    void Run() override {
        ran = true;
        while (!stopRequested) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void Stop() override { stopRequested = true; }
    std::atomic<bool> ran{false};
    std::atomic<bool> stopRequested{false};
};

TEST(QuillThread, StopOnAWrapperNeverStartedDoesNothing) {
    CQuillThread thread;
    thread.Stop();
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.Wait(0), CQuillThread::kWaitObject);
}

TEST(QuillThread, WaitTimesOutWhileRunningAndAnswersAtOnceAfterStop) {
    StoppableBody body;
    CQuillThread thread;
    thread.Start(&body);
    EXPECT_EQ(thread.Wait(20), CQuillThread::kWaitTimeout);
    thread.Stop();
    EXPECT_EQ(thread.Wait(5000), CQuillThread::kWaitObject);
    EXPECT_TRUE(body.ran);
    EXPECT_FALSE(thread.IsRunning());  // the body's end clears the handle
    thread.Stop();                     // no handle: the body is not called again
    EXPECT_EQ(thread.Wait(0), CQuillThread::kWaitObject);
}

TEST(QuillThread, DestructionOnlyAsksTheBodyToStop) {
    StoppableBody body;
    {
        CQuillThread thread;
        thread.Start(&body);
        while (!body.ran) std::this_thread::yield();
    }
    EXPECT_TRUE(body.stopRequested);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let the detached body finish before `body` goes
}

TEST(QuillThread, HooksBracketTheBody) {
    std::atomic<int> starts{0}, ends{0};
    CQuillThread::SetThreadHooks([&] { ++starts; }, [&] { ++ends; });
    StoppableBody body;
    body.stopRequested = true;
    CQuillThread thread;
    thread.Start(&body);
    EXPECT_EQ(thread.Wait(5000), CQuillThread::kWaitObject);
    CQuillThread::SetThreadHooks(nullptr, nullptr);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(ends, 1);
}

}  // namespace
