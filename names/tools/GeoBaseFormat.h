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

// One group per code, in code order, holding the prefixes of all its ranges.
std::vector<CPrefixGroup> GroupRangesByCode(const CIpRangeTable& ranges);

// Writes through a temporary file in the same folder and a rename.
bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string& error);
