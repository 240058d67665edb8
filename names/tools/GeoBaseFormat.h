#pragma once
// Writes the prefix files the country database reads: "GeoBase.dat" (IPv4,
// header with the bucket width) and "GeoBase6.dat" (IPv6). Each file is a
// list of groups: a two-letter code, a 32-bit little-endian entry count and
// the group's prefixes.
#include <string>
#include <utility>
#include <vector>

#include "names/tools/IpRanges.h"

struct CPrefixGroup {
    std::string code;
    std::vector<CIpPrefix> prefixes;
};

// The bytes of a file; groups are written in the order given.
std::string EncodeGeoBase(const std::vector<CPrefixGroup>& groups, int bucketWidth = 16);
std::string EncodeGeoBase6(const std::vector<CPrefixGroup>& groups);

// The prefixes of all ranges in address order, one group for each run of
// the same code. The database builds its trees in file order, so a file in
// address order loads with few cache misses and leaves each tree's nodes
// side by side in memory.
std::vector<CPrefixGroup> GroupInAddressOrder(const CIpRangeTable& ranges);
