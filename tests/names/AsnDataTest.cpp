// The built AsnBase.dat against the numeric CSV files it was made from:
// every line's first and last address answer that line's AS, except where
// a later line painted over it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "names/AsnBase.h"
#include "names/tools/AsnCsv.h"

namespace {

// Writes the value most significant byte first: the low 32 bits into the first four bytes of a
// default address for IPv4, or all 16 bytes for IPv6. For example, 0x01000001 becomes 1.0.0.1.
CIpAddress AddressOf(AsnUint128 value, bool ipv6) {
    if (!ipv6) {
        CIpAddress address;
        for (int i = 3; i >= 0; --i, value >>= 8) address.address[size_t(i)] = uint8_t(value);
        return address;
    }
    uint8_t bytes[16];
    for (int i = 15; i >= 0; --i, value >>= 8) bytes[i] = uint8_t(value);
    return CIpAddress::FromIpv6(bytes);
}

TEST(AsnData, EveryRangeOfTheSourceAnswersItsAs) {
    std::ifstream in(LARKSPUR_ASN_BASE, std::ios::binary);
    // Skipped rather than failed, so the suite still passes where the data file is absent.
    if (!in) GTEST_SKIP() << "no AsnBase.dat: the AS data package is not installed";
    CAsnTable table;
    ASSERT_TRUE(table.Assign({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}));
    for (const auto& [path, bits] : {std::pair{LARKSPUR_ASN_CSV4, 32}, std::pair{LARKSPUR_ASN_CSV6, 128}}) {
        CAsnCsvReader reader(bits);
        std::string error;
        ASSERT_TRUE(reader.Read(path, error)) << error;
        const auto ranges = reader.Ranges();
        // The lower bound keeps a nearly empty CSV from passing without checking anything.
        ASSERT_GT(ranges.size(), 10000u);
        size_t wrong = 0;
        // These are the ranges after later lines have painted over earlier ones. Mismatches are
        // counted rather than asserted one by one, so a bad file gives a single report per CSV.
        for (const AsnCsvRange& range : ranges)
            for (AsnUint128 edge : {range.first, range.last}) {
                const auto answer = table.Find(AddressOf(edge, bits == 128));
                if (!answer || answer->number != range.number) ++wrong;
            }
        EXPECT_EQ(wrong, 0u) << path;
    }
    const auto cloudflare = table.Find(CIpAddress::FromText("1.0.0.1"));
    ASSERT_TRUE(cloudflare);
    EXPECT_EQ(cloudflare->number, 13335u);
    EXPECT_EQ(cloudflare->name, "Cloudflare, Inc.");
}

}  // namespace
