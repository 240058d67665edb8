#pragma once
// The AS ranges as the source data lists them: CSV lines "first,last,AS
// number,AS name" with inclusive first and last addresses written as
// decimal numbers, the name quoted where it holds a comma or a quote.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using AsnUint128 = unsigned __int128;

struct AsnCsvRange {
    AsnUint128 first = 0;
    AsnUint128 last = 0;
    uint32_t number = 0;
};

// The fields of one CSV record (RFC 4180 quoting); nothing for a quote that
// is never closed or text after a closing quote.
std::optional<std::vector<std::string>> SplitCsvRecord(std::string_view line);

// Reads one family's file (`bits` 32 or 128). Lines that overlap are
// painted over in file order: where two hold an address, the later wins.
// The result is sorted and disjoint, neighbours of one AS joined. False
// with a message naming the line for anything malformed.
class CAsnCsvReader {
public:
    explicit CAsnCsvReader(int bits) : m_bits(bits) {}
    bool Read(const std::string& path, std::string& error);
    bool ReadLine(std::string_view line, std::string& error);
    std::vector<AsnCsvRange> Ranges() const;
    // Each AS number with the name its last line gave it.
    const std::vector<std::pair<uint32_t, std::string>>& Names() const { return m_names; }

private:
    void Paint(const AsnCsvRange& range);

    int m_bits;
    std::vector<AsnCsvRange> m_painted;  // sorted, disjoint
    std::vector<std::pair<uint32_t, std::string>> m_names;
};
