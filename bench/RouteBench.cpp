// route_bench [--routes 10000] [--runs 9]
//
// Fills the main table of a private namespace with N IPv4 and N IPv6 routes
// (`ip -batch` runs over a veth link) and compares, for each family, one
// refresh of the route engine in-process (table, addresses and persistent
// marks) with `ip -4|-6 route show table main` run as a whole process.
// Prints medians and the ratios. Re-executes itself inside a private
// network namespace.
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

#include "netcfg/QuillRoute.h"

#include "NetnsReexec.h"
#include "BenchSupport.h"

namespace {

using bench::Die;
using bench::Median;
using bench::Milliseconds;
using bench::Run;






void FillTable(int count) {
    if (Run({"ip", "link", "add", "rb0", "type", "veth", "peer", "name", "rb1"}) ||
        Run({"ip", "addr", "add", "10.255.0.1/16", "dev", "rb0"}) || Run({"ip", "link", "set", "rb0", "up"}) ||
        Run({"ip", "link", "set", "rb1", "up"}) || Run({"ip", "-6", "addr", "add", "fd00:ff::1/64", "dev", "rb0", "nodad"}))
        Die("veth link");
    std::string batch;
    for (int i = 0; i < count; ++i)
        batch += "route add 10." + std::to_string(i / 256) + "." + std::to_string(i % 256) +
                 ".0/24 via 10.255.0.2 metric " + std::to_string(1 + i % 7) + "\n";
    bench::RunIpBatch(batch);
    batch.clear();
    char line[96];
    for (int i = 0; i < count; ++i) {
        std::snprintf(line, sizeof line, "route add fd10:%x:%x::/64 via fd00:ff::2 metric %d\n", i / 256, i % 256,
                      1 + i % 7);
        batch += line;
    }
    bench::RunIpBatch(batch);
}

// Median refresh of the engine's view against `ip -N route show table main`;
// prints both and the ratio.
void Compare(uint8_t family, int runs) {
    CQuillRoute engine;
    engine.SetView({family, RT_TABLE_MAIN});
    if (engine.Refresh()) Die("refresh");
    const char* option = family == AF_INET6 ? "-6" : "-4";
    std::printf("route_bench: %zu routes of family %s in the main table\n", engine.GetRows().size(), option);
    std::vector<double> refresh, ip;
    for (int run = 0; run < runs; ++run) {
        refresh.push_back(Milliseconds([&] {
            if (engine.Refresh()) Die("refresh");
        }));
        ip.push_back(Milliseconds([option] {
            if (Run({"ip", option, "route", "show", "table", "main"})) Die("ip route show");
        }));
    }
    const double ours = Median(refresh), theirs = Median(ip);
    std::printf("  CQuillRoute::Refresh          %8.2f ms (median of %d)\n", ours, runs);
    std::printf("  ip %s route show table main   %8.2f ms\n", option, theirs);
    std::printf("  ratio                         %8.1fx (goal >= 3x)\n", theirs / ours);
}

}  // namespace

int main(int argc, char** argv) {
    bench::EnterPrivateNetns(argc, argv);
    int routes = 10000, runs = 9;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--routes")) routes = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--runs")) runs = std::atoi(argv[i + 1]);
    }
    // The persistent-route file of a scratch data folder: absent, as on a
    // machine where nothing was made persistent.
    setenv("LARKSPUR_DATA_DIR", "/tmp", 0);
    FillTable(routes);
    Compare(AF_INET, runs);
    Compare(AF_INET6, runs);
    return 0;
}
