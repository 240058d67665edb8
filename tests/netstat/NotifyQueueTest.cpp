// The popup's notice queue and the text of a connection notice.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include "RulesTestSupport.h"
#include "monitor/NotifyQueue.h"
#include "netstat/ConnectionNotice.h"

namespace {

// This helper gives records with the given id, established unless another state is passed.
CConnection Record(int32_t id, uint32_t state = kStateEstablished) { return rulestest::SampleTcp(id, state); }

TEST(NotifyQueue, ANoticeForAQueuedRecordReplacesItsCopyAndKeepsItsMessage) {
    CNotifyQueue queue;
    // An empty queue still reports "1/1" and has no current notice.
    EXPECT_EQ(queue.CounterText(), "1/1");
    EXPECT_FALSE(queue.Current());
    queue.Add(ConnectionNotice(Record(1), "first"));
    queue.Add(ConnectionNotice(Record(2), "other"));
    // Id 1 again, as a connection, replaces the first copy in place.
    queue.Add(ConnectionNotice(Record(1, kStateNone), "second"));
    // An ARP notice with the same id is another item.
    queue.Add({kNoticeArp, 1, std::string("entry"), "arp"});
    // Three items: connection 1, connection 2 and the ARP entry.
    EXPECT_EQ(queue.Count(), 3u);
    std::optional<CNotice> notice = queue.Current();
    ASSERT_TRUE(notice);
    // The item is held in a std::any. It carries the replacing copy's state but the first message.
    EXPECT_EQ(std::any_cast<CConnection>(notice->item).state, kStateNone);
    EXPECT_EQ(notice->message, "first");
    EXPECT_EQ(queue.CounterText(), "1/3");

    // Positions count from one, so 3 is the ARP item, which was added last.
    queue.SetPosition(3);
    EXPECT_EQ(queue.Current()->type, kNoticeArp);
    EXPECT_EQ(std::any_cast<std::string>(queue.Current()->item), "entry");
    // A position past the end is clamped to the last item.
    queue.SetPosition(9);
    EXPECT_EQ(queue.Position(), 3u);
    // Position 0 is clamped up to 1.
    queue.SetPosition(0);
    EXPECT_EQ(queue.CounterText(), "1/3");

    queue.SetPosition(2);
    // Clear resets the position as well as the count, so the next notice shows as 1/1.
    queue.Clear();
    EXPECT_EQ(queue.Count(), 0u);
    queue.Add(ConnectionNotice(Record(5), "again"));
    EXPECT_EQ(queue.CounterText(), "1/1");
    EXPECT_EQ(queue.Current()->itemId, 5);
}

TEST(NotifyQueue, ConnectionNoticeText) {
    EXPECT_EQ(ConnectionNoticeText(Record(1), "Watch it", true),
              "sshd\n10.0.0.1 : 22\n192.0.2.7 : 51000\nNorway\n\n\nWatch it");
    CConnection listener = Record(2, kStateListen);
    // A listener has no remote-end line.
    EXPECT_EQ(ConnectionNoticeText(listener, "", false), "10.0.0.1 : 22\n\n");
    CConnection unknownCountry = Record(3);
    unknownCountry.countryName.clear();
    // A cleared country name gives no country line.
    EXPECT_EQ(ConnectionNoticeText(unknownCountry, "", true), "sshd\n10.0.0.1 : 22\n192.0.2.7 : 51000\n\n");
}

}  // namespace
