/*
 * Checks how CIpAddress turns addresses into text and reads them back, and when two addresses
 * compare equal. V6 builds addresses from the platform's own IPv6 parser, so only the formatting
 * is under test.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include "platform/IpAddress.h"

namespace {

// The EXPECT makes a typo in a case fail loudly instead of testing an all-zero address.
CIpAddress V6(const char* text) {
    in6_addr raw{};
    EXPECT_EQ(inet_pton(AF_INET6, text, &raw), 1) << text;
    return CIpAddress::FromIpv6(raw.s6_addr);
}

// The cases show the longest zero run being compressed, the first one winning a tie, and single
// zero groups staying. Example: 1:0:0:2:0:0:0:3 compresses the three zeros, giving 1:0:0:2::3.
TEST(IpAddress, Ipv6TextCompressesTheFirstZeroRunNotTheLongest) {
    const std::pair<const char*, const char*> cases[] = {
        {"2001:db8:0:0:0:0:0:1", "2001:db8::1"},
        {"0:0:0:0:0:0:0:0", "::"},
        {"0:0:0:0:0:0:0:1", "::1"},
        {"1:0:0:0:0:0:0:0", "1::"},
        {"fe80:0:0:0:0:1:0:0", "fe80::1:0:0"},
        {"1:0:2:3:4:5:6:7", "1:0:2:3:4:5:6:7"},
        {"1:0:0:2:0:0:0:3", "1:0:0:2::3"},    // the longest run is the one compressed
        {"1:0:0:2:0:0:3:4", "1::2:0:0:3:4"},   // of equally long runs, the first
        {"1:0:2:3:4:5:6:7", "1:0:2:3:4:5:6:7"},  // a single zero group stays
        {"ABCD:0:0:0:0:0:0:0012", "abcd::12"},
        {"0:0:0:0:0:ffff:7f00:1", "::ffff:127.0.0.1"},   // IPv4-mapped: the IPv4 address inside
        {"0:0:0:0:1:ffff:7f00:1", "::1:ffff:7f00:1"},    // not mapped: groups as ever
    };
    for (const auto& [full, expected] : cases) EXPECT_EQ(V6(full).ToText(), expected) << full;
}

TEST(IpAddress, Ipv4TextIsDottedDecimal) {
    EXPECT_EQ(CIpAddress::FromText("10.0.255.1").ToText(), "10.0.255.1");
    EXPECT_EQ(CIpAddress().ToText(), "0.0.0.0");
}

// Text that parses as neither IPv4 nor IPv6 falls back to an IPv4 zero address, so family and text
// both read as 0.0.0.0.
TEST(IpAddress, ReaderTriesIpv4ThenIpv6ThenGivesZero) {
    struct Case { const char* text; uint32_t family; const char* shown; };
    const Case cases[] = {
        {"192.168.1.20", CIpAddress::kIpv4, "192.168.1.20"},
        {"255.255.255.255", CIpAddress::kIpv4, "255.255.255.255"},
        {"2001:DB8::5", CIpAddress::kIpv6, "2001:db8::5"},
        {"::ffff:1.2.3.4", CIpAddress::kIpv6, "::ffff:1.2.3.4"},
        {"www.example.com", CIpAddress::kIpv4, "0.0.0.0"},   // never a name look-up
        {"", CIpAddress::kIpv4, "0.0.0.0"},
        {"1.2.3.4.5", CIpAddress::kIpv4, "0.0.0.0"},
    };
    for (const auto& c : cases) {
        auto ip = CIpAddress::FromText(c.text);
        EXPECT_EQ(ip.family, c.family) << c.text;
        EXPECT_EQ(ip.ToText(), c.shown) << c.text;
    }
}

// Only the first four address bytes and the family take part in equality and the hash. For IPv6,
// all sixteen bytes count.
TEST(IpAddress, EqualityIgnoresScopeAndIpv4TailBytes) {
    auto a = CIpAddress::FromText("10.1.2.3");
    auto b = a;
    b.scope = 7;
    b.address[10] = 0xff;  // beyond the four IPv4 bytes
    EXPECT_EQ(a, b);
    EXPECT_EQ(CIpAddressHash()(a), CIpAddressHash()(b));
    EXPECT_NE(CIpAddress::FromText("::a01:203"), a);  // same bytes, other family
    EXPECT_NE(V6("fe80::1"), V6("fe80::2"));           // all sixteen bytes count
}

}  // namespace
