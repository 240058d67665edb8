/*
 * Builds, parses, compares, hashes and prints addresses stored as sixteen bytes plus a family.
 * Only the family's bytes (four or sixteen) take part in equality, order, hashing and IsZero, and
 * scope never does. ToText writes IPv4 dotted, IPv4-mapped IPv6 as "::ffff:" plus dotted, and
 * other IPv6 compressed.
 */
#include "platform/IpAddress.h"

#include <arpa/inet.h>

#include <cstdio>

namespace {
// For IPv4 only the first four bytes count, so whatever the other twelve hold never changes
// equality, order, hash or IsZero.
size_t ComparedBytes(const CIpAddress& ip) { return ip.family == CIpAddress::kIpv6 ? 16 : 4; }
}  // namespace

CIpAddress CIpAddress::FromIpv4(uint32_t networkOrder) {
    CIpAddress ip;
    std::memcpy(ip.address.data(), &networkOrder, 4);
    return ip;
}

CIpAddress CIpAddress::FromIpv6(const uint8_t bytes[16]) {
    CIpAddress ip;
    ip.family = kIpv6;
    std::memcpy(ip.address.data(), bytes, 16);
    return ip;
}

std::optional<CIpAddress> CIpAddress::Parse(std::string_view text) {
    const std::string value(text);
    in_addr v4{};
    // IPv4 is tried first so dotted text is always IPv4; inet_pton needs the NUL-terminated copy
    // made above.
    if (inet_pton(AF_INET, value.c_str(), &v4) == 1) return FromIpv4(v4.s_addr);
    in6_addr v6{};
    if (inet_pton(AF_INET6, value.c_str(), &v6) == 1) return FromIpv6(v6.s6_addr);
    return std::nullopt;
}

CIpAddress CIpAddress::FromText(std::string_view text) { return Parse(text).value_or(CIpAddress()); }

uint32_t CIpAddress::Ipv4() const {
    uint32_t value;
    std::memcpy(&value, address.data(), 4);
    return value;
}

CIpAddress CIpAddress::Unmapped() const {
    static constexpr uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (family != kIpv6 || std::memcmp(address.data(), kMappedPrefix, sizeof kMappedPrefix) != 0) return *this;
    CIpAddress ip;
    std::memcpy(ip.address.data(), address.data() + 12, 4);
    return ip;
}

bool CIpAddress::IsZero() const {
    for (size_t i = 0; i < ComparedBytes(*this); ++i)
        if (address[i]) return false;
    return true;
}

std::string CIpAddress::ToText() const {
    char text[48];
    if (family != kIpv6) {
        std::snprintf(text, sizeof text, "%u.%u.%u.%u", address[0], address[1], address[2], address[3]);
        return text;
    }
    // An IPv4-mapped address (a dual-stack socket's IPv4 peer) is written
    // with the IPv4 address inside in dotted form, as people know it.
    if (const CIpAddress inner = Unmapped(); !inner.IsIpv6()) return "::ffff:" + inner.ToText();
    uint16_t groups[8];
    // Each group is a big-endian byte pair: bytes 0x20, 0x01 give group 0x2001.
    for (int i = 0; i < 8; ++i) groups[i] = static_cast<uint16_t>(address[2 * i] << 8 | address[2 * i + 1]);
    // RFC 5952: the longest run of two or more zero groups is compressed, the
    // first of equally long runs.
    int runStart = -1, runLength = 0;
    for (int i = 0; i < 8;) {
        if (groups[i] != 0) { ++i; continue; }
        int j = i;
        while (j < 8 && groups[j] == 0) ++j;
        // For 1:0:0:2:0:0:0:3 the runs are groups 1–2 (length 2) and 4–6 (length 3). The longer
        // one wins, giving 1:0:0:2::3, and a single zero group stays "0".
        if (j - i >= 2 && j - i > runLength) { runStart = i; runLength = j - i; }
        i = j;
    }
    std::string out;
    for (int i = 0; i < 8; ++i) {
        if (i == runStart) {
            out += "::";
            // This skips the rest of the run. The next group gets no extra colon because the text
            // ends in ':'. A trailing run leaves "fe80::", and all zeros give "::".
            i += runLength - 1;
            continue;
        }
        if (!out.empty() && out.back() != ':') out += ':';
        std::snprintf(text, sizeof text, "%x", groups[i]);
        out += text;
    }
    return out;
}

bool CIpAddress::operator==(const CIpAddress& other) const {
    return family == other.family && std::memcmp(address.data(), other.address.data(), ComparedBytes(*this)) == 0;
}

bool CIpAddress::operator<(const CIpAddress& other) const {
    if (family != other.family) return family < other.family;
    return std::memcmp(address.data(), other.address.data(), ComparedBytes(*this)) < 0;
}

size_t CIpAddressHash::operator()(const CIpAddress& ip) const noexcept {
    // FNV-1a over the compared bytes and the family.
    size_t hash = 1469598103934665603ull ^ ip.family;
    for (size_t i = 0; i < ComparedBytes(ip); ++i) hash = (hash ^ ip.address[i]) * 1099511628211ull;
    return hash;
}
