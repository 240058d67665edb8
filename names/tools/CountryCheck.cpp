/*
 * Compares the country database's answers with an expected code at chosen addresses, counting
 * every comparison and every mismatch and keeping text for the first ten mismatches. The expected
 * code comes either from the source range tables, with a 6to4 fallback to IPv4, or from the
 * publisher's databases. Addresses are drawn at random from a seed, taken at range boundaries, or
 * taken at each source line's ends, midpoint and following address.
 */
#include "names/tools/CountryCheck.h"

#include <random>

namespace {

constexpr size_t kMaxExamples = 10;

// Two 64-bit draws, the first one in the high half.
Uint128 Random128(std::mt19937_64& random) { return Uint128{random()} << 64 | random(); }

// A uniformly drawn value in first..last (the whole space included).
Uint128 RandomIn(std::mt19937_64& random, Uint128 first, Uint128 last) {
    const Uint128 span = last - first;
    // For the whole space, span + 1 wraps to zero, so that case takes all 128 random bits instead
    // of a modulo by zero.
    return span == ~Uint128{0} ? Random128(random) : first + Random128(random) % (span + 1);
}

}  // namespace

std::string CCountryCheck::Expected(const CIpAddress& address) const {
    if (!address.IsIpv6()) return std::string(m_ipv4.Find(AddressValue(address)));
    std::string code(m_ipv6.Find(AddressValue(address)));
    // 6to4 addresses (2002::/16) that the IPv6 ranges do not cover fall back to the IPv4 address
    // inside. 2002:0102:0304:: shifted right by 80 and cut to 32 bits is 0x01020304, that is,
    // 1.2.3.4.
    if (code.empty() && address.address[0] == 0x20 && address.address[1] == 0x02)
        code = m_ipv4.Find(static_cast<uint32_t>(AddressValue(address) >> 80));
    return code;
}

void CCountryCheck::Check(const CIpAddress& address, CCountryCheckResult& result) const {
    Compare(address, Expected(address), result);
}

void CCountryCheck::Compare(const CIpAddress& address, const std::string& expected,
                            CCountryCheckResult& result) const {
    // Every comparison counts, and codes are compared as whole strings, so an empty expected code
    // must meet an empty answer.
    ++result.checked;
    const std::string answered = m_database.GetCountryCode(address);
    if (answered == expected) return;
    ++result.mismatches;
    if (result.examples.size() < kMaxExamples)
        result.examples.push_back(address.ToText() + ": expected \"" + expected + "\", answered \"" + answered + "\"");
}

CCountryCheckResult CCountryCheck::CheckRandom(size_t count, uint64_t seed) const {
    CCountryCheckResult result;
    std::mt19937_64 random(seed);
    for (size_t i = 0; i < count; ++i) {
        // Even draws test IPv4 and odd ones IPv6. A draw from an empty table is skipped and not
        // counted.
        const CIpRangeTable& table = i % 2 == 0 ? m_ipv4 : m_ipv6;
        const std::vector<CIpRange>& ranges = table.Ranges();
        if (ranges.empty()) continue;
        const size_t index = random() % ranges.size();
        const CIpRange& range = ranges[index];
        // The gap after this range, or the space beyond the last range.
        const Uint128 spaceEnd = table.Bits() == 128 ? ~Uint128{0} : (Uint128{1} << 32) - 1;
        const Uint128 gapEnd = index + 1 < ranges.size() ? ranges[index + 1].first - 1 : spaceEnd;
        // The modulo draw always happens, before the gap test. The gap is empty when the next
        // range starts right after this one or this one ends the space; such draws stay inside the
        // range.
        const bool inGap = random() % 4 == 0 && range.last != gapEnd;  // touching ranges leave no gap
        const Uint128 value = inGap ? RandomIn(random, range.last + 1, gapEnd) : RandomIn(random, range.first, range.last);
        Check(AddressFromValue(value, table.Bits()), result);
    }
    return result;
}

CCountryCheckResult CCountryCheck::CheckBoundaries() const {
    CCountryCheckResult result;
    for (const CIpRangeTable* table : {&m_ipv4, &m_ipv6}) {
        const Uint128 spaceEnd = table->Bits() == 128 ? ~Uint128{0} : (Uint128{1} << 32) - 1;
        for (const CIpRange& range : table->Ranges()) {
            // Four addresses per range. The outer neighbours are skipped at address 0 and at the
            // end of the space, where they would wrap.
            Check(AddressFromValue(range.first, table->Bits()), result);
            Check(AddressFromValue(range.last, table->Bits()), result);
            if (range.first > 0) Check(AddressFromValue(range.first - 1, table->Bits()), result);
            if (range.last < spaceEnd) Check(AddressFromValue(range.last + 1, table->Bits()), result);
        }
    }
    return result;
}

CCountryCheckResult CCountryCheck::CheckAgainstPublisher(const CPublisherDatabase& ipv4,
                                                         const CPublisherDatabase& ipv6) const {
    CCountryCheckResult result;
    for (const CIpRangeTable* table : {&m_ipv4, &m_ipv6}) {
        // Each family's table is paired with the publisher's database of the same family.
        const CPublisherDatabase& publisher = table == &m_ipv4 ? ipv4 : ipv6;
        const int bits = table->Bits();
        const Uint128 spaceEnd = bits == 128 ? ~Uint128{0} : (Uint128{1} << 32) - 1;
        auto compare = [&](Uint128 value) {
            const CIpAddress address = AddressFromValue(value, bits);
            std::string expected = publisher.CountryCode(address);
            // The database answers a 6to4 address its IPv6 data does not know
            // for the IPv4 address inside; the publisher's IPv4 file does the same.
            if (expected.empty() && address.IsIpv6() && address.address[0] == 0x20 && address.address[1] == 0x02)
                expected = ipv4.CountryCode(AddressFromValue(static_cast<uint32_t>(value >> 80), 32));
            Compare(address, expected, result);
        };
        // Uses the lines as read rather than the merged ranges, so addresses that a later line
        // paints over are also compared.
        for (const CIpRange& line : table->Lines()) {
            compare(line.first);
            compare(line.last);
            // Computed as first plus half the width, so it cannot overflow; 10..13 gives 11.
            compare(line.first + (line.last - line.first) / 2);
            if (line.last < spaceEnd) compare(line.last + 1);
        }
    }
    return result;
}
