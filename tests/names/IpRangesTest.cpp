#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "names/tools/IpRanges.h"
#include "support/TempDir.h"

namespace {

std::string PrefixText(const CIpPrefix& prefix, int bits) {
    return AddressFromValue(prefix.address, bits).ToText() + "/" + std::to_string(prefix.length);
}

std::vector<std::string> Split(const char* first, const char* last) {
    const CIpAddress a = CIpAddress::FromText(first);
    const int bits = a.IsIpv6() ? 128 : 32;
    std::vector<std::string> texts;
    for (const CIpPrefix& prefix : SplitIntoPrefixes(AddressValue(a), AddressValue(CIpAddress::FromText(last)), bits))
        texts.push_back(PrefixText(prefix, bits));
    return texts;
}

TEST(IpRangesTest, RangesSplitIntoTheFewestPrefixes) {
    using List = std::vector<std::string>;
    EXPECT_EQ(Split("0.0.0.0", "255.255.255.255"), List{"0.0.0.0/0"});
    EXPECT_EQ(Split("1.0.0.0", "1.0.0.255"), List{"1.0.0.0/24"});
    EXPECT_EQ(Split("1.0.0.1", "1.0.0.6"), (List{"1.0.0.1/32", "1.0.0.2/31", "1.0.0.4/31", "1.0.0.6/32"}));
    EXPECT_EQ(Split("255.255.255.255", "255.255.255.255"), List{"255.255.255.255/32"});
    EXPECT_EQ(Split("::", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"), List{"::/0"});
    EXPECT_EQ(Split("2001:200::", "2001:218:2000:51:ffff:ffff:ffff:ffff"),
              (List{"2001:200::/28", "2001:210::/29", "2001:218::/35", "2001:218:2000::/58", "2001:218:2000:40::/60",
                    "2001:218:2000:50::/63"}));
    EXPECT_EQ(Split("2001:db8::", "2001:db8:1::ffff")[0], "2001:db8::/48");
}

// The source lists overlapping ranges; the disjoint table must agree with a
// scan of every line (the last line holding an address wins, as in the
// publisher's database) for every address of a small space.
TEST(IpRangesTest, OverlapsResolveToTheLaterLine) {
    CIpRangeTable table(32);
    table.Assign({{10, 100, "AA"},
                  {20, 30, "BB"},     // nested
                  {25, 60, "CC"},     // overlaps BB partly
                  {40, 50, "DD"},
                  {40, 50, "EE"},     // same range: the later line wins
                  {101, 120, "AA"},   // touches the first range with the same code
                  {200, 210, "FF"},
                  {205, 206, "GG"},
                  {190, 230, "HH"}}); // a later, larger line wins over the smaller ones it covers
    for (Uint128 address = 0; address < 256; ++address)
        EXPECT_EQ(table.Find(address), table.FindByScan(address)) << static_cast<unsigned>(address);
    EXPECT_EQ(table.Find(45), "EE");
    EXPECT_EQ(table.Find(27), "CC");
    EXPECT_EQ(table.Find(22), "BB");
    EXPECT_EQ(table.Find(31), "CC");
    EXPECT_EQ(table.Find(205), "HH");
    EXPECT_EQ(table.Find(150), "");
    // Neighbours of the same code are joined: 61..120 is one range.
    size_t joined = 0;
    for (const CIpRange& range : table.Ranges()) joined += range.first == 61 && range.last == 120;
    EXPECT_EQ(joined, 1u);
}

TEST(IpRangesTest, ReadsCsvAndRejectsMalformedLines) {
    testsupport::TempDir dir;
    dir.Write("v6.csv", "2001:db8::,2001:db8::ffff,AA\r\n2001:db8:1::,2001:db8:1::,BB\n");
    CIpRangeTable table(128);
    std::string error;
    ASSERT_TRUE(table.Read(dir.File("v6.csv"), error)) << error;
    EXPECT_EQ(table.Find(AddressValue(CIpAddress::FromText("2001:db8::12"))), "AA");
    EXPECT_EQ(table.Find(AddressValue(CIpAddress::FromText("2001:db8:1::"))), "BB");

    CIpRangeTable ipv4(32);
    for (const char* bad : {"1.0.0.0,AU\n", "1.0.0.9,1.0.0.0,AU\n", "1.0.0.0,2001::,AU\n"}) {
        dir.Write("v4.csv", bad);
        EXPECT_FALSE(ipv4.Read(dir.File("v4.csv"), error)) << bad;
    }
    EXPECT_FALSE(ipv4.Read(dir.File("missing.csv"), error));
}

}  // namespace
