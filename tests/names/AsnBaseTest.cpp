// The AS range reader and the AsnBase.dat format on small fixtures.
#include <gtest/gtest.h>

#include <cstring>

#include "names/AsnBase.h"
#include "names/tools/AsnCsv.h"

namespace {

// Turns Find's answer into just the AS number, or nullopt when no range holds the address, so each
// case below can be checked with one EXPECT_EQ.
std::optional<uint32_t> NumberOf(const CAsnTable& table, const char* address) {
    const auto answer = table.Find(CIpAddress::FromText(address));
    return answer ? std::optional<uint32_t>(answer->number) : std::nullopt;
}

// Only the 16 address bytes of the parsed text are kept, since those are what BuildAsnBase takes
// for IPv6 range edges.
std::array<uint8_t, 16> V6(const char* text) { return CIpAddress::FromText(text).address; }

// Two IPv4 ranges with a gap, one IPv6 range; AS 64500 has no name.
std::vector<uint8_t> SmallFile() {
    // Three IPv4 ranges, one IPv6 range and two names, so AS 64500 has ranges but no name entry.
    // The damaged-file test below works out its byte offsets from these counts.
    return BuildAsnBase({{0x01000000, 0x010000FF, 13335}, {0x01000400, 0x010007FF, 64500}, {0x0A000000, 0x0A0000FF, 13335}},
                        {{V6("2001:db8::"), V6("2001:db8::ffff"), 6939}},
                        {{13335, "Cloudflare, Inc."}, {6939, "Hurricane Electric LLC"}});
}

TEST(AsnCsv, RecordsSplitWithQuotes) {
    using Fields = std::vector<std::string>;
    const struct {
        const char* line;
        std::optional<Fields> fields;
    } cases[] = {
        {"1,2,3,Plain Name", Fields{"1", "2", "3", "Plain Name"}},
        {"1,2,3,\"Cloudflare, Inc.\"", Fields{"1", "2", "3", "Cloudflare, Inc."}},
        {"1,2,3,\"The \"\"Best\"\" Net\"", Fields{"1", "2", "3", "The \"Best\" Net"}},
        {"1,2,3,", Fields{"1", "2", "3", ""}},
        {"1,2,3,\"never closed", std::nullopt},
        {"1,2,3,\"closed\"then text", std::nullopt},
    };
    // A line gives either all its fields or nullopt. An unclosed quote, or text after a closing
    // quote, refuses the whole line rather than returning part of it.
    for (const auto& test : cases) EXPECT_EQ(SplitCsvRecord(test.line), test.fields) << test.line;
}

TEST(AsnCsv, LaterLinesPaintOverEarlierOnesAndNeighboursJoin) {
    CAsnCsvReader reader(32);
    std::string error;
    // "20,30,2" falls inside 10..100 and splits it into 10..19 and 31..100. "101,150,1" then
    // touches 31..100 with the same AS and joins it, giving 31..150. The trailing "\r" and the
    // empty line are both accepted.
    for (const char* line : {"10,100,1,One", "20,30,2,Two", "101,150,1,One", "200,210,3,Three\r", ""})
        ASSERT_TRUE(reader.ReadLine(line, error)) << error;
    const auto ranges = reader.Ranges();
    ASSERT_EQ(ranges.size(), 4u);
    const struct {
        unsigned first, last, number;
    } expected[] = {{10, 19, 1}, {20, 30, 2}, {31, 150, 1}, {200, 210, 3}};
    for (size_t i = 0; i < ranges.size(); ++i) {
        EXPECT_EQ(unsigned(ranges[i].first), expected[i].first) << i;
        EXPECT_EQ(unsigned(ranges[i].last), expected[i].last) << i;
        EXPECT_EQ(ranges[i].number, expected[i].number) << i;
    }
}

TEST(AsnCsv, MalformedLinesAreRefused) {
    // 4294967296 is 2^32: one past the widest 32-bit address, and one past the largest AS number.
    // Each bad line must fail with an error that mentions "malformed".
    for (const char* line : {"1,2,3", "5,4,1,Backwards", "1,4294967296,1,Too wide", "1,2,4294967296,AS too big",
                             "1,x,3,Not a number", "-1,2,3,Negative", "1,2,3,\"open"}) {
        CAsnCsvReader reader(32);
        std::string error;
        EXPECT_FALSE(reader.ReadLine(line, error)) << line;
        EXPECT_NE(error.find("malformed"), std::string::npos) << line;
    }
    CAsnCsvReader wide(128);
    std::string error;
    // With 128 bits the reader accepts 2^128 - 1 as the last address.
    EXPECT_TRUE(wide.ReadLine("1,340282366920938463463374607431768211455,1,All", error)) << error;
    EXPECT_FALSE(wide.ReadLine("1,340282366920938463463374607431768211456,1,Past 2^128", error));
}

TEST(AsnBase, FindsRangesAtTheirEdgesAndNothingBetween) {
    CAsnTable table;
    ASSERT_TRUE(table.Assign(SmallFile()));
    const struct {
        const char* address;
        std::optional<uint32_t> number;
    } cases[] = {
        {"0.255.255.255", std::nullopt}, {"1.0.0.0", 13335}, {"1.0.0.255", 13335}, {"1.0.1.0", std::nullopt},
        {"1.0.4.0", 64500}, {"1.0.7.255", 64500}, {"1.0.8.0", std::nullopt}, {"10.0.0.7", 13335},
        {"255.255.255.255", std::nullopt}, {"::ffff:1.0.0.1", 13335}, {"2001:db8::", 6939},
        {"2001:db8::ffff", 6939}, {"2001:db8::1:0", std::nullopt}, {"2001:db7:ffff::", std::nullopt}, {"::", std::nullopt},
    };
    for (const auto& test : cases) EXPECT_EQ(NumberOf(table, test.address), test.number) << test.address;
    EXPECT_EQ(table.Find(CIpAddress::FromText("10.0.0.1"))->name, "Cloudflare, Inc.");
    EXPECT_EQ(table.Find(CIpAddress::FromText("1.0.5.5"))->name, "");  // an AS without a name
}

TEST(AsnBase, DamagedFilesAreRefusedWhole) {
    const std::vector<uint8_t> good = SmallFile();
    CAsnTable table;
    // Every prefix shorter than the full file must be refused, and the table must be Empty
    // afterwards.
    for (size_t size = 0; size < good.size(); ++size) {
        EXPECT_FALSE(table.Assign({good.begin(), good.begin() + long(size)})) << "cut to " << size;
        EXPECT_TRUE(table.Empty());
    }
    auto longer = good;
    longer.push_back(0);
    const auto changed = [&](size_t at, uint8_t value) {
        auto bytes = good;
        bytes[at] = value;
        return bytes;
    };
    // The IPv4 records start right after the header. The single IPv6 record follows the three IPv4
    // records, and the AS records follow that.
    const size_t ipv4 = kAsnBaseHeaderSize, ipv6 = ipv4 + 3 * kAsnBaseIpv4Size;
    const size_t as = ipv6 + kAsnBaseIpv6Size;
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"trailing byte", longer},
        {"magic", changed(0, 'X')},
        {"version", changed(5, 2)},
        {"huge IPv4 count", changed(11, 0x40)},
        {"AS index past the table", changed(ipv4 + 8, 9)},
        {"first after last", changed(ipv4 + 3, 0x02)},
        {"ranges out of order", changed(ipv4 + kAsnBaseIpv4Size + 3, 0x00)},
        {"IPv6 AS index past the table", changed(ipv6 + 32, 7)},
        {"name offset past the names", changed(as + 4, 0xFF)},
        {"last name not ended", changed(good.size() - 1, 'x')},
    };
    for (const auto& test : cases) {
        EXPECT_FALSE(table.Assign(test.bytes)) << test.what;
        // A refused file must leave nothing to look up, not even the ranges from a valid prefix of
        // it.
        EXPECT_FALSE(table.Find(CIpAddress::FromText("1.0.0.1"))) << test.what;
    }
    // The same table still accepts the good file after all these refusals.
    EXPECT_TRUE(table.Assign(good));
}

}  // namespace
