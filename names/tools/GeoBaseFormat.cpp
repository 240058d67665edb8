/*
 * Serialises prefix groups into bytes: a format byte, plus a bucket-width byte for IPv4, then for
 * each group a two-byte code and a little-endian entry count followed by its entries. IPv4 entries
 * are a four-byte little-endian address and a length byte. IPv6 entries are a length byte and then
 * only the ceil(length / 8) leading address bytes, most significant first. GroupInAddressOrder
 * produces the groups by cutting each range into aligned prefixes.
 */
#include "names/tools/GeoBaseFormat.h"

namespace {

constexpr char kFormatByte = 1;

void AppendLe32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>(value >> (8 * i));
}

// Code (two bytes, NUL-padded) and entry count of a group.
void AppendGroupHeader(std::string& out, const CPrefixGroup& group) {
    // Codes shorter than two characters are NUL-padded, and only the first two characters of
    // longer codes are written.
    out += group.code.size() > 0 ? group.code[0] : '\0';
    out += group.code.size() > 1 ? group.code[1] : '\0';
    AppendLe32(out, static_cast<uint32_t>(group.prefixes.size()));
}

}  // namespace

std::string EncodeGeoBase(const std::vector<CPrefixGroup>& groups, int bucketWidth) {
    // The bucket width is stored in a single byte.
    std::string out{kFormatByte, static_cast<char>(bucketWidth)};
    for (const CPrefixGroup& group : groups) {
        AppendGroupHeader(out, group);
        for (const CIpPrefix& prefix : group.prefixes) {
            AppendLe32(out, static_cast<uint32_t>(prefix.address));
            out += static_cast<char>(prefix.length);
        }
    }
    return out;
}

std::string EncodeGeoBase6(const std::vector<CPrefixGroup>& groups) {
    std::string out{kFormatByte};
    for (const CPrefixGroup& group : groups) {
        AppendGroupHeader(out, group);
        for (const CIpPrefix& prefix : group.prefixes) {
            out += static_cast<char>(prefix.length);
            // A /33 prefix writes five bytes, taken by shifting 120, 112, 104, 96 and 88; a /0
            // prefix writes none.
            for (int i = 0; i < (prefix.length + 7) / 8; ++i) out += static_cast<char>(prefix.address >> (120 - 8 * i));
        }
    }
    return out;
}

std::vector<CPrefixGroup> GroupInAddressOrder(const CIpRangeTable& ranges) {
    std::vector<CPrefixGroup> groups;
    for (const CIpRange& range : ranges.Ranges()) {
        // A new group starts only when the code changes from the previous range, so one code in
        // two separate runs gives two groups.
        if (groups.empty() || groups.back().code != range.code) groups.push_back({range.code, {}});
        for (const CIpPrefix& prefix : SplitIntoPrefixes(range.first, range.last, ranges.Bits()))
            groups.back().prefixes.push_back(prefix);
    }
    return groups;
}
