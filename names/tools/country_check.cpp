// Checks the built country files against the source ranges, in full: every
// range's boundaries and their outside neighbours, plus random addresses
// inside ranges and between them.
//
//   country_check IPV4.csv IPV6.csv GeoBase.dat GeoBase6.dat [random-count]
#include <cstdio>
#include <cstdlib>

#include "names/tools/CountryCheck.h"

namespace {

constexpr uint64_t kSeed = 20261213;

bool Report(const char* what, const CCountryCheckResult& result) {
    std::printf("%s: %zu addresses, %zu mismatches\n", what, result.checked, result.mismatches);
    for (const std::string& example : result.examples) std::printf("  %s\n", example.c_str());
    return result.mismatches == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: %s IPV4.csv IPV6.csv GeoBase.dat GeoBase6.dat [random-count]\n", argv[0]);
        return 2;
    }
    const size_t randomCount = argc == 6 ? std::strtoul(argv[5], nullptr, 10) : 10000;
    CIpRangeTable ipv4(32), ipv6(128);
    std::string error;
    if (!ipv4.Read(argv[1], error) || !ipv6.Read(argv[2], error)) {
        std::fprintf(stderr, "country_check: %s\n", error.c_str());
        return 1;
    }
    CCountryDatabase database;
    database.LoadCountryDatabase(argv[3]);
    if (!database.LoadCountryDatabase6(argv[4]) || !database.Ipv4Table().IsLoaded()) {
        std::fprintf(stderr, "country_check: cannot load %s or %s\n", argv[3], argv[4]);
        return 1;
    }
    const CCountryCheck check(database, ipv4, ipv6);
    const bool random = Report("random addresses", check.CheckRandom(randomCount, kSeed));
    const bool boundaries = Report("range boundaries", check.CheckBoundaries());
    return random && boundaries ? 0 : 1;
}
