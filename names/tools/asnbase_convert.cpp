// asnbase_convert ASN_IPV4_NUM_CSV ASN_IPV6_NUM_CSV OUTPUT
// Builds AsnBase.dat from the numeric AS range files.
#include <cstdio>
#include <fstream>
#include <map>

#include "names/AsnBase.h"
#include "names/tools/AsnCsv.h"

namespace {

// Writes the value big-endian into 16 bytes: the loop stores the low byte at the end and shifts
// right by 8 each step. For example 0x0102 gives bytes[15] = 0x02, bytes[14] = 0x01 and zeros
// before them.
std::array<uint8_t, 16> Bytes(AsnUint128 value) {
    std::array<uint8_t, 16> bytes{};
    for (int i = 15; i >= 0; --i, value >>= 8) bytes[size_t(i)] = uint8_t(value);
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    // Exit code 2 is for wrong usage and 1 for a read or write failure.
    if (argc != 4) {
        std::fprintf(stderr, "usage: asnbase_convert ASN_IPV4_NUM_CSV ASN_IPV6_NUM_CSV OUTPUT\n");
        return 2;
    }
    CAsnCsvReader ipv4(32), ipv6(128);
    std::string error;
    if (!ipv4.Read(argv[1], error) || !ipv6.Read(argv[2], error)) {
        std::fprintf(stderr, "asnbase_convert: %s\n", error.c_str());
        return 1;
    }
    std::vector<AsnRange4> ranges4;
    // IPv4 range values are narrowed to 32 bits, and IPv6 values become 16 big-endian bytes.
    for (const AsnCsvRange& range : ipv4.Ranges()) ranges4.push_back({uint32_t(range.first), uint32_t(range.last), range.number});
    std::vector<AsnRange6> ranges6;
    for (const AsnCsvRange& range : ipv6.Ranges()) ranges6.push_back({Bytes(range.first), Bytes(range.last), range.number});
    // A number's name is the one its last line gave it, over both files.
    std::map<uint32_t, std::string> names;
    // IPv6 names are read after IPv4 names, and map assignment overwrites, so an IPv6 name
    // replaces an IPv4 name for the same number.
    for (const auto* reader : {&ipv4, &ipv6})
        for (const auto& [number, name] : reader->Names()) names[number] = name;

    // The map holds each number once and in ascending order, so the pairs passed here are sorted
    // and unique.
    const std::vector<uint8_t> bytes =
        BuildAsnBase(ranges4, ranges6, std::vector<std::pair<uint32_t, std::string>>(names.begin(), names.end()));
    // The bytes go to a ".part" file that is then renamed over the output, so the output name
    // never holds a half-written file.
    const std::string temporary = std::string(argv[3]) + ".part";
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    // Checking the stream after close also catches failed writes and flushes, not only a failed
    // open.
    if (!out || std::rename(temporary.c_str(), argv[3]) != 0) {
        std::fprintf(stderr, "asnbase_convert: %s cannot be written\n", argv[3]);
        return 1;
    }
    std::printf("asnbase_convert: %zu IPv4 and %zu IPv6 ranges, %zu ASes, %zu bytes\n", ranges4.size(), ranges6.size(),
                names.size(), bytes.size());
    return 0;
}
