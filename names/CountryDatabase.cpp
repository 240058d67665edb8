#include "names/CountryDatabase.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>
#include <string_view>
#include <vector>

#include "app/Language.h"
#include "app/StringIds.h"
#include "core/QuillException.h"

namespace {

// Lines of "Countries.dat" longer than this are cut; the rest of the line is
// dropped rather than read as a line of its own.
constexpr size_t kMaxCodesLine = 1023;
// The bucket width of a file whose header ends before it.
constexpr int kDefaultBucketWidth = 16;

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& data) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    std::error_code ignored;
    const auto size = std::filesystem::file_size(path, ignored);
    if (!ignored) data.reserve(size);  // one buffer, not a chain of regrown ones
    uint8_t chunk[1 << 16];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) data.insert(data.end(), chunk, chunk + got);
    std::fclose(file);
    return true;
}

// Reads little-endian fields from a file held in memory; every read fails
// cleanly at the end of the data.
class CByteReader {
public:
    explicit CByteReader(const std::vector<uint8_t>& data) : m_data(data) {}

    bool Bytes(void* out, size_t count) {
        if (m_data.size() - m_offset < count) return false;
        std::copy_n(m_data.data() + m_offset, count, static_cast<uint8_t*>(out));
        m_offset += count;
        return true;
    }
    bool Byte(uint8_t& value) { return Bytes(&value, 1); }
    bool Le32(uint32_t& value) {
        uint8_t raw[4];
        if (!Bytes(raw, 4)) return false;
        value = uint32_t{raw[0]} | uint32_t{raw[1]} << 8 | uint32_t{raw[2]} << 16 | uint32_t{raw[3]} << 24;
        return true;
    }
    size_t Remaining() const { return m_data.size() - m_offset; }

private:
    const std::vector<uint8_t>& m_data;
    size_t m_offset = 0;
};

// The group structure both prefix files share: a two-letter code (a NUL byte
// ends it early), a signed 32-bit entry count, then the entries. Stops when a
// read meets the end of the file or the entry reader reports it.
template <typename ReadEntry>
void ReadGroups(CByteReader& in, ReadEntry readEntry) {
    for (;;) {
        char raw[2];
        uint32_t count;
        if (!in.Bytes(raw, 2) || !in.Le32(count)) return;
        const std::string_view code(raw, raw[0] == '\0' ? 0 : raw[1] == '\0' ? 1 : 2);
        for (int32_t i = 0; i < static_cast<int32_t>(count); ++i)
            if (!readEntry(code)) return;
    }
}

uint32_t BigEndian32(const uint8_t* bytes) {
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

}  // namespace

CCountryDatabase& CCountryDatabase::GetInstance() {
    static CCountryDatabase instance;
    return instance;
}

void CCountryDatabase::LoadCountryCodes(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw CQuillException(GetString(IDS_COUNTRY_DB_OPEN_FAILED));
    m_codes.clear();
    std::string line;
    while (std::getline(in, line)) {
        line.resize(std::min({line.size(), line.find('\0'), kMaxCodesLine}));
        // The code is the first tab-delimited token; the name the next token
        // delimited by tab or line end. The line end also ends the code, so
        // a line without a name gives no code with "\r" or "\n" in it.
        const size_t codeStart = line.find_first_not_of('\t');
        if (codeStart == std::string::npos) continue;
        const size_t codeEnd = std::min(line.find_first_of("\t\r\n", codeStart), line.size());
        if (codeEnd == codeStart) continue;
        std::string name;
        const size_t nameStart = line.find_first_not_of("\t\r\n", codeEnd);
        if (nameStart != std::string::npos)
            name = line.substr(nameStart, line.find_first_of("\t\r\n", nameStart) - nameStart);
        m_codes[line.substr(codeStart, codeEnd - codeStart)] = std::move(name);
    }
}

