// Checks the built country files in full: against the publisher's own
// database of the same release at every source line's first and last
// address, the address after it and its midpoint; against the source ranges
// at every boundary of the resolved ranges and at random addresses inside
// ranges and between them.
//
//   country_check IPV4.csv IPV6.csv GeoBase.dat GeoBase6.dat IPV4.mmdb IPV6.mmdb [random-count]
#include <cstdio>
#include <cstdlib>

#include "names/tools/CountryCheck.h"

namespace {

constexpr uint64_t kSeed = 20261213;

bool Report(const char* what, const CCountryCheckResult& result) {
    std::printf("%s: %zu addresses, %zu differences\n", what, result.checked, result.mismatches);
    for (const std::string& example : result.examples) std::printf("  %s\n", example.c_str());
    return result.mismatches == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 7 && argc != 8) {
        std::fprintf(stderr,
                     "usage: %s IPV4.csv IPV6.csv GeoBase.dat GeoBase6.dat IPV4.mmdb IPV6.mmdb [random-count]\n",
                     argv[0]);
        return 2;
    }
    const size_t randomCount = argc == 8 ? std::strtoul(argv[7], nullptr, 10) : 10000;
    CIpRangeTable ipv4(32), ipv6(128);
    CPublisherDatabase publisher4, publisher6;
    std::string error;
    if (!ipv4.Read(argv[1], error) || !ipv6.Read(argv[2], error) || !publisher4.Open(argv[5], error) ||
        !publisher6.Open(argv[6], error)) {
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
    const bool publisher = Report("publisher's database", check.CheckAgainstPublisher(publisher4, publisher6));
    const bool boundaries = Report("range boundaries", check.CheckBoundaries());
    const bool random = Report("random addresses", check.CheckRandom(randomCount, kSeed));
    return publisher && boundaries && random ? 0 : 1;
}
