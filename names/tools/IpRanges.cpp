/*
 * Loads text lists of "first,last,code" for one address family and keeps the lines as read. It
 * then resolves them into sorted, disjoint ranges in which the later line wins any overlap and
 * touching ranges with the same code are merged. Find binary-searches those ranges, while
 * FindByScan answers from the raw lines, newest first. Helpers split a range into aligned prefixes
 * and convert addresses to and from 128-bit numbers.
 */
#include "names/tools/IpRanges.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <queue>

#include "platform/IpAddress.h"

namespace {

// 128 is handled apart because shifting by the full width is undefined; AllOnes(8) is 255.
Uint128 AllOnes(int bits) { return bits == 128 ? ~Uint128{0} : (Uint128{1} << bits) - 1; }

// A numeric address of the table's family (32 bits: IPv4, 128: IPv6).
bool ParseAddress(const std::string& text, int bits, Uint128& value) {
    const std::optional<CIpAddress> parsed = CIpAddress::Parse(text);
    // The family must match the table, so IPv4 text in a 128-bit table is rejected. The value is
    // read big-endian.
    if (!parsed || parsed->IsIpv6() != (bits == 128)) return false;
    value = 0;
    for (int i = 0; i < bits / 8; ++i) value = value << 8 | parsed->address[i];
    return true;
}

}  // namespace

bool CIpRangeTable::Read(const std::string& path, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    std::vector<CIpRange> lines;
    std::string line;
    for (size_t number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        const size_t comma1 = line.find(',');
        const size_t comma2 = comma1 == std::string::npos ? comma1 : line.find(',', comma1 + 1);
        CIpRange range;
        if (comma2 == std::string::npos || !ParseAddress(line.substr(0, comma1), m_bits, range.first) ||
            !ParseAddress(line.substr(comma1 + 1, comma2 - comma1 - 1), m_bits, range.last) ||
            range.first > range.last) {
            error = path + ":" + std::to_string(number) + ": not a range: " + line;
            return false;
        }
        // The code is the rest of the line, unchecked; it may be empty or hold further commas.
        range.code = line.substr(comma2 + 1);
        lines.push_back(std::move(range));
    }
    // The previous contents are replaced only once the whole file has parsed; a bad line leaves
    // the table as it was.
    Assign(std::move(lines));
    return true;
}

void CIpRangeTable::Assign(std::vector<CIpRange> lines) {
    m_lines = std::move(lines);
    ResolveOverlaps();
}

// A sweep over the points where some range starts or ends: between two such
// points the set of ranges holding an address does not change, and a heap of
// the ranges that have started (latest line on top) names the winner; ranges
// that have ended are dropped from its top as it is read.
void CIpRangeTable::ResolveOverlaps() {
    const Uint128 spaceEnd = AllOnes(m_bits);
    std::vector<Uint128> points;
    for (const CIpRange& line : m_lines) {
        points.push_back(line.first);
        // An end at the top of the space adds no point, since end + 1 would wrap to zero.
        if (line.last != spaceEnd) points.push_back(line.last + 1);
    }
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());

    std::vector<size_t> byFirst(m_lines.size());
    for (size_t i = 0; i < byFirst.size(); ++i) byFirst[i] = i;
    std::stable_sort(byFirst.begin(), byFirst.end(), [&](size_t a, size_t b) { return m_lines[a].first < m_lines[b].first; });
    // A higher line index ranks higher, so the latest line that holds an address wins.
    auto loses = [](size_t a, size_t b) { return a < b; };  // heap order: the earlier line ranks below
    std::priority_queue<size_t, std::vector<size_t>, decltype(loses)> holding(loses);

    m_ranges.clear();
    size_t next = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const Uint128 start = points[i];
        const Uint128 end = i + 1 < points.size() ? points[i + 1] - 1 : spaceEnd;
        while (next < byFirst.size() && m_lines[byFirst[next]].first == start) holding.push(byFirst[next++]);
        while (!holding.empty() && m_lines[holding.top()].last < start) holding.pop();
        if (holding.empty()) continue;
        const std::string& code = m_lines[holding.top()].code;
        if (!m_ranges.empty() && m_ranges.back().code == code && m_ranges.back().last + 1 == start)
            m_ranges.back().last = end;
        else
            m_ranges.push_back({start, end, code});
    }
}

std::string_view CIpRangeTable::Find(Uint128 address) const {
    auto after = std::upper_bound(m_ranges.begin(), m_ranges.end(), address,
                                  [](Uint128 value, const CIpRange& range) { return value < range.first; });
    // upper_bound finds the first range that starts after the address, so only the range just
    // before it can hold the address; an address before the first range or in a gap gets an empty
    // view.
    if (after == m_ranges.begin()) return {};
    const CIpRange& range = *(after - 1);
    return address <= range.last ? std::string_view(range.code) : std::string_view();
}

std::string_view CIpRangeTable::FindByScan(Uint128 address) const {
    // Walks backwards so the latest line wins, as in ResolveOverlaps; this takes linear time.
    for (auto line = m_lines.rbegin(); line != m_lines.rend(); ++line)
        if (address >= line->first && address <= line->last) return line->code;
    return {};
}

std::vector<CIpPrefix> SplitIntoPrefixes(Uint128 first, Uint128 last, int bits) {
    std::vector<CIpPrefix> prefixes;
    for (;;) {
        // The largest block that starts at first (aligned) and ends by last.
        int size = 0;  // log2 of the block size
        // Shifting twice keeps each shift under 128 bits when size is 127. Splitting 4..11 traced:
        // 4 is aligned to 4 only, giving 4/30; then 8..11 gives 8/30.
        while (size < bits && (first & ((Uint128{1} << size << 1) - 1)) == 0 &&
               (last - first) >= AllOnes(size + 1))
            ++size;
        prefixes.push_back({first, bits - size});
        const Uint128 blockEnd = first + AllOnes(size);
        // Stopping here also avoids blockEnd + 1 wrapping at the end of the space.
        if (blockEnd >= last) break;
        first = blockEnd + 1;
    }
    return prefixes;
}

Uint128 AddressValue(const CIpAddress& address) {
    const int bytes = address.IsIpv6() ? 16 : 4;
    Uint128 value = 0;
    for (int i = 0; i < bytes; ++i) value = value << 8 | address.address[i];
    return value;
}

// Fills the family's bytes from the last one backwards; for 32 bits, value bits above the low 32
// are dropped.
CIpAddress AddressFromValue(Uint128 value, int bits) {
    CIpAddress address;
    address.family = bits == 128 ? CIpAddress::kIpv6 : CIpAddress::kIpv4;
    for (int i = bits / 8 - 1; i >= 0; --i) {
        address.address[i] = static_cast<uint8_t>(value);
        value >>= 8;
    }
    return address;
}
