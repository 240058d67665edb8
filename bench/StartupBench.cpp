// startup_bench [--runs 10]
//
// Time from launch to the first painted NetStat page, beside a bare Qt
// window started the same way (bare_window): each program is started --runs
// times after one unmeasured warm-up, writes "painted" on its standard
// output after its first paint (larkspur with LARKSPUR_EXIT_AFTER_FIRST_PAINT)
// and ends. Three programs: the bare window; larkspur with the country range
// file left out of its program folder, so that it builds its look-up trees
// from GeoBase*.dat; larkspur as built, mapping GeoBase.idx. Prints the
// median, fastest and slowest launch, the median CPU time of a run (to its
// end, shutdown included), and the median resident memory at the first paint
// and at its peak. Each larkspur uses a fresh data folder with
// the default settings (country data on).
//
// Runs itself inside a private network namespace (netns-run.sh) and, without
// a display, under xvfb-run.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/NetnsReexec.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kDeadlineMs = 30000;

struct Launch {
    double ms = 0;          // to the "painted" line
    long paintKiB = 0;      // resident at that moment
    long peakKiB = 0;       // the process's peak
    double cpuMs = 0;       // user and system time to its end, less swayed by load than the wall clock
};

long StatusKiB(pid_t pid, const char* field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::strtol(line.c_str() + std::strlen(field), nullptr, 10);
    return 0;
}

// Starts the program with its standard output on a pipe and waits for its
// "painted" line (at most kDeadlineMs) and for its end.
Launch Run(const std::string& program) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) bench::Die("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ) != 0) bench::Die(argv[0]);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);

    Launch launch;
    std::string seen;
    for (;;) {
        const double waited = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        pollfd ready{out[0], POLLIN, 0};
        if (waited >= kDeadlineMs || poll(&ready, 1, static_cast<int>(kDeadlineMs - waited)) <= 0) break;
        char chunk[256];
        const ssize_t got = read(out[0], chunk, sizeof chunk);
        if (got <= 0) break;
        seen.append(chunk, static_cast<size_t>(got));
        if (seen.find("painted\n") != std::string::npos) {
            launch.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            launch.paintKiB = StatusKiB(pid, "VmRSS:");
            break;
        }
    }
    if (launch.ms == 0) kill(pid, SIGKILL);
    close(out[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    launch.peakKiB = usage.ru_maxrss;
    launch.cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                   (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    if (launch.ms == 0) {
        std::fprintf(stderr, "startup_bench: %s did not paint within %d ms\n", program.c_str(), kDeadlineMs);
        std::exit(1);
    }
    return launch;
}

// A copy of the program folder without the range file: the executable
// itself (the program finds its folder through /proc/self/exe) and links to
// everything else.
std::string FolderWithoutRangeFile(const fs::path& programFolder, const fs::path& copy) {
    fs::create_directories(copy);
    for (const fs::directory_entry& entry : fs::directory_iterator(programFolder)) {
        const fs::path name = entry.path().filename();
        if (name == "GeoBase.idx") continue;
        if (name == "larkspur") fs::copy_file(entry.path(), copy / name);
        else fs::create_symlink(entry.path(), copy / name);
    }
    return (copy / "larkspur").string();
}

void Measure(const char* label, const std::string& program, const fs::path& dataFolder, int runs) {
    fs::create_directories(dataFolder);
    setenv("LARKSPUR_DATA_DIR", dataFolder.c_str(), 1);
    Run(program);  // warm-up: caches filled, settings file written
    std::vector<double> times, paint, peak, cpu;
    for (int i = 0; i < runs; ++i) {
        const Launch launch = Run(program);
        times.push_back(launch.ms);
        paint.push_back(static_cast<double>(launch.paintKiB));
        peak.push_back(static_cast<double>(launch.peakKiB));
        cpu.push_back(launch.cpuMs);
    }
    std::printf("%-34s %8.1f %8.1f %8.1f %8.1f %10.1f %10.1f\n", label, bench::Median(times),
                *std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end()),
                bench::Median(cpu), bench::Median(paint) / 1024, bench::Median(peak) / 1024);
}

}  // namespace

int main(int argc, char** argv) {
    bench::EnterPrivateNetns(argc, argv);
    if (!std::getenv("DISPLAY")) {
        std::vector<char*> args{const_cast<char*>("xvfb-run"), const_cast<char*>("-a"),
                                const_cast<char*>("-s"), const_cast<char*>("-screen 0 1280x1024x24")};
        static char self[4096];
        const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
        if (length <= 0) bench::Die("/proc/self/exe");
        args.push_back(self);
        for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
        args.push_back(nullptr);
        execvp(args[0], args.data());
        bench::Die("xvfb-run");
    }
    int runs = 10;
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));

    char scratch[] = "/tmp/larkspur-startup.XXXXXX";
    if (!mkdtemp(scratch)) bench::Die("mkdtemp");
    const fs::path root = scratch;
    const fs::path programFolder = LARKSPUR_PROGRAM_DIR;
    unsetenv("QT_QPA_PLATFORM");  // a real X server, as a user has
    setenv("LARKSPUR_EXIT_AFTER_FIRST_PAINT", "1", 1);

    std::printf("launch to first paint, %d runs each (ms; resident MiB)\n", runs);
    std::printf("%-34s %8s %8s %8s %8s %10s %10s\n", "program", "median", "min", "max", "CPU", "at paint", "peak");
    Measure("bare Qt window", LARKSPUR_BARE_WINDOW, root / "bare", runs);
    Measure("larkspur, trees from GeoBase*.dat", FolderWithoutRangeFile(programFolder, root / "trees"),
            root / "data-trees", runs);
    Measure("larkspur, mapped GeoBase.idx", (programFolder / "larkspur").string(), root / "data-mapped", runs);
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return 0;
}
