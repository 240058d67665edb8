/*
 * Turns the country trees into a flat range file and answers lookups from it. Each family becomes
 * a list of steps: a start address and the code that holds from there up to the next start. The
 * steps are found by asking the tree at every address where a prefix begins or ends. The header
 * records the version, a byte-order mark, a size-and-hash stamp of each prefix file, the two step
 * counts and a hash of the body. Open maps the file and Check validates it once; after that Find
 * is a binary search over the mapped starts.
 */
#include "names/CountryRangeFile.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <type_traits>

#include "names/Ipv4CountryTree.h"
#include "names/Ipv6CountryTrie.h"

namespace {

using Uint128 = unsigned __int128;

constexpr char kMagic[8] = {'L', 'K', 'S', 'P', 'G', 'E', 'O', '\x1a'};
// The mark is written in the machine's own byte order. A machine that stores numbers the other way
// reads a different value, and Check refuses the file.
constexpr uint32_t kByteOrderMark = 0x01020304;
// The 64 header bytes are: magic 8, version 4, mark 4, two stamps of size and hash 32, two counts
// 8, and the body hash 8.
constexpr size_t kHeaderSize = 64;
// A step is a start address plus a two-byte code. The body stores all the starts of a family, then
// all its codes.
constexpr size_t kIpv4StepSize = 4 + 2;
constexpr size_t kIpv6StepSize = 16 + 2;
constexpr uint64_t kHashMultiplier = 0x9E3779B97F4A7C15;

// memcpy reads a value at any alignment, in the machine's byte order.
template <typename T>
T Load(const uint8_t* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

template <typename T>
void Append(std::string& out, const T& value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// Shorter codes are padded with NUL, so the empty code becomes two NUL bytes; CodeView undoes
// this.
std::array<char, 2> CodeBytes(std::string_view code) {
    return {code.size() > 0 ? code[0] : '\0', code.size() > 1 ? code[1] : '\0'};
}

std::string_view CodeView(const uint8_t* code) {
    const char* text = reinterpret_cast<const char*>(code);
    return std::string_view(text, text[0] == '\0' ? 0 : text[1] == '\0' ? 1 : 2);
}

// Converts big-endian, so that comparing values orders addresses the same way memcmp orders
// network-order bytes.
Uint128 Value(const std::array<uint8_t, 16>& bytes) {
    Uint128 value = 0;
    for (uint8_t byte : bytes) value = value << 8 | byte;
    return value;
}

std::array<uint8_t, 16> Bytes(Uint128 value) {
    std::array<uint8_t, 16> bytes{};
    for (int i = 15; i >= 0; --i, value >>= 8) bytes[i] = static_cast<uint8_t>(value);
    return bytes;
}

// Evaluates `find` at every place where its answer can change and keeps the
// places where it does.
template <typename Step, typename Point, typename Find>
std::vector<Step> StepsAt(std::vector<Point> points, Find find) {
    // The points arrive unordered and repeated from the prefix walk.
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    std::vector<Step> steps;
    for (const Point point : points) {
        const std::array<char, 2> code = CodeBytes(find(point));
        // A point whose code matches the step before adds nothing, so each kept step starts
        // exactly where the answer changes.
        if (!steps.empty() && steps.back().code == code) continue;
        Step step;
        if constexpr (std::is_same_v<Point, Uint128>) step.first = Bytes(point);
        else step.first = point;
        step.code = code;
        steps.push_back(step);
    }
    return steps;
}

}  // namespace

void CCountryHash::Add(std::span<const uint8_t> bytes) {
    m_size += bytes.size();
    size_t offset = 0;
    // Mixes in whole 8-byte words. The 0 to 7 leftover bytes go zero-padded into m_tail, and
    // m_size brings the total length into Value.
    for (; offset + 8 <= bytes.size(); offset += 8)
        m_state = (std::rotl(m_state, 23) ^ Load<uint64_t>(bytes.data() + offset)) * kHashMultiplier;
    m_tail = 0;
    std::memcpy(&m_tail, bytes.data() + offset, bytes.size() - offset);
}

uint64_t CCountryHash::Value() const {
    const uint64_t hash = (std::rotl(m_state, 23) ^ m_tail ^ m_size * kHashMultiplier) * kHashMultiplier;
    return hash ^ hash >> 31;
}

uint64_t HashCountryBytes(std::span<const uint8_t> bytes) {
    CCountryHash hash;
    hash.Add(bytes);
    return hash.Value();
}

// Read in pieces rather than mapped, so that stamping a large file at
// start-up leaves nothing of it in the process's memory.
CCountrySourceStamp StampCountrySource(const std::string& path) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return {};
    std::vector<uint8_t> piece(1 << 16);
    CCountryHash hash;
    size_t got;
    while ((got = std::fread(piece.data(), 1, piece.size(), file.get())) > 0) hash.Add({piece.data(), got});
    // A read error could leave a partial hash, so the default stamp is returned instead.
    if (std::ferror(file.get())) return {};
    return {hash.Size(), hash.Value()};
}

std::vector<CIpv4CountryStep> Ipv4CountrySteps(const CIpv4CountryTree& table) {
    // Point 0 is always present, so the first step starts at zero, as Check and Find require.
    std::vector<uint32_t> points{0};
    table.ForEachRange([&](uint32_t first, uint32_t last) {
        points.push_back(first);
        if (last != ~uint32_t{0}) points.push_back(last + 1);
    });
    return StepsAt<CIpv4CountryStep>(std::move(points), [&](uint32_t address) { return table.Find(address); });
}

std::vector<CIpv6CountryStep> Ipv6CountrySteps(const CIpv6CountryTrie& table) {
    std::vector<Uint128> points{0};
    table.ForEachPrefix([&](const std::array<uint8_t, 16>& prefix, int length) {
        const Uint128 first = Value(prefix);
        // A shift by the whole width is undefined: the ends are written out.
        const Uint128 hostBits = length == 0 ? ~Uint128{0} : length == 128 ? 0 : ~Uint128{0} >> length;
        // Example: a /64 prefix has its low 64 bits as host bits, so last is the prefix with those
        // bits all set.
        const Uint128 last = first | hostBits;
        points.push_back(first);
        if (last != ~Uint128{0}) points.push_back(last + 1);
    });
    return StepsAt<CIpv6CountryStep>(std::move(points),
                                     [&](Uint128 address) { return table.Find(Bytes(address).data()); });
}

std::string EncodeCountryRanges(const CIpv4CountryTree& ipv4, const CIpv6CountryTrie& ipv6,
                                const CCountrySourceStamp& ipv4Source, const CCountrySourceStamp& ipv6Source) {
    const std::vector<CIpv4CountryStep> steps4 = Ipv4CountrySteps(ipv4);
    const std::vector<CIpv6CountryStep> steps6 = Ipv6CountrySteps(ipv6);
    // Body order: IPv4 starts, IPv4 codes, IPv6 starts, IPv6 codes. The pointers that Check sets
    // follow this order.
    std::string body;
    for (const CIpv4CountryStep& step : steps4) Append(body, step.first);
    for (const CIpv4CountryStep& step : steps4) Append(body, step.code);
    for (const CIpv6CountryStep& step : steps6) Append(body, step.first);
    for (const CIpv6CountryStep& step : steps6) Append(body, step.code);

    std::string out(kMagic, sizeof kMagic);
    Append(out, CCountryRangeFile::kVersion);
    Append(out, kByteOrderMark);
    // Each stamp is written as the file's size, then its hash, IPv4 first, filling header offsets
    // 16 to 47.
    for (const CCountrySourceStamp& stamp : {ipv4Source, ipv6Source}) {
        Append(out, stamp.size);
        Append(out, stamp.hash);
    }
    Append(out, static_cast<uint32_t>(steps4.size()));
    Append(out, static_cast<uint32_t>(steps6.size()));
    // The body hash lets Check find a damaged file without rebuilding anything.
    Append(out, HashCountryBytes({reinterpret_cast<const uint8_t*>(body.data()), body.size()}));
    return out + body;
}

bool CCountryRangeFile::Open(const std::string& path, std::string& reason) {
    // Closing first means a failed open leaves no earlier file mapped.
    Close();
    // m_file.Open returns a nonzero error code on failure, which strerror turns into the reason.
    if (const int error = m_file.Open(path); error != 0) {
        reason = std::strerror(error);
        return false;
    }
    if (!Check(reason)) {
        Close();
        return false;
    }
    return true;
}

bool CCountryRangeFile::Check(std::string& reason) {
    const std::span<const uint8_t> bytes = m_file.Bytes();
    if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
        reason = "not a range file";
        return false;
    }
    const uint8_t* header = bytes.data();
    if (Load<uint32_t>(header + 8) != CCountryRangeFile::kVersion || Load<uint32_t>(header + 12) != kByteOrderMark) {
        reason = "made by another version or on another kind of machine";
        return false;
    }
    m_ipv4Source = {Load<uint64_t>(header + 16), Load<uint64_t>(header + 24)};
    m_ipv6Source = {Load<uint64_t>(header + 32), Load<uint64_t>(header + 40)};
    m_ipv4Count = Load<uint32_t>(header + 48);
    m_ipv6Count = Load<uint32_t>(header + 52);
    // Counts are 32-bit, so these sums cannot overflow.
    const uint64_t expected = kHeaderSize + uint64_t{m_ipv4Count} * kIpv4StepSize + uint64_t{m_ipv6Count} * kIpv6StepSize;
    // Zero counts are refused because each encoded list starts with a step at address zero. The
    // size must match exactly, so a cut-short or padded file fails.
    if (m_ipv4Count == 0 || m_ipv6Count == 0 || expected != bytes.size()) {
        reason = "cut short or of the wrong size";
        return false;
    }
    // Hashing the whole body reads every byte of the mapping once per open.
    if (HashCountryBytes(bytes.subspan(kHeaderSize)) != Load<uint64_t>(header + 56)) {
        reason = "damaged (its content does not match its hash)";
        return false;
    }
    // The counts were checked against the size, so each of these tables lies inside the mapping.
    m_ipv4Starts = header + kHeaderSize;
    m_ipv4Codes = m_ipv4Starts + size_t{m_ipv4Count} * 4;
    m_ipv6Starts = m_ipv4Codes + size_t{m_ipv4Count} * 2;
    m_ipv6Codes = m_ipv6Starts + size_t{m_ipv6Count} * 16;
    // A binary search needs both lists to start at zero and to rise.
    bool sorted = Load<uint32_t>(m_ipv4Starts) == 0;
    // Each start must be strictly above the one before, since StepsAt writes each point at most
    // once.
    for (uint32_t i = 1; sorted && i < m_ipv4Count; ++i)
        sorted = Load<uint32_t>(m_ipv4Starts + 4 * (i - 1)) < Load<uint32_t>(m_ipv4Starts + 4 * i);
    static constexpr uint8_t kZero[16] = {};
    sorted = sorted && std::memcmp(m_ipv6Starts, kZero, 16) == 0;
    for (uint32_t i = 1; sorted && i < m_ipv6Count; ++i)
        sorted = std::memcmp(m_ipv6Starts + 16 * (i - 1), m_ipv6Starts + 16 * i, 16) < 0;
    if (!sorted) {
        reason = "damaged (its ranges are out of order)";
        return false;
    }
    return true;
}

