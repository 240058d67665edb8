/*
 * Reads and builds the AS file laid out in AsnBase.h. Assign checks the header counts against the
 * file's length, works out where each table starts and hands the buffer to Check, which proves
 * every index, offset and ordering that a lookup relies on. Only then does Find search the two
 * range tables by binary search and turn the found AS index into a number and a name that views
 * the buffer. BuildAsnBase writes the same layout from ranges and names.
 */
#include "names/AsnBase.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

// Every number in the file is little-endian and may sit at any byte position, so it is put
// together byte by byte.
uint32_t ReadU32(const uint8_t* at) {
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

// Writes the four bytes lowest first, the counterpart of ReadU32.
void WriteU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(uint8_t(value >> shift));
}

// Count × size of a table, or nothing when it would not fit in `left` bytes.
std::optional<size_t> TableSize(size_t count, size_t size, size_t left) {
    // Divides instead of multiplying so that a header count as large as 2^32 - 1 cannot overflow.
    // Example: with 100 bytes left, 9 IPv4 ranges of 12 bytes are refused because 9 > 100 / 12 =
    // 8.
    if (count > left / size) return std::nullopt;
    return count * size;
}

}  // namespace

bool CAsnTable::Assign(std::vector<uint8_t> bytes) {
    *this = CAsnTable();
    // The table is emptied first so that every refused file leaves an empty table.
    if (bytes.size() < kAsnBaseHeaderSize || std::memcmp(bytes.data(), kAsnBaseMagic, sizeof kAsnBaseMagic) != 0)
        return false;
    const size_t ipv4Count = ReadU32(&bytes[8]), ipv6Count = ReadU32(&bytes[12]);
    const size_t asCount = ReadU32(&bytes[16]), nameBytes = ReadU32(&bytes[20]);
    // Each table is taken in turn out of what is left. The name table must use up exactly the
    // rest, so extra or missing bytes refuse the file.
    size_t left = bytes.size() - kAsnBaseHeaderSize;
    const auto ipv4Size = TableSize(ipv4Count, kAsnBaseIpv4Size, left);
    if (!ipv4Size) return false;
    left -= *ipv4Size;
    const auto ipv6Size = TableSize(ipv6Count, kAsnBaseIpv6Size, left);
    if (!ipv6Size) return false;
    left -= *ipv6Size;
    const auto asSize = TableSize(asCount, kAsnBaseAsSize, left);
    if (!asSize) return false;
    left -= *asSize;
    if (left != nameBytes) return false;

    // The offsets follow the layout order: header, IPv4 ranges, IPv6 ranges, AS entries, names.
    m_bytes = std::move(bytes);
    m_ipv4Count = ipv4Count;
    m_ipv6Count = ipv6Count;
    m_asCount = asCount;
    m_nameBytes = nameBytes;
    m_ipv4Offset = kAsnBaseHeaderSize;
    m_ipv6Offset = m_ipv4Offset + *ipv4Size;
    m_asOffset = m_ipv6Offset + *ipv6Size;
    m_nameOffset = m_asOffset + *asSize;
    // Check reads the fields just set, so it runs after them; on failure the table is emptied
    // again.
    if (Check()) return true;
    *this = CAsnTable();
    return false;
}

bool CAsnTable::Check() const {
    // Every name is ended inside the name table, so a lookup never reads past it.
    if (m_nameBytes > 0 && m_bytes.back() != 0) return false;
    // An offset below the name size, together with the final NUL, lets the view built in AnswerOf
    // stop inside the buffer. With zero name bytes any AS entry fails this test, and then any
    // range fails its index test below.
    for (size_t i = 0; i < m_asCount; ++i) {
        const uint8_t* as = &m_bytes[m_asOffset + i * kAsnBaseAsSize];
        if (ReadU32(as + 4) >= m_nameBytes) return false;
    }
    const uint8_t* previous = nullptr;
    for (size_t i = 0; i < m_ipv4Count; ++i) {
        const uint8_t* range = &m_bytes[m_ipv4Offset + i * kAsnBaseIpv4Size];
        // Each range needs first <= last and an AS index inside the table. Its first must also be
        // above the previous range's last, so the ranges rise and never overlap; adjacent ranges
        // are allowed.
        if (ReadU32(range) > ReadU32(range + 4) || ReadU32(range + 8) >= m_asCount) return false;
        if (previous && ReadU32(previous + 4) >= ReadU32(range)) return false;
        previous = range;
    }
    previous = nullptr;
    for (size_t i = 0; i < m_ipv6Count; ++i) {
        const uint8_t* range = &m_bytes[m_ipv6Offset + i * kAsnBaseIpv6Size];
        // The same rules apply to IPv6. memcmp on network-order bytes orders them as the numbers
        // they stand for.
        if (std::memcmp(range, range + 16, 16) > 0 || ReadU32(range + 32) >= m_asCount) return false;
        if (previous && std::memcmp(previous + 16, range, 16) >= 0) return false;
        previous = range;
    }
    return true;
}

