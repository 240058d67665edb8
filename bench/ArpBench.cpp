// arp_bench [--neighbours 10000] [--runs 9] [--family 4|6]
//
// Fills the neighbour table of a private namespace with N permanent entries
// of the family (IPv4 unless asked) on a veth link (one `ip -batch` run) and
// compares one refresh of the ARP table in-process, steady and with 1 % of
// the entries replaced before each refresh, with `ip -4 neigh show` (or
// `ip -6 neigh show`) run as a whole process. Prints medians and the ratio.
// Re-executes itself inside a private network namespace.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "NetnsReexec.h"
#include "arp/QuillArpTable.h"


#include "BenchSupport.h"

namespace {

using bench::Die;
using bench::Median;
using bench::Milliseconds;
using bench::Run;






bool g_ipv6 = false;

std::string Neighbour(int i) {
    char line[96];
    if (g_ipv6)
        std::snprintf(line, sizeof line, "fd00:254::%x:%x lladdr 02:00:00:00:%02x:%02x dev ab0 nud permanent\n",
                      1 + i / 250, 1 + i % 250, (i >> 8) & 0xff, i & 0xff);
    else
        std::snprintf(line, sizeof line, "10.254.%d.%d lladdr 02:00:00:00:%02x:%02x dev ab0 nud permanent\n",
                      1 + i / 250, 1 + i % 250, (i >> 8) & 0xff, i & 0xff);
    return line;
}


}  // namespace

int main(int argc, char** argv) {
    bench::EnterPrivateNetns(argc, argv);
    int count = 10000, runs = 9;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--neighbours")) count = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--runs")) runs = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--family")) g_ipv6 = !std::strcmp(argv[i + 1], "6");
    }
    const char* family = g_ipv6 ? "-6" : "-4";
    if (Run({"ip", "link", "add", "ab0", "type", "veth", "peer", "name", "ab1"}) ||
        Run({"ip", "addr", "add", g_ipv6 ? "fd00:254::1/64" : "10.254.0.1/16", "dev", "ab0"}) ||
        Run({"ip", "link", "set", "ab0", "up"}) ||
        Run({"ip", "link", "set", "ab1", "up"}))
        Die("veth link");
    std::string batch;
    for (int i = 0; i < count; ++i) batch += "neigh add " + Neighbour(i);
    bench::RunIpBatch(batch);

    CQuillArpTable table(platform::CreateNeighbourTable());
    table.Refresh();
    std::printf("arp_bench: %zu neighbours (IPv%c)\n", table.GetCount(), g_ipv6 ? '6' : '4');
    std::vector<double> steady, churn, ip;
    const int churned = std::max(1, count / 100);
    for (int run = 0; run < runs; ++run) {
        steady.push_back(Milliseconds([&] { table.Refresh(); }));
        ip.push_back(Milliseconds([family] {
            if (Run({"ip", family, "neigh", "show"})) Die("ip neigh show");
        }));
        // 1 %: entries of this run's slice get a new hardware address.
        std::string change;
        for (int i = 0; i < churned; ++i) {
            std::string line = Neighbour((run * churned + i) % count);
            line.replace(line.find("02:00"), 5, run % 2 ? "02:00" : "06:00");
            change += "neigh replace " + line;
        }
        bench::RunIpBatch(change);
        churn.push_back(Milliseconds([&] { table.Refresh(); }));
    }
    const double ours = Median(steady), changed = Median(churn), theirs = Median(ip);
    std::printf("  CQuillArpTable::Refresh        %8.2f ms (median of %d)\n", ours, runs);
    std::printf("  ... with 1 %% churn             %8.2f ms\n", changed);
    std::printf("  ip %s neigh show               %8.2f ms\n", family, theirs);
    std::printf("  ratio                          %8.1fx (goal >= 3x)\n", theirs / ours);
    return 0;
}
