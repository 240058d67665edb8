// DNS query engine against dig: 1,000 queries of mixed types to the test's
// authoritative server (nsd on 127.0.0.1 inside a private namespace), one
// after the other. The engine: queries per second and median latency; dig:
// the same queries from one batch file (`dig -f`), whole process timed.
// Re-executes itself inside a private network namespace (netns-run.sh).
//   dns_bench [--queries N] [--runs R]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "NetnsReexec.h"
#include "DnsTestServers.h"
#include "core/QuillException.h"
#include "support/Process.h"
#include "support/TempDir.h"
#include "dns/DnsQuery.h"
#include "dns/DnsRecordFormat.h"

namespace {
using Clock = std::chrono::steady_clock;

// Prints the message followed by the text of the current errno, then ends the process with status
// 1.
[[noreturn]] void Die(const char* what) {
    std::perror(what);
    std::exit(1);
}

// The type mnemonic goes to DnsTypeOfMnemonic for the engine and is written unchanged into dig's
// batch file, so both tools ask the same question.
struct Question {
    const char* name;
    const char* type;
};
// Every kind of answer the page shows, with one name that does not exist.
const Question kMix[] = {
    {"www.example.test", "A"},          {"www.example.test", "AAAA"},     {"example.test", "MX"},
    {"example.test", "NS"},             {"example.test", "SOA"},          {"txt.example.test", "TXT"},
    {"alias.example.test", "CNAME"},    {"_sip._tcp.example.test", "SRV"}, {"info.example.test", "HINFO"},
    {"10.2.0.192.in-addr.arpa", "PTR"}, {"example.test", "CAA"},          {"example.test", "ANY"},
    {"mail.example.test", "A"},         {"nothing.example.test", "A"},    {"wks.example.test", "WKS"},
    {"example.test", "NAPTR"},
};

// Sorts a copy and takes the upper middle element, so four values give index 2, the third
// smallest. An empty list gives 0.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}
}  // namespace

int main(int argc, char** argv) {
    // Comes first because the program re-executes itself inside the private namespace, and the
    // servers must start in there.
    bench::EnterPrivateNetns(argc, argv);
    int queries = 1000, runs = 3;
    // Options are read in pairs, so an unknown flag also consumes the word after it, and a flag
    // with no value is ignored. atoi turns a non-number into 0.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--queries")) queries = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--runs")) runs = std::atoi(argv[i + 1]);
    }
    // The last argument 0 keeps any value already set in the environment.
    setenv("LARKSPUR_SOURCE_DIR", LARKSPUR_SOURCE_DIR, 0);
    dnstest::CDnsTestServers servers(false);
    if (!servers.Ready()) Die("nsd did not start");
    const CIpAddress server = CIpAddress::FromText(dnstest::kNsdAddress);

    testsupport::TempDir dir;
    std::string batch;
    // Query i asks kMix[i % 16]. With 1,000 queries, the first eight kinds are asked 63 times and
    // the others 62. The engine loop below uses the same order, so dig and the engine send the
    // same sequence.
    for (int i = 0; i < queries; ++i) {
        const Question& q = kMix[size_t(i) % std::size(kMix)];
        batch += std::string("@") + dnstest::kNsdAddress + " " + q.name + " " + q.type + "\n";
    }
    dir.Write("batch.txt", batch);

    std::vector<double> engineRates, engineMedians, digRates;
    // Gathers latencies from every run, not only the last one.
    std::vector<std::vector<double>> perKind(std::size(kMix));
    const CDnsRecordFormatter formatter(DnsTtlStyle::Duration);
    for (int run = 0; run < runs; ++run) {
        std::vector<double> latencies;
        latencies.reserve(size_t(queries));
        const auto started = Clock::now();
        for (int i = 0; i < queries; ++i) {
            const Question& q = kMix[size_t(i) % std::size(kMix)];
            const auto sent = Clock::now();
            // A fresh query object for each question, so its setup is part of the measured
            // latency.
            CQuillDnsQuery query;
            try {
                query.Query(q.name, server, DnsTypeOfMnemonic(q.type));
            } catch (const CQuillException&) {
                // NXDOMAIN is part of the mix
            }
            // Formatting the answer records is inside the timed span, so the engine pays for
            // producing display text, as dig pays for printing.
            for (const CDnsRecord& record : query.Answer().records) formatter.Format(record);
            latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
            perKind[size_t(i) % std::size(kMix)].push_back(latencies.back());
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        engineRates.push_back(queries / seconds);
        engineMedians.push_back(Median(latencies));

        const auto digStarted = Clock::now();
        // The dig time covers the whole process, start-up included. +tries=1 and +time=2 limit an
        // unanswered query to one two-second wait.
        const auto result = testsupport::RunCommand({"dig", "-f", dir.File("batch.txt"), "+tries=1", "+time=2"});
        const double digSeconds = std::chrono::duration<double>(Clock::now() - digStarted).count();
        if (result.exitCode != 0) Die("dig");
        digRates.push_back(queries / digSeconds);
    }
    std::printf("DNS queries: %d mixed queries (%zu kinds) to nsd on loopback, median of %d runs\n", queries,
                std::size(kMix), runs);
    std::printf("  engine    %9.0f queries/s   median latency %.3f ms\n", Median(engineRates), Median(engineMedians));
    std::printf("  dig -f    %9.0f queries/s   (whole process)\n", Median(digRates));
    // A ratio of the two medians; a value of 1 or more means the engine was at least as fast as
    // dig.
    std::printf("  engine / dig %6.2f   (target >= 1)\n", Median(engineRates) / Median(digRates));
    std::printf("  engine latency by kind (median / slowest, ms):\n");
    // Each kind's median and maximum are taken over all runs together.
    for (size_t k = 0; k < std::size(kMix); ++k)
        std::printf("    %-26s %-6s %7.3f %8.3f\n", kMix[k].name, kMix[k].type, Median(perKind[k]),
                    *std::max_element(perKind[k].begin(), perKind[k].end()));
    return 0;
}