void CCountryDatabase::LoadCountryDatabase(const std::string& path) {
    m_ranges.Close();
    m_ipv4.Clear();
    std::vector<uint8_t> data;
    if (!ReadWholeFile(path, data)) return;
    CByteReader in(data);
    uint8_t format, width;
    int bucketWidth = kDefaultBucketWidth;
    if (in.Byte(format) && in.Byte(width)) bucketWidth = static_cast<int8_t>(width);
    if (!m_ipv4.Reset(bucketWidth)) return;  // not a width this table can have: nothing is loaded
    try {
        m_ipv4.Reserve(in.Remaining() / 5);
        ReadGroups(in, [&](std::string_view code) {
            uint32_t address;
            uint8_t length;
            if (!in.Le32(address) || !in.Byte(length)) return false;
            m_ipv4.Insert(address, length, code);  // a length above 32 is skipped
            return true;
        });
    } catch (const std::bad_alloc&) {
        // What was inserted stays, as with a file that ends early.
    }
    m_ipv4.Finish();
}

bool CCountryDatabase::LoadCountryDatabase6(const std::string& path) {
    m_ranges.Close();
    m_ipv6.Clear();
    std::vector<uint8_t> data;
    if (!ReadWholeFile(path, data)) return false;
    CByteReader in(data);
    uint8_t format;
    if (!in.Byte(format)) return true;
    try {
        // What the shipped data needs per byte of file, with some room; a
        // file that needs more grows the pools as it loads.
        m_ipv6.Reserve(in.Remaining() / 3, in.Remaining() / 32);
        ReadGroups(in, [&](std::string_view code) {
            uint8_t length;
            uint8_t prefix[32];
            // A length above 128 is skipped, its bytes read so that the next
            // entry is found where the file has it.
            if (!in.Byte(length) || !in.Bytes(prefix, (length + 7) / 8)) return false;
            m_ipv6.Insert(prefix, length, code);
            return true;
        });
    } catch (const std::bad_alloc&) {
    }
    return true;
}

bool CCountryDatabase::MapCountryRanges(const std::string& rangesPath, const std::string& ipv4Source,
                                        const std::string& ipv6Source, std::string& reason) {
    CCountryRangeFile ranges;
    if (!ranges.Open(rangesPath, reason)) return false;
    if (!ranges.MadeFrom(StampCountrySource(ipv4Source), StampCountrySource(ipv6Source))) {
        reason = "made from other prefix files";
        return false;
    }
    m_ipv4.Clear();
    m_ipv6.Clear();
    m_ranges = std::move(ranges);
    return true;
}

namespace {

// The look-up both kinds of table share: IPv4 and IPv6 addresses go to their
// family, and a 6to4 address the IPv6 table does not know to the IPv4 table
// for the address it carries in bits 16 to 47.
template <typename FindIpv4, typename FindIpv6>
std::string CodeFor(const CIpAddress& address, FindIpv4 findIpv4, FindIpv6 findIpv6) {
    const uint8_t* bytes = address.address.data();
    if (!address.IsIpv6()) return std::string(findIpv4(BigEndian32(bytes)));
    std::string_view code = findIpv6(bytes);
    if (code.empty() && bytes[0] == 0x20 && bytes[1] == 0x02) code = findIpv4(BigEndian32(bytes + 2));
    return std::string(code);
}

}  // namespace

std::string CCountryDatabase::GetCountryCode(const CIpAddress& address) const {
    if (m_ranges.IsOpen()) {
        const auto find = [this](const auto& key) { return m_ranges.Find(key); };
        return CodeFor(address, find, find);
    }
    return CodeFor(address, [this](uint32_t key) { return m_ipv4.Find(key); },
                   [this](const uint8_t* key) { return m_ipv6.Find(key); });
}

const std::string* CCountryDatabase::GetCountryName(const std::string& code) const {
    const auto found = m_codes.find(code);
    return found == m_codes.end() ? nullptr : &found->second;
}

const std::string* CCountryDatabase::GetCountryName(const CIpAddress& address) const {
    return GetCountryName(GetCountryCode(address));
}
