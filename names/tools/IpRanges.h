#pragma once
// Address ranges with country codes as the source data lists them: CSV lines
// "first,last,code" with inclusive first and last addresses. Used to build
// the prefix files and to check look-ups against the source.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/IpAddress.h"

using Uint128 = unsigned __int128;

struct CIpRange {
    Uint128 first = 0;
    Uint128 last = 0;
    std::string code;
};

// An address prefix: the value right-aligned in the family's width
// (32 or 128 bits) and the number of leading bits that count.
struct CIpPrefix {
    Uint128 address = 0;
    int length = 0;
};

class CIpRangeTable {
public:
    explicit CIpRangeTable(int bits) : m_bits(bits) {}

    // Reads a CSV file of one family. False with a message for an unreadable
    // file or a malformed line.
    bool Read(const std::string& path, std::string& error);
    // Takes the lines directly (tests), in file order.
    void Assign(std::vector<CIpRange> lines);

    // The source has ranges that overlap. Where they do, an address belongs
    // to the last line that holds it, as in the publisher's own database of
    // the same release, which writes the lines in file order over what is
    // there (a later line wins even where an earlier one is smaller).
    // Ranges() is the result: sorted, disjoint, neighbours of the same code
    // joined.
    const std::vector<CIpRange>& Ranges() const { return m_ranges; }
    const std::vector<CIpRange>& Lines() const { return m_lines; }

    // Code for the address by binary search over Ranges(), or empty.
    std::string_view Find(Uint128 address) const;
    // The same answer by a scan of every line (slow; checks Ranges()).
    std::string_view FindByScan(Uint128 address) const;

    int Bits() const { return m_bits; }

private:
    void ResolveOverlaps();

    int m_bits;
    std::vector<CIpRange> m_lines;   // as read, in file order
    std::vector<CIpRange> m_ranges;
};

// The fewest prefixes that together cover exactly first..last.
std::vector<CIpPrefix> SplitIntoPrefixes(Uint128 first, Uint128 last, int bits);

// Conversions between CIpAddress and numeric values.
Uint128 AddressValue(const CIpAddress& address);
CIpAddress AddressFromValue(Uint128 value, int bits);
