// The host cache on a fake resolver: "hosts.ini" seeding, cached reverse
// look-ups (failures included) and forward look-ups.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "FakeNameLookup.h"
#include "names/HostCache.h"
#include "support/TempDir.h"

namespace {

CIpAddress Ip(const char* text) { return CIpAddress::FromText(text); }

class HostCacheTest : public ::testing::Test {
protected:
    HostCacheTest() {
        auto fake = std::make_unique<FakeNameLookup>();
        // The raw pointer is taken before the move empties fake. The cache owns the fake from then
        // on, so the pointer stays valid only as long as cache does.
        lookup = fake.get();
        cache = std::make_unique<CQuillHostCache>(std::move(fake));
    }
    void LoadHosts(const std::string& content) {
        dir.Write("hosts.ini", content);
        cache->LoadHostsFile(dir.File("hosts.ini"));
    }
    // The address a name maps to, without asking the resolver.
    std::string CachedAddressOf(const std::string& name) {
        CIpAddress address;
        // The forward-call count must stay the same when the name is found, and grow by exactly
        // one when it is not. A name found only by asking the resolver therefore fails this check.
        const int before = lookup->forwardCalls;
        bool found = cache->ResolveName(name, address);
        EXPECT_EQ(lookup->forwardCalls, found ? before : before + 1);
        return found ? address.ToText() : "";
    }

