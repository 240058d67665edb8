// The background resolver on a fake resolver: served order, duplicates,
// listener calls, caching switched off, and shutdown.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "FakeNameLookup.h"
#include "names/Resolver.h"

namespace {

CIpAddress Ip(const char* text) { return CIpAddress::FromText(text); }

// Records each call with the name the cache holds at that moment.
class RecordingListener : public IResolveListener {
public:
    explicit RecordingListener(CQuillHostCache& cache) : m_cache(cache) {}
    void OnResolved(const CIpAddress& address) override {
        std::lock_guard lock(m_mutex);
        m_calls.emplace_back(address.ToText(), m_cache.Find(address));
        m_changed.notify_all();
    }
    // The calls so far, once there are `count` of them (fewer after 10 s).
    std::vector<std::pair<std::string, std::string>> WaitFor(size_t count) {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_calls.size() >= count; });
        return m_calls;
    }
    size_t Count() {
        std::lock_guard lock(m_mutex);
        return m_calls.size();
    }

private:
    CQuillHostCache& m_cache;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::pair<std::string, std::string>> m_calls;
};

class ResolverTest : public ::testing::Test {
protected:
    ResolverTest() {
        auto fake = std::make_unique<FakeNameLookup>();
        lookup = fake.get();
        lookup->names = {{"10.0.0.1", "one"}, {"10.0.0.2", "two"}, {"10.0.0.50", "fifty"}, {"fd00::1", "six"}};
        cache = std::make_unique<CQuillHostCache>(std::move(fake));
        resolver = std::make_unique<CQuillResolver>(*cache);
    }
    ~ResolverTest() override {
        lookup->Release();
        resolver.reset();
    }

    FakeNameLookup* lookup = nullptr;
    std::unique_ptr<CQuillHostCache> cache;
    std::unique_ptr<CQuillResolver> resolver;
};

using Calls = std::vector<std::pair<std::string, std::string>>;

TEST_F(ResolverTest, ServesSmallestAddressFirstOnceEachAndTellsEveryListener) {
    RecordingListener first(*cache), second(*cache);
    resolver->AddListener(&first);
    resolver->AddListener(&second);
    resolver->AddListener(&first);  // registered once
    resolver->Start();

    // The worker is held in its first look-up while the others arrive.
    lookup->Hold();
    resolver->AddRequest(Ip("10.0.0.50"));
    ASSERT_TRUE(lookup->WaitForReverseCalls(1));
    for (const char* address : {"fd00::1", "10.0.0.3", "10.0.0.1", "10.0.0.2", "10.0.0.1", "fd00::1"})
        resolver->AddRequest(Ip(address));
    lookup->Release();

    const Calls expected = {{"10.0.0.50", "fifty"}, {"10.0.0.1", "one"}, {"10.0.0.2", "two"},
                            {"10.0.0.3", "10.0.0.3"}, {"fd00::1", "six"}};
    EXPECT_EQ(first.WaitFor(5), expected);
    EXPECT_EQ(second.WaitFor(5), expected);
    EXPECT_EQ(lookup->ReverseCallCount(), 5u);

    // Served again later: answered from the cache, listeners told again.
    resolver->AddRequest(Ip("10.0.0.3"));
    EXPECT_EQ(first.WaitFor(6).back(), Calls::value_type("10.0.0.3", "10.0.0.3"));
    EXPECT_EQ(lookup->ReverseCallCount(), 5u);
    EXPECT_TRUE(resolver->Abort());
    EXPECT_EQ(first.Count(), 6u);
    EXPECT_EQ(second.Count(), 6u);
}

TEST_F(ResolverTest, WithCachingOffListenersFindNoName) {
    cache->Enabled = false;
    RecordingListener listener(*cache);
    resolver->AddListener(&listener);
    resolver->Start();
    resolver->AddRequest(Ip("10.0.0.1"));
    EXPECT_EQ(listener.WaitFor(1), Calls({{"10.0.0.1", ""}}));
}

TEST_F(ResolverTest, RequestsWaitUntilStarted) {
    RecordingListener listener(*cache);
    resolver->AddListener(&listener);
    resolver->AddRequest(Ip("10.0.0.2"));
    resolver->AddRequest(Ip("10.0.0.1"));
    EXPECT_EQ(lookup->ReverseCallCount(), 0u);
    resolver->Start();
    EXPECT_EQ(listener.WaitFor(2), Calls({{"10.0.0.1", "one"}, {"10.0.0.2", "two"}}));
}

TEST_F(ResolverTest, AbortBeforeStartAndAgainAfterwardsEndsAtOnce) {
    EXPECT_TRUE(resolver->Abort());
    resolver->Start();
    RecordingListener listener(*cache);
    resolver->AddListener(&listener);
    resolver->AddRequest(Ip("10.0.0.1"));
    ASSERT_EQ(listener.WaitFor(1).size(), 1u);
    // The worker is in its idle wait or on its way there: either way it must
    // not sleep out its 500 ms check before noticing the stop.
    EXPECT_TRUE(resolver->Abort(CQuillResolver::kIdleWaitMs / 2));
    EXPECT_TRUE(resolver->Abort());
}

TEST_F(ResolverTest, ARemovedListenerIsNotCalledAgain) {
    RecordingListener kept(*cache), removed(*cache);
    resolver->AddListener(&kept);
    resolver->AddListener(&removed);
    resolver->Start();
    resolver->AddRequest(Ip("10.0.0.1"));
    ASSERT_EQ(removed.WaitFor(1).size(), 1u);
    resolver->RemoveListener(&removed);
    resolver->AddRequest(Ip("10.0.0.2"));
    EXPECT_EQ(kept.WaitFor(2).size(), 2u);
    EXPECT_EQ(removed.Count(), 1u);
}

TEST_F(ResolverTest, AbortDuringABlockedLookUpGivesUpWaitingAndCallsNoListenerAfterwards) {
    RecordingListener listener(*cache);
    resolver->AddListener(&listener);
    resolver->Start();
    lookup->Hold();
    resolver->AddRequest(Ip("10.0.0.1"));
    resolver->AddRequest(Ip("10.0.0.2"));
    ASSERT_TRUE(lookup->WaitForReverseCalls(1));

    EXPECT_FALSE(resolver->Abort(50));  // the look-up is still blocked
    lookup->Release();
    EXPECT_TRUE(resolver->Abort());     // now it ends

    EXPECT_EQ(listener.Count(), 0u);
    EXPECT_EQ(cache->Find(Ip("10.0.0.1")), "one");  // the late answer still reached the cache
    EXPECT_EQ(lookup->ReverseCallCount(), 1u);      // the dropped request was never looked up
}

}  // namespace
