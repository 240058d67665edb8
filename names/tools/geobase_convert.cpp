// Builds "GeoBase.dat" and "GeoBase6.dat" from the range lists of the IP
// location data: each range becomes the fewest prefixes that cover it.
//
//   geobase_convert IPV4.csv IPV6.csv GeoBase.dat GeoBase6.dat
#include <cstdio>
#include <cstring>

#include "platform/file/AtomicFile.h"
#include "names/tools/GeoBaseFormat.h"

namespace {

bool Convert(const char* csv, int bits, const char* output) {
    CIpRangeTable ranges(bits);
    std::string error;
    if (!ranges.Read(csv, error)) {
        std::fprintf(stderr, "geobase_convert: %s\n", error.c_str());
        return false;
    }
    const std::vector<CPrefixGroup> groups = GroupInAddressOrder(ranges);
    const int failure = WriteFileAtomically(output, bits == 32 ? EncodeGeoBase(groups) : EncodeGeoBase6(groups));
    if (failure != 0) {
        std::fprintf(stderr, "geobase_convert: %s: %s\n", output, std::strerror(failure));
        return false;
    }
    size_t prefixes = 0;
    for (const CPrefixGroup& group : groups) prefixes += group.prefixes.size();
    std::printf("%s: %zu lines, %zu disjoint ranges, %zu prefixes, %zu groups\n", output, ranges.Lines().size(),
                ranges.Ranges().size(), prefixes, groups.size());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s IPV4.csv IPV6.csv GeoBase.dat GeoBase6.dat\n", argv[0]);
        return 2;
    }
    return Convert(argv[1], 32, argv[3]) && Convert(argv[2], 128, argv[4]) ? 0 : 1;
}
