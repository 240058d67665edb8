// 1,000 echo requests to 127.0.0.1 with no delay between them, through the
// echo engine's datagram and raw paths, and through `ping -c 1000 -i 0`
// (iputils) in the same run: median round trip and probes per second.
// Re-executes itself inside a private network namespace (netns-run.sh), so
// not one packet leaves loopback.
//
// Both time a round trip the same way: from just before the send to the
// kernel's receive stamp of the reply (SO_TIMESTAMP), so the wake-up of the
// reading thread is in neither figure; the rate includes everything.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "NetnsReexec.h"
#include "tools/IcmpPacket.h"
#include "tools/QuillIcmp.h"

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void Die(const char* what) {
    std::perror(what);
    std::exit(1);
}

struct Figures {
    double medianMs = 0;
    double perSecond = 0;
    int answered = 0;
};

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

Figures RunEngine(CQuillIcmp::Path path, int count) {
    CQuillIcmp engine(path);
    if (!engine.Open(false)) Die("open");
    engine.SetTimeout(1000);
    engine.SetReplySize(56);
    engine.SetRequestSize(56);
    engine.SetFragment(false);
    engine.SetTtl(64);
    const CIpAddress target = CIpAddress::FromText("127.0.0.1");
    std::vector<double> times;
    times.reserve(size_t(count));
    Figures figures;
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        IcmpEchoResult result;
        engine.Send(target, result);
        if (result.Status == icmp_status::kSuccess) {
            ++figures.answered;
            times.push_back(result.RoundTripMicroseconds / 1000.0);
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    figures.medianMs = Median(times);
    figures.perSecond = count / seconds;
    return figures;
}

// Runs a program, returns what it printed (stdout).
std::string Run(const std::vector<std::string>& argv) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) Die("pipe");
    const pid_t pid = fork();
    if (pid < 0) Die("fork");
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        std::vector<char*> args;
        for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(pipeFds[1]);
    std::string output;
    char buffer[65536];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, size_t(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return output;
}

// iputils: the rate from a quiet run (-q) timed around it; the median from
// the per-reply times of a second, verbose run.
Figures RunIputils(int count) {
    Figures figures;
    const std::string n = std::to_string(count);
    const auto start = Clock::now();
    const std::string quiet = Run({"ping", "-c", n, "-i", "0", "-q", "127.0.0.1"});
    figures.perSecond = count / std::chrono::duration<double>(Clock::now() - start).count();
    const std::string verbose = Run({"ping", "-c", n, "-i", "0", "-n", "127.0.0.1"});
    std::vector<double> times;
    std::istringstream lines(verbose);
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find("time=");
        if (at != std::string::npos) times.push_back(std::atof(line.c_str() + at + 5));
    }
    figures.answered = int(times.size());
    figures.medianMs = Median(times);
    if (quiet.find(" received") == std::string::npos) std::fprintf(stderr, "ping -q said: %s\n", quiet.c_str());
    return figures;
}

void AllowPingSockets() {
    std::ofstream("/proc/sys/net/ipv4/ping_group_range") << "0 2147483647";
}

}  // namespace

int main(int argc, char** argv) {
    bench::EnterPrivateNetns(argc, argv);
    int count = 1000;
    if (argc > 2 && !std::strcmp(argv[1], "--count")) count = std::max(1, std::atoi(argv[2]));
    AllowPingSockets();
    RunEngine(CQuillIcmp::Path::kDatagram, 50);  // warm-up
    const Figures datagram = RunEngine(CQuillIcmp::Path::kDatagram, count);
    const Figures raw = RunEngine(CQuillIcmp::Path::kRaw, count);
    const Figures iputils = RunIputils(count);

    std::printf("ping_bench: %d echo requests to 127.0.0.1, no delay\n", count);
    std::printf("  %-22s %12s %14s %9s\n", "", "median ms", "probes/s", "answered");
    auto row = [](const char* name, const Figures& f) {
        std::printf("  %-22s %12.4f %14.0f %9d\n", name, f.medianMs, f.perSecond, f.answered);
    };
    row("engine, datagram", datagram);
    row("engine, raw", raw);
    row("ping -i 0 (iputils)", iputils);
    std::printf("  median datagram / iputils %6.2f   (target <= 1.2)\n", datagram.medianMs / iputils.medianMs);
    std::printf("  median raw / iputils      %6.2f   (target <= 1.2)\n", raw.medianMs / iputils.medianMs);
    std::printf("  rate datagram / iputils   %6.2f   (target >= 1)\n", datagram.perSecond / iputils.perSecond);
    std::printf("  rate raw / iputils        %6.2f   (target >= 1)\n", raw.perSecond / iputils.perSecond);
    return 0;
}
