// Speed and memory of the country database on the full shipped data, with
// libmaxminddb on the same ranges (the MMDB build of the same source) for
// comparison: look-ups per second for IPv4 and IPv6 in the trees and in the
// mapped range file, load time of both prefix files against the time to map
// and check the range file, and the resident memory the loaded tables take.
//
// Paths default to the build's program folder and the npm data packages;
// LARKSPUR_PROGRAM_DIR and LARKSPUR_NPM_MODULES override them.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <maxminddb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "names/CountryDatabase.h"
#include "names/tools/IpRanges.h"
#include "ResidentMemory.h"

namespace {

constexpr size_t kAddresses = 1 << 16;
constexpr uint64_t kSeed = 20261213;

std::string Setting(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    return value && *value ? value : fallback;
}

std::string ProgramFile(const char* name) { return Setting("LARKSPUR_PROGRAM_DIR", LARKSPUR_PROGRAM_DIR) + "/" + name; }
std::string NpmFile(const char* name) { return Setting("LARKSPUR_NPM_MODULES", LARKSPUR_NPM_MODULES) + "/@ip-location-db/" + name; }

struct CSample {
    std::vector<CIpAddress> addresses;
    std::vector<sockaddr_storage> sockets;
};

// Addresses drawn from the source ranges, as the views meet them: most
// addresses a connection list shows have a country.
CSample DrawSample(const std::string& csv, int bits) {
    CIpRangeTable table(bits);
    std::string error;
    if (!table.Read(csv, error)) {
        std::fprintf(stderr, "country_bench: %s\n", error.c_str());
        std::exit(1);
    }
    std::mt19937_64 random(kSeed + bits);
    CSample sample;
    for (size_t i = 0; i < kAddresses; ++i) {
        const CIpRange& range = table.Ranges()[random() % table.Ranges().size()];
        const Uint128 span = range.last - range.first;
        const Uint128 draw = Uint128{random()} << 64 | random();
        const CIpAddress address = AddressFromValue(range.first + (span == ~Uint128{0} ? draw : draw % (span + 1)), bits);
        sockaddr_storage socket{};
        if (bits == 32) {
            auto* v4 = reinterpret_cast<sockaddr_in*>(&socket);
            v4->sin_family = AF_INET;
            std::memcpy(&v4->sin_addr, address.address.data(), 4);
        } else {
            auto* v6 = reinterpret_cast<sockaddr_in6*>(&socket);
            v6->sin6_family = AF_INET6;
            std::memcpy(&v6->sin6_addr, address.address.data(), 16);
        }
        sample.addresses.push_back(address);
        sample.sockets.push_back(socket);
    }
    return sample;
}

bool MapRangeFile(CCountryDatabase& database, std::string& reason) {
    return database.MapCountryRanges(ProgramFile("GeoBase.idx"), ProgramFile("GeoBase.dat"),
                                     ProgramFile("GeoBase6.dat"), reason);
}

struct CFixture {
    CCountryDatabase database;
    CCountryDatabase mapped;
    MMDB_s mmdb4{}, mmdb6{};
    CSample ipv4, ipv6;
    long tableKiB = 0;

    CFixture() {
        const long before = ResidentKiB();
        database.LoadCountryDatabase(ProgramFile("GeoBase.dat"));
        database.LoadCountryDatabase6(ProgramFile("GeoBase6.dat"));
        tableKiB = ResidentKiB() - before;
        if (!database.Ipv4Table().IsLoaded() || database.Ipv6Table().PrefixCount() == 0) Fail("GeoBase.dat/GeoBase6.dat");
        std::string reason;
        if (!MapRangeFile(mapped, reason)) Fail("GeoBase.idx: " + reason);
        OpenMmdb(NpmFile("geo-whois-asn-country-mmdb/geo-whois-asn-country-ipv4.mmdb"), mmdb4);
        OpenMmdb(NpmFile("geo-whois-asn-country-mmdb/geo-whois-asn-country-ipv6.mmdb"), mmdb6);
        ipv4 = DrawSample(NpmFile("geo-whois-asn-country/geo-whois-asn-country-ipv4.csv"), 32);
        ipv6 = DrawSample(NpmFile("geo-whois-asn-country/geo-whois-asn-country-ipv6.csv"), 128);
    }

