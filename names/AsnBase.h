#pragma once
// "AsnBase.dat": which autonomous system announces an address, for the AS
// column of ping and trace. Built at set-up by asnbase_convert from the
// RouteViews/DB-IP ranges; read whole on first use and only searched after.
//
// Layout, every number little-endian:
//   8 bytes   magic "LKASN\x01\0\0"
//   u32 ×4    IPv4 range count, IPv6 range count, AS count, name bytes
//   IPv4 ranges, 12 bytes each: u32 first, u32 last (host order values),
//             u32 AS index
//   IPv6 ranges, 36 bytes each: 16 bytes first, 16 bytes last (network
//             order), u32 AS index
//   ASes, 8 bytes each: u32 AS number, u32 offset of its name
//   names: UTF-8, each ended by a NUL
// Ranges of a family are sorted and disjoint.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/IpAddress.h"

inline constexpr char kAsnBaseMagic[8] = {'L', 'K', 'A', 'S', 'N', 1, 0, 0};
inline constexpr size_t kAsnBaseHeaderSize = 24;
inline constexpr size_t kAsnBaseIpv4Size = 12;
inline constexpr size_t kAsnBaseIpv6Size = 36;
inline constexpr size_t kAsnBaseAsSize = 8;

struct AsnAnswer {
    uint32_t number = 0;
    std::string_view name;  // valid while the table lives
};

// A read-only view of the file's bytes, checked once when opened: counts
// that fit the file, ranges sorted and disjoint, AS indexes and name
// offsets inside their tables, every name ended. A file that fails any
// check is refused as a whole.
class CAsnTable {
public:
    // Takes the file's bytes; false (and an empty table) when they are not
    // a whole, consistent file.
    bool Assign(std::vector<uint8_t> bytes);
    bool Empty() const { return m_ipv4Count == 0 && m_ipv6Count == 0; }

    // The AS announcing the address (an IPv4-mapped IPv6 address counts as
    // IPv4), or nothing.
    std::optional<AsnAnswer> Find(const CIpAddress& address) const;

    size_t Ipv4Count() const { return m_ipv4Count; }
    size_t Ipv6Count() const { return m_ipv6Count; }

private:
    bool Check() const;
    AsnAnswer AnswerOf(uint32_t asIndex) const;
    // The last record of a table whose range starts at or before the key
    // (`startsAfter` compares a record's first address with it), or null.
    template <typename StartsAfter>
    const uint8_t* LastStartingAtOrBefore(size_t offset, size_t count, size_t size, StartsAfter startsAfter) const;

    std::vector<uint8_t> m_bytes;
    size_t m_ipv4Count = 0, m_ipv6Count = 0, m_asCount = 0, m_nameBytes = 0;
    size_t m_ipv4Offset = 0, m_ipv6Offset = 0, m_asOffset = 0, m_nameOffset = 0;
};

// What asnbase_convert writes: ranges with their AS number and name.
struct AsnRange4 {
    uint32_t first = 0, last = 0;
    uint32_t number = 0;
};
struct AsnRange6 {
    std::array<uint8_t, 16> first{}, last{};
    uint32_t number = 0;
};
// Ranges sorted and disjoint; `names` gives each AS number's name (an AS
// without one gets ""). Returns the file's bytes.
std::vector<uint8_t> BuildAsnBase(const std::vector<AsnRange4>& ipv4, const std::vector<AsnRange6>& ipv6,
                                  const std::vector<std::pair<uint32_t, std::string>>& names);