    testsupport::TempDir dir;
    FakeNameLookup* lookup = nullptr;
    std::unique_ptr<CQuillHostCache> cache;
};

TEST_F(HostCacheTest, HostsFileLinesAndWhatTheyStore) {
    // 1100 bytes is more than one 1023-byte read can hold.
    const std::string longName(1100, 'x');
    LoadHosts("# 10.0.0.9 commented\n"
              "10.0.0.1 two words\n"
              "10.0.0.2\n"
              "10.0.0.3  second blank\n"
              "10.0.0.4\ttabbed\tcomment\n"
              "10.0.0.5\t\tafter-tabs\n"
              "10.0.0.6 crlf\r\n"
              "not-an-address unparsed\n"
              "\n"
              "   \n"
              "255.255.255.255 broadcast\n"
              "fd00::1 six\n"
              "10.0.0.7 first\n"
              "10.0.0.7 second\n"
              "  10.0.0.8 indented\n"
              "10.0.0.10 " + longName + "\n"
              "10.0.0.11 last-without-newline");

    struct Case { const char* address; std::string name; };
    const Case cases[] = {
        {"10.0.0.9", ""},  {"10.0.0.1", "two words"}, {"10.0.0.2", ""},
        {"10.0.0.3", " second blank"}, {"10.0.0.4", "tabbed"}, {"10.0.0.5", "after-tabs"},
        {"10.0.0.6", "crlf"}, {"0.0.0.0", ""}, {"255.255.255.255", "broadcast"},
        {"fd00::1", "six"}, {"10.0.0.7", "second"}, {"10.0.0.8", "indented"},
        // A line longer than 1023 bytes is read in pieces: the first keeps
        // what fits, the rest is a line of its own (no address there).
        {"10.0.0.10", longName.substr(0, 1023 - 10)}, {"10.0.0.11", "last-without-newline"},
    };
    for (const auto& c : cases) EXPECT_EQ(cache->Find(Ip(c.address)), c.name) << c.address;

    EXPECT_EQ(CachedAddressOf("two words"), "10.0.0.1");
    EXPECT_EQ(CachedAddressOf("six"), "fd00::1");
    EXPECT_EQ(CachedAddressOf("first"), "10.0.0.7");  // the name map keeps both names of 10.0.0.7
    EXPECT_EQ(CachedAddressOf("second"), "10.0.0.7");
    // Neither name is cached, so each of these calls goes to the resolver once, which the helper
    // checks.
    EXPECT_EQ(CachedAddressOf("unparsed"), "");
    EXPECT_EQ(CachedAddressOf("commented"), "");
    // Loading hosts.ini and the cached forward look-ups never ask the resolver for a reverse
    // look-up.
    EXPECT_TRUE(lookup->reverseCalls.empty());
}

TEST_F(HostCacheTest, MissingHostsFileLeavesTheCacheAsItWas) {
    LoadHosts("10.0.0.1 kept\n");
    cache->LoadHostsFile(dir.File("no-such-file.ini"));
    EXPECT_EQ(cache->Find(Ip("10.0.0.1")), "kept");
}

TEST_F(HostCacheTest, ReverseLookUpIsCachedAndFailureIsCachedAsAddressText) {
    lookup->names["192.0.2.1"] = "found.example";
    lookup->names["2001:db8::1"] = "found6.example";
    struct Case { const char* address; bool found; const char* name; size_t length; };
    const Case cases[] = {
        {"192.0.2.1", true, "found.example", 4},
        {"192.0.2.2", false, "192.0.2.2", 4},
        {"2001:db8::1", true, "found6.example", 16},
        {"2001:db8::2", false, "2001:db8::2", 16},
    };
    for (const auto& c : cases) {
        std::string name;
        EXPECT_EQ(cache->ResolveAddress(Ip(c.address), name), c.found) << c.address;
        EXPECT_EQ(name, c.name);
        ASSERT_FALSE(lookup->reverseCalls.empty());
        // The fake records 4 bytes for IPv4 and 16 for IPv6, so this checks which form the cache
        // passes down.
        EXPECT_EQ(lookup->reverseCalls.back().length, c.length);
        EXPECT_EQ(lookup->reverseCalls.back().address, Ip(c.address));
    }
    // Second round: everything comes from the cache, failures as found text.
    for (const auto& c : cases) {
        std::string name;
        EXPECT_TRUE(cache->ResolveAddress(Ip(c.address), name)) << c.address;
        EXPECT_EQ(name, c.name);
    }
    // Four calls means only the first round reached the resolver.
    EXPECT_EQ(lookup->reverseCalls.size(), 4u);
}

TEST_F(HostCacheTest, IPv6KeysDifferingOnlyInTheirLastBytesAreApart) {
    LoadHosts("2001:db8::1 one\n2001:db8::2 two\n");
    EXPECT_EQ(cache->Find(Ip("2001:db8::1")), "one");
    EXPECT_EQ(cache->Find(Ip("2001:db8::2")), "two");
    EXPECT_EQ(cache->Find(Ip("2001:db8::3")), "");
}

TEST_F(HostCacheTest, WithCachingOffReverseResultsAreNotStoredButOtherEntriesAre) {
    LoadHosts("10.0.0.1 from-file\n");
    // Turning caching off applies to later reverse results. The hosts.ini entry loaded above
    // stays.
    cache->Enabled = false;
    lookup->names["192.0.2.1"] = "found.example";
    lookup->addresses["forward.example"] = "192.0.2.7";

    std::string name;
    EXPECT_TRUE(cache->ResolveAddress(Ip("192.0.2.1"), name));
    EXPECT_EQ(name, "found.example");
    // The fake has no name for this address, and with caching off no address-text entry is stored
    // for it.
    EXPECT_FALSE(cache->ResolveAddress(Ip("192.0.2.2"), name));
    EXPECT_EQ(cache->Find(Ip("192.0.2.1")), "");
    EXPECT_EQ(cache->Find(Ip("192.0.2.2")), "");
    EXPECT_TRUE(cache->ResolveAddress(Ip("10.0.0.1"), name));
    EXPECT_EQ(name, "from-file");
    EXPECT_EQ(lookup->reverseCalls.size(), 2u);

    CIpAddress address;
    EXPECT_TRUE(cache->ResolveName("forward.example", address));
    // A forward result is stored in the address map even with reverse caching off.
    EXPECT_EQ(cache->Find(Ip("192.0.2.7")), "forward.example");
}

TEST_F(HostCacheTest, ForwardLookUp) {
    lookup->addresses["forward.example"] = "192.0.2.7";
    CIpAddress address;
    EXPECT_TRUE(cache->ResolveName("forward.example", address));
    EXPECT_EQ(address.ToText(), "192.0.2.7");
    EXPECT_EQ(cache->Find(Ip("192.0.2.7")), "forward.example");
    // The second look-up comes from the cache, so the forward-call count stays at 1.
    EXPECT_EQ(CachedAddressOf("forward.example"), "192.0.2.7");
    EXPECT_EQ(lookup->forwardCalls, 1);

    // Failure: false, the output holds the name read as a number (zero when it is not one).
    address = Ip("10.9.9.9");
    EXPECT_FALSE(cache->ResolveName("unknown.example", address));
    EXPECT_EQ(address, CIpAddress());
    EXPECT_FALSE(cache->ResolveName("2001:db8::9", address));
    EXPECT_EQ(address, Ip("2001:db8::9"));
    // Three calls: forward.example, unknown.example and the IPv6 text. A numeric IPv6 name still
    // goes to the resolver, unlike the numeric IPv4 name in the next test.
    EXPECT_EQ(lookup->forwardCalls, 3);
}

TEST_F(HostCacheTest, NumericIpv4NameIsItsOwnAddressAndLeavesTheReverseNameAlone) {
    lookup->names["192.0.2.8"] = "real-name.example";
    CIpAddress address;
    EXPECT_TRUE(cache->ResolveName("192.0.2.8", address));
    EXPECT_EQ(address, Ip("192.0.2.8"));
    // The numeric IPv4 name is parsed without asking the resolver.
    EXPECT_EQ(lookup->forwardCalls, 0);
    std::string name;
    // The numeric name is not stored as the address's name, so the reverse look-up still asks the
    // resolver and returns the real name.
    EXPECT_TRUE(cache->ResolveAddress(address, name));
    EXPECT_EQ(name, "real-name.example");
}

}  // namespace

TEST_F(HostCacheTest, ReadingStopsAtTheLineCap) {
    dir.Write("hosts.ini", "10.0.0.1 one\n10.0.0.2 two\n10.0.0.3 three\n");
    // With a cap of 2 lines and 3 in the file, the call returns true, and the third line is not
    // stored.
    EXPECT_TRUE(cache->LoadHostsFile(dir.File("hosts.ini"), 2));
    EXPECT_EQ(cache->Find(Ip("10.0.0.2")), "two");
    EXPECT_EQ(cache->Find(Ip("10.0.0.3")), "");
    EXPECT_FALSE(cache->LoadHostsFile(dir.File("hosts.ini"), 3));  // exactly the cap: nothing skipped
    EXPECT_EQ(cache->Find(Ip("10.0.0.3")), "three");
}
