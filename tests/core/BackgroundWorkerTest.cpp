#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/BackgroundWorker.h"

namespace {

TEST(BackgroundWorker, RunsTasksInOrderAndGoesOnAfterOneThrows) {
    std::vector<int> order;
    std::promise<void> done;
    CQuillThread::SetErrorHandler([](const std::string&) {});
    {
        CBackgroundWorker worker;
        worker.Post([&] { order.push_back(1); });
        worker.Post([] { throw std::runtime_error("lost"); });
        worker.Post([&] { order.push_back(2); });
        worker.Post([&] { done.set_value(); });
        ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    }
    CQuillThread::SetErrorHandler(nullptr);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

// An owner keeps the worker as its last member; a task uses the owner's
// other members. The owner goes while the task is busy: the task must end
// before those members are freed (the address sanitizer sees a task that
// outlives them).
TEST(BackgroundWorker, AnOwnerGoingWhileATaskIsBusyWaitsForThatTask) {
    struct Owner {
        std::promise<void> release;
        std::vector<int> results;
        CBackgroundWorker worker;
        ~Owner() { release.set_value(); }  // the busy task goes on once the owner is going
    };
    std::promise<void> started;
    auto owner = std::make_unique<Owner>();
    std::shared_future<void> released = owner->release.get_future().share();
    Owner* raw = owner.get();
    owner->worker.Post([&started, released, raw] {
        started.set_value();
        released.wait();
        raw->results.push_back(1);
    });
    ASSERT_EQ(started.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    owner.reset();
}

}  // namespace