void CCountryRangeFile::Close() {
    // The table pointers point into the mapped bytes, so they are cleared together with it.
    m_file.Close();
    m_ipv4Count = m_ipv6Count = 0;
    m_ipv4Starts = m_ipv4Codes = m_ipv6Starts = m_ipv6Codes = nullptr;
    m_ipv4Source = m_ipv6Source = {};
}

bool CCountryRangeFile::MadeFrom(const CCountrySourceStamp& ipv4Source, const CCountrySourceStamp& ipv6Source) const {
    return IsOpen() && m_ipv4Source == ipv4Source && m_ipv6Source == ipv6Source;
}

std::string_view CCountryRangeFile::Find(uint32_t address) const {
    if (!IsOpen()) return {};
    // The last start at or below the address; the first start is zero.
    uint32_t low = 0, high = m_ipv4Count;  // answer in [low, high)
    // The loop keeps start[low] <= address and, while high is below the count, start[high] >
    // address. Because the first start is zero, low = 0 is always a valid answer. Example: with
    // starts 0, 100 and 200, address 150 ends with low = 1.
    while (high - low > 1) {
        const uint32_t middle = low + (high - low) / 2;
        if (Load<uint32_t>(m_ipv4Starts + 4 * size_t{middle}) <= address) low = middle;
        else high = middle;
    }
    // A gap that no prefix covers was written with the empty code, so the answer may be empty.
    return CodeView(m_ipv4Codes + 2 * size_t{low});
}

std::string_view CCountryRangeFile::Find(const uint8_t address[16]) const {
    if (!IsOpen()) return {};
    uint32_t low = 0, high = m_ipv6Count;
    while (high - low > 1) {
        const uint32_t middle = low + (high - low) / 2;
        // memcmp on network-order bytes orders them as the numbers they stand for, the same test
        // as the IPv4 search.
        if (std::memcmp(m_ipv6Starts + 16 * size_t{middle}, address, 16) <= 0) low = middle;
        else high = middle;
    }
    return CodeView(m_ipv6Codes + 2 * size_t{low});
}