AsnAnswer CAsnTable::AnswerOf(uint32_t asIndex) const {
    // For every range that Check passed, asIndex is below m_asCount.
    const uint8_t* as = &m_bytes[m_asOffset + size_t(asIndex) * kAsnBaseAsSize];
    const char* name = reinterpret_cast<const char*>(&m_bytes[m_nameOffset + ReadU32(as + 4)]);
    return {ReadU32(as), std::string_view(name)};
}

template <typename StartsAfter>
const uint8_t* CAsnTable::LastStartingAtOrBefore(size_t offset, size_t count, size_t size,
                                                 StartsAfter startsAfter) const {
    // Finds the first record that starts after the key; the record before it is the last one
    // starting at or before the key. Example: with starts 10, 20 and 30, key 25 leaves low = 2 and
    // returns the record starting at 20; key 5 leaves low = 0 and returns null.
    size_t low = 0, high = count;
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (startsAfter(&m_bytes[offset + middle * size]))
            high = middle;
        else
            low = middle + 1;
    }
    return low == 0 ? nullptr : &m_bytes[offset + (low - 1) * size];
}

std::optional<AsnAnswer> CAsnTable::Find(const CIpAddress& address) const {
    // Unmapping first lets an IPv4-mapped IPv6 address use the IPv4 table.
    const CIpAddress plain = address.Unmapped();
    if (!plain.IsIpv6()) {
        // Builds the number from the address bytes, most significant first, to match the
        // host-order values stored in the file.
        const uint32_t key = uint32_t(plain.address[0]) << 24 | uint32_t(plain.address[1]) << 16 |
                             uint32_t(plain.address[2]) << 8 | plain.address[3];
        const uint8_t* range = LastStartingAtOrBefore(m_ipv4Offset, m_ipv4Count, kAsnBaseIpv4Size,
                                                      [key](const uint8_t* at) { return ReadU32(at) > key; });
        // The found range starts at or before the key. It answers only if the key is also at or
        // below its last address; otherwise the key falls in a gap between ranges.
        if (!range || key > ReadU32(range + 4)) return std::nullopt;
        return AnswerOf(ReadU32(range + 8));
    }
    const uint8_t* key = plain.address.data();
    const uint8_t* range = LastStartingAtOrBefore(m_ipv6Offset, m_ipv6Count, kAsnBaseIpv6Size,
                                                  [key](const uint8_t* at) { return std::memcmp(at, key, 16) > 0; });
    if (!range || std::memcmp(key, range + 16, 16) > 0) return std::nullopt;
    return AnswerOf(ReadU32(range + 32));
}

std::vector<uint8_t> BuildAsnBase(const std::vector<AsnRange4>& ipv4, const std::vector<AsnRange6>& ipv6,
                                  const std::vector<std::pair<uint32_t, std::string>>& names) {
    // One AS entry per number that a range uses, in number order.
    std::map<uint32_t, uint32_t> indexOf;
    // Inserting with a placeholder removes duplicate numbers. The map's order gives the AS indexes
    // in number order, and the loop below assigns them.
    for (const AsnRange4& range : ipv4) indexOf.emplace(range.number, 0);
    for (const AsnRange6& range : ipv6) indexOf.emplace(range.number, 0);
    const std::map<uint32_t, std::string> nameOf(names.begin(), names.end());

    std::vector<uint8_t> nameTable;
    std::map<std::string, uint32_t> nameOffsets;  // ASes of one organisation share its name
    std::vector<uint8_t> asTable;
    uint32_t next = 0;
    for (auto& [number, index] : indexOf) {
        index = next++;
        const auto named = nameOf.find(number);
        // An AS with no name gets the empty name, stored as a single NUL byte. So whenever there
        // is an AS entry, the name table is not empty.
        const std::string name = named == nameOf.end() ? std::string() : named->second;
        // emplace keeps the first offset recorded for a name, so later ASes with the same text
        // point at the same bytes.
        auto [offset, added] = nameOffsets.emplace(name, uint32_t(nameTable.size()));
        if (added) {
            nameTable.insert(nameTable.end(), name.begin(), name.end());
            nameTable.push_back(0);
        }
        WriteU32(asTable, number);
        WriteU32(asTable, offset->second);
    }

    std::vector<uint8_t> out(kAsnBaseMagic, kAsnBaseMagic + sizeof kAsnBaseMagic);
    WriteU32(out, uint32_t(ipv4.size()));
    WriteU32(out, uint32_t(ipv6.size()));
    WriteU32(out, uint32_t(indexOf.size()));
    WriteU32(out, uint32_t(nameTable.size()));
    // The ranges are written in the order given, and Assign refuses the result unless they are
    // sorted and disjoint. indexOf already holds every number used here, so operator[] never adds
    // one.
    for (const AsnRange4& range : ipv4) {
        WriteU32(out, range.first);
        WriteU32(out, range.last);
        WriteU32(out, indexOf[range.number]);
    }
    for (const AsnRange6& range : ipv6) {
        out.insert(out.end(), range.first.begin(), range.first.end());
        out.insert(out.end(), range.last.begin(), range.last.end());
        WriteU32(out, indexOf[range.number]);
    }
    out.insert(out.end(), asTable.begin(), asTable.end());
    out.insert(out.end(), nameTable.begin(), nameTable.end());
    return out;
}
