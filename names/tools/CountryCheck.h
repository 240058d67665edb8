#pragma once
// Checks the country database against the source ranges it was built from
// (for addresses drawn from the ranges and from the gaps between them, the
// code the database answers must equal the range list's own answer) and
// against the publisher's own database of the same release.
#include <cstdint>
#include <string>
#include <vector>

#include "names/CountryDatabase.h"
#include "names/tools/IpRanges.h"
#include "names/tools/PublisherDatabase.h"

struct CCountryCheckResult {
    size_t checked = 0;
    size_t mismatches = 0;
    std::vector<std::string> examples;  // the first few mismatches, as text
};

class CCountryCheck {
public:
    CCountryCheck(const CCountryDatabase& database, const CIpRangeTable& ipv4, const CIpRangeTable& ipv6)
        : m_database(database), m_ipv4(ipv4), m_ipv6(ipv6) {}

    // `count` random addresses (fixed seed) split over both families: three in
    // four inside a range, the rest in the gaps between ranges.
    CCountryCheckResult CheckRandom(size_t count, uint64_t seed) const;
    // Around every range: its first and last address and the neighbours
    // just outside it.
    CCountryCheckResult CheckBoundaries() const;

    // At every source line's first and last address, the address after it
    // and its midpoint, the database must answer what the publisher's
    // database of that family answers.
    CCountryCheckResult CheckAgainstPublisher(const CPublisherDatabase& ipv4, const CPublisherDatabase& ipv6) const;

    // What the source says for an address, with the same 6to4 rule the
    // database applies.
    std::string Expected(const CIpAddress& address) const;

private:
    void Check(const CIpAddress& address, CCountryCheckResult& result) const;
    void Compare(const CIpAddress& address, const std::string& expected, CCountryCheckResult& result) const;

    const CCountryDatabase& m_database;
    const CIpRangeTable& m_ipv4;
    const CIpRangeTable& m_ipv6;
};
