// Builds the range file the program maps at start-up from the two prefix
// files, recording their stamps, and reads it back as the program will.
//
//   geobase_index GeoBase.dat GeoBase6.dat GeoBase.idx
#include <cstdio>
#include <cstring>

#include "platform/file/AtomicFile.h"
#include "names/CountryDatabase.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s GeoBase.dat GeoBase6.dat GeoBase.idx\n", argv[0]);
        return 2;
    }
    CCountryDatabase trees;
    trees.LoadCountryDatabase(argv[1]);
    trees.LoadCountryDatabase6(argv[2]);
    const std::string bytes = EncodeCountryRanges(trees.Ipv4Table(), trees.Ipv6Table(), StampCountrySource(argv[1]),
                                                  StampCountrySource(argv[2]));
    if (const int failure = WriteFileAtomically(argv[3], bytes); failure != 0) {
        std::fprintf(stderr, "geobase_index: %s: %s\n", argv[3], std::strerror(failure));
        return 1;
    }
    CCountryRangeFile written;
    std::string reason;
    if (!written.Open(argv[3], reason)) {
        std::fprintf(stderr, "geobase_index: %s: %s\n", argv[3], reason.c_str());
        return 1;
    }
    std::printf("%s: %zu IPv4 and %zu IPv6 ranges, %zu bytes\n", argv[3], written.Ipv4Count(), written.Ipv6Count(),
                bytes.size());
    return 0;
}
