// route_bench [--routes 10000] [--runs 9]
//
// Fills the main table of a private namespace with N routes (one `ip -batch`
// run over a veth link) and compares one refresh of the route engine,
// in-process (table, addresses and persistent marks), with
// `ip -4 route show table main` run as a whole process. Prints medians and
// the ratio. Re-executes itself inside a private network namespace.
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

extern char** environ;

namespace {

void Die(const char* what) {
    std::perror(what);
    std::exit(1);
}

using Clock = std::chrono::steady_clock;

double Milliseconds(const std::function<void()>& body) {
    const auto start = Clock::now();
    body();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Runs a program to its end with its output thrown away; its exit status.
int Run(const std::vector<std::string>& argv) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const std::string& word : argv) args.push_back(const_cast<char*>(word.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ)) Die(args[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void FillTable(int count) {
    if (Run({"ip", "link", "add", "rb0", "type", "veth", "peer", "name", "rb1"}) ||
        Run({"ip", "addr", "add", "10.255.0.1/16", "dev", "rb0"}) || Run({"ip", "link", "set", "rb0", "up"}) ||
        Run({"ip", "link", "set", "rb1", "up"}))
        Die("veth link");
    char path[] = "/tmp/route-bench.XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) Die("mkstemp");
    std::string batch;
    for (int i = 0; i < count; ++i)
        batch += "route add 10." + std::to_string(i / 256) + "." + std::to_string(i % 256) +
                 ".0/24 via 10.255.0.2 metric " + std::to_string(1 + i % 7) + "\n";
    if (write(fd, batch.data(), batch.size()) != ssize_t(batch.size())) Die("batch file");
    close(fd);
    const int status = Run({"ip", "-batch", path});
    unlink(path);
    if (status != 0) Die("ip -batch");
}

}  // namespace

int main(int argc, char** argv) {
    if (!getenv("LARKSPUR_IN_NETNS")) {
        std::vector<char*> args{const_cast<char*>(LARKSPUR_NETNS_RUN)};
        static char self[4096];
        const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
        if (length <= 0) Die("/proc/self/exe");
        args.push_back(self);
        for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
        args.push_back(nullptr);
        execv(args[0], args.data());
        Die("netns-run.sh");
    }
    int routes = 10000, runs = 9;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--routes")) routes = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--runs")) runs = std::atoi(argv[i + 1]);
    }
    // The persistent-route file of a scratch data folder: absent, as on a
    // machine where nothing was made persistent.
    setenv("LARKSPUR_DATA_DIR", "/tmp", 0);
    FillTable(routes);

    CQuillRoute engine;
    if (engine.Refresh()) Die("refresh");
    std::printf("route_bench: %zu routes in the main table\n", engine.GetRows().size());
    std::vector<double> refresh, ip;
    for (int run = 0; run < runs; ++run) {
        refresh.push_back(Milliseconds([&] {
            if (engine.Refresh()) Die("refresh");
        }));
        ip.push_back(Milliseconds([] {
            if (Run({"ip", "-4", "route", "show", "table", "main"})) Die("ip route show");
        }));
    }
    const double ours = Median(refresh), theirs = Median(ip);
    std::printf("  CQuillRoute::Refresh          %8.2f ms (median of %d)\n", ours, runs);
    std::printf("  ip -4 route show table main   %8.2f ms\n", theirs);
    std::printf("  ratio                         %8.1fx (goal >= 3x)\n", theirs / ours);
    return 0;
}
