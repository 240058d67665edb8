/*
 * Reads AS range CSV lines one at a time: each line is split into RFC 4180 fields, and its first
 * address, last address and AS number are parsed as decimal with overflow checks. The range is
 * then painted onto a sorted, disjoint list in which later lines overwrite earlier ones, and the
 * name is appended to a list kept in line order. Ranges() finally joins touching pieces of the
 * same AS.
 */
#include "names/tools/AsnCsv.h"

#include <algorithm>
#include <charconv>
#include <fstream>

// A single index walks the line. The `<=` lets a trailing comma yield an empty last field: "a,"
// traces to fields "a" and "". A line with no commas gives one field.
std::optional<std::vector<std::string>> SplitCsvRecord(std::string_view line) {
    std::vector<std::string> fields(1);
    size_t i = 0;
    while (i <= line.size()) {
        std::string& field = fields.back();
        if (i < line.size() && line[i] == '"') {
            ++i;
            for (;;) {
                if (i >= line.size()) return std::nullopt;  // never closed
                if (line[i] == '"') {
                    // A doubled quote inside a quoted field stands for one literal quote.
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += line[i++];
            }
            // After the closing quote only a comma or the end of the line may follow, so `"a"b` is
            // rejected.
            if (i < line.size() && line[i] != ',') return std::nullopt;
        } else {
            // An unquoted field runs to the next comma, and any quote inside it is kept as a plain
            // character.
            const size_t end = std::min(line.find(',', i), line.size());
            field.append(line.substr(i, end - i));
            i = end;
        }
        if (i >= line.size()) break;
        ++i;  // the comma
        fields.emplace_back();
    }
    return fields;
}

namespace {

// Digits only, with no sign or spaces. 39 digits is the most a 128-bit value can have. Overflow is
// tested before multiplying, and the limit only at the end, so "4294967296" against UINT32_MAX
// fails there.
bool ParseNumber(const std::string& text, AsnUint128 limit, AsnUint128& value) {
    if (text.empty() || text.size() > 39) return false;
    const AsnUint128 most = ~AsnUint128(0);
    value = 0;
    for (char digit : text) {
        if (digit < '0' || digit > '9') return false;
        const AsnUint128 add = AsnUint128(digit - '0');
        if (value > most / 10 || value * 10 > most - add) return false;
        value = value * 10 + add;
    }
    return value <= limit;
}

}  // namespace

bool CAsnCsvReader::ReadLine(std::string_view line, std::string& error) {
    // CRLF files leave a '\r' on each line; blank lines are accepted and add nothing.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) return true;
    const auto fields = SplitCsvRecord(line);
    // Any width other than 32 allows the full 128 bits.
    const AsnUint128 top = m_bits == 32 ? AsnUint128(UINT32_MAX) : ~AsnUint128(0);
    AsnCsvRange range;
    AsnUint128 number = 0;
    if (!fields || fields->size() != 4 || !ParseNumber((*fields)[0], top, range.first) ||
        !ParseNumber((*fields)[1], top, range.last) || range.first > range.last ||
        !ParseNumber((*fields)[2], UINT32_MAX, number)) {
        // Only the first 120 characters of the line go into the message.
        error = "malformed line: " + std::string(line.substr(0, 120));
        return false;
    }
    range.number = uint32_t(number);
    Paint(range);
    // Every accepted line adds a pair, so an AS on several lines appears several times, in file
    // order.
    m_names.emplace_back(range.number, (*fields)[3]);
    return true;
}

// Stops at the first bad line; the lines before it stay painted. Blank lines are counted too, so
// the number in the message matches the file.
bool CAsnCsvReader::Read(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot be opened";
        return false;
    }
    std::string line;
    size_t number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!ReadLine(line, error)) {
            error = path + ":" + std::to_string(number) + ": " + error;
            return false;
        }
    }
    return true;
}

void CAsnCsvReader::Paint(const AsnCsvRange& range) {
    // Sorted input appends; only an overlap needs the general case.
    if (m_painted.empty() || m_painted.back().last < range.first) {
        m_painted.push_back(range);
        return;
    }
    // The general case rebuilds the list. An old range clear of the new one is copied, and the new
    // range goes in before the first old range that lies wholly past it. An overlapped old range
    // keeps only its parts outside the new one: painting 15..17 AS2 over 10..20 AS1 gives 10..14
    // AS1, 15..17 AS2, 18..20 AS1.
    std::vector<AsnCsvRange> result;
    result.reserve(m_painted.size() + 2);
    bool placed = false;
    for (const AsnCsvRange& old : m_painted) {
        if (old.last < range.first || old.first > range.last) {
            if (!placed && old.first > range.last) {
                result.push_back(range);
                placed = true;
            }
            result.push_back(old);
            continue;
        }
        // `range.first - 1` cannot wrap, because old.first < range.first means range.first > 0;
        // likewise `range.last + 1` below.
        if (old.first < range.first) result.push_back({old.first, range.first - 1, old.number});
        if (!placed) {
            result.push_back(range);
            placed = true;
        }
        if (old.last > range.last) result.push_back({range.last + 1, old.last, old.number});
    }
    if (!placed) result.push_back(range);
    m_painted = std::move(result);
}

std::vector<AsnCsvRange> CAsnCsvReader::Ranges() const {
    std::vector<AsnCsvRange> joined;
    for (const AsnCsvRange& range : m_painted) {
        // Joins only pieces with the same AS whose ends touch: 10..14 and 15..17 of one AS become
        // 10..17.
        if (!joined.empty() && joined.back().number == range.number && joined.back().last + 1 == range.first)
            joined.back().last = range.last;
        else
            joined.push_back(range);
    }
    return joined;
}