    static void Fail(const std::string& what) {
        std::fprintf(stderr, "country_bench: cannot load %s (build the country_data target, run scripts/setup.sh)\n", what.c_str());
        std::exit(1);
    }
    static void OpenMmdb(const std::string& path, MMDB_s& mmdb) {
        if (MMDB_open(path.c_str(), MMDB_MODE_MMAP, &mmdb) != MMDB_SUCCESS) Fail(path);
    }
};

CFixture& Fixture() {
    static CFixture fixture;
    return fixture;
}

// The full look-up of libmaxminddb: find the record, then read its code.
std::string_view MmdbCode(MMDB_s& mmdb, const sockaddr_storage& socket) {
    int error = 0;
    MMDB_lookup_result_s result = MMDB_lookup_sockaddr(&mmdb, reinterpret_cast<const sockaddr*>(&socket), &error);
    if (error != MMDB_SUCCESS || !result.found_entry) return {};
    MMDB_entry_data_s data;
    if (MMDB_get_value(&result.entry, &data, "country_code", nullptr) != MMDB_SUCCESS || !data.has_data ||
        data.type != MMDB_DATA_TYPE_UTF8_STRING)
        return {};
    return std::string_view(data.utf8_string, data.data_size);
}

// The argument is how many different addresses the loop cycles through:
// a few hundred are what a connection list shows and stay in the caches;
// 65,536 spread over the whole table measure the tables in main memory.
void LookUp(benchmark::State& state, const CSample& sample, const CCountryDatabase& database) {
    const size_t count = static_cast<size_t>(state.range(0));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(database.GetCountryCode(sample.addresses[i]));
        if (++i == count) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

void LookUpMmdb(benchmark::State& state, MMDB_s& mmdb, const CSample& sample) {
    const size_t count = static_cast<size_t>(state.range(0));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(MmdbCode(mmdb, sample.sockets[i]));
        if (++i == count) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Ipv4(benchmark::State& state) { LookUp(state, Fixture().ipv4, Fixture().database); }
void BM_Ipv4Mapped(benchmark::State& state) { LookUp(state, Fixture().ipv4, Fixture().mapped); }
void BM_Ipv4Mmdb(benchmark::State& state) { LookUpMmdb(state, Fixture().mmdb4, Fixture().ipv4); }
void BM_Ipv6(benchmark::State& state) { LookUp(state, Fixture().ipv6, Fixture().database); }
void BM_Ipv6Mapped(benchmark::State& state) { LookUp(state, Fixture().ipv6, Fixture().mapped); }
void BM_Ipv6Mmdb(benchmark::State& state) { LookUpMmdb(state, Fixture().mmdb6, Fixture().ipv6); }

void BM_LoadBothFiles(benchmark::State& state) {
    const std::string ipv4 = ProgramFile("GeoBase.dat"), ipv6 = ProgramFile("GeoBase6.dat");
    for (auto _ : state) {
        CCountryDatabase database;
        database.LoadCountryDatabase(ipv4);
        database.LoadCountryDatabase6(ipv6);
        benchmark::DoNotOptimize(database.Ipv6Table().PrefixCount());
    }
}

// What the program does at start-up instead: map the range file, check it
// and stamp the two prefix files it was made from.
void BM_MapRangeFile(benchmark::State& state) {
    for (auto _ : state) {
        CCountryDatabase database;
        std::string reason;
        if (!MapRangeFile(database, reason)) state.SkipWithError(reason.c_str());
        benchmark::DoNotOptimize(database.IsMapped());
    }
}

constexpr int kConnectionList = 512;
BENCHMARK(BM_Ipv4)->Arg(kConnectionList)->Arg(kAddresses);
BENCHMARK(BM_Ipv4Mapped)->Arg(kConnectionList)->Arg(kAddresses);
BENCHMARK(BM_Ipv4Mmdb)->Arg(kConnectionList)->Arg(kAddresses);
BENCHMARK(BM_Ipv6)->Arg(kConnectionList)->Arg(kAddresses);
BENCHMARK(BM_Ipv6Mapped)->Arg(kConnectionList)->Arg(kAddresses);
BENCHMARK(BM_Ipv6Mmdb)->Arg(kConnectionList)->Arg(kAddresses);
BENCHMARK(BM_LoadBothFiles)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_MapRangeFile)->Unit(benchmark::kMillisecond)->Iterations(10);

// Keeps each run's rate so that the two libraries can be compared at the end.
class CRateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const auto rate = run.counters.find("items_per_second");
            if (rate != run.counters.end()) m_rates[run.benchmark_name()] = rate->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintRatio(const char* family, const std::string& ours, const std::string& theirs) const {
        for (const int count : {kConnectionList, int{kAddresses}}) {
            const std::string suffix = "/" + std::to_string(count);
            const auto a = m_rates.find(ours + suffix), b = m_rates.find(theirs + suffix);
            if (a == m_rates.end() || b == m_rates.end() || b->second <= 0) continue;
            std::printf("%s, %d addresses: %.2f M look-ups/s, libmaxminddb %.2f M/s: %.1f times as fast\n", family,
                        count, a->second / 1e6, b->second / 1e6, a->second / b->second);
        }
    }

private:
    std::map<std::string, double> m_rates;
};

// How often the two libraries give the same answer on the sample: they are
// built from the same source, so this shows the comparison is like for like.
void PrintAgreement(const char* family, MMDB_s& mmdb, const CSample& sample) {
    size_t same = 0;
    for (size_t i = 0; i < kAddresses; ++i)
        same += Fixture().database.GetCountryCode(sample.addresses[i]) == MmdbCode(mmdb, sample.sockets[i]);
    std::printf("%s: answers agree with libmaxminddb for %zu of %zu addresses\n", family, same, kAddresses);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    CFixture& fixture = Fixture();
    std::printf("tables: %zu IPv4 entries (%zu nodes), %zu IPv6 prefixes (%zu nodes); %.1f MiB by size, "
                "resident memory grew %.1f MiB on loading\n",
                fixture.database.Ipv4Table().EntryCount(), fixture.database.Ipv4Table().NodeCount(),
                fixture.database.Ipv6Table().PrefixCount(), fixture.database.Ipv6Table().NodeCount(),
                (fixture.database.Ipv4Table().MemoryBytes() + fixture.database.Ipv6Table().MemoryBytes()) / 1048576.0,
                fixture.tableKiB / 1024.0);
    PrintAgreement("IPv4", fixture.mmdb4, fixture.ipv4);
    PrintAgreement("IPv6", fixture.mmdb6, fixture.ipv6);
    CRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("IPv4", "BM_Ipv4", "BM_Ipv4Mmdb");
    reporter.PrintRatio("IPv6", "BM_Ipv6", "BM_Ipv6Mmdb");
    reporter.PrintRatio("IPv4 mapped", "BM_Ipv4Mapped", "BM_Ipv4Mmdb");
    reporter.PrintRatio("IPv6 mapped", "BM_Ipv6Mapped", "BM_Ipv6Mmdb");
    benchmark::Shutdown();
    return 0;
}
