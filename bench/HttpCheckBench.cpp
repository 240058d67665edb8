// HTTP checker throughput and memory: 5 workers, 200 items against nginx on
// loopback inside a private namespace, every item due at once, again and
// again until 10,000 checks have run. Prints checks per second and the
// resident memory before and after (goals: >= 500 checks/s, < 1 MiB growth).
// Re-executes itself inside a private network namespace (netns-run.sh).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/Language.h"
#include "bench/NetnsReexec.h"
#include "HttpFakes.h"
#include "HttpTestSites.h"
#include "tools/HttpChecker.h"

namespace {

long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

uint64_t ChecksDone(const CHttpChecker& checker) {
    uint64_t total = 0;
    for (const CHttpItem& item : checker.Items()) total += item.timeTotal;  // period 1: one per check
    return total;
}

// Queues every item and runs dispatch ticks until `target` checks are done.
double RunChecks(CHttpChecker& checker, AnswerCounter& answers, uint64_t target) {
    const auto start = std::chrono::steady_clock::now();
    const uint64_t first = ChecksDone(checker);
    while (ChecksDone(checker) - first < target) {
        if (checker.QueueLength() == 0)
            for (const CHttpItem& item : checker.Items()) checker.CheckNow(item.id);
        const int seen = answers.Count();
        checker.OnDispatchTick();
        answers.WaitFor(seen + 1, std::chrono::milliseconds(100));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return double(ChecksDone(checker) - first) / seconds;
}

}  // namespace

int main(int argc, char** argv) {
    bench::EnterPrivateNetns(argc, argv);
    uint64_t checks = 10000;
    for (int i = 1; i + 1 < argc; i += 2)
        if (!std::strcmp(argv[i], "--checks")) checks = std::strtoull(argv[i + 1], nullptr, 10);
    LoadLanguageFile(std::string(LARKSPUR_SOURCE_DIR) + "/data/Language/English.rc");

    testsupport::CHttpTestSites sites;
    if (const std::string error = sites.Start(); !error.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    AnswerCounter answers;
    CHttpChecker checker(CHttpChecker::DefaultRequests(), [](const CIpAddress&) {
        return std::pair<std::string, std::string>{};
    });
    checker.SetObserver(&answers);
    CHttpCheckerOptions options;
    options.threadCount = 5;
    options.timeoutMs = 10000;
    checker.SetOptions(options);
    for (int i = 0; i < 200; ++i) {
        CHttpItemData item;
        item.url = "www.test:8080/" + std::string(i % 2 ? "ok" : "missing");
        item.methodPost = false;
        item.period = 1;
        item.enabled = true;
        checker.AddHttpItem(item);
    }
    checker.Start();
    // A warm-up pass: the first checks resolve the host and fill the allocator's pools.
    RunChecks(checker, answers, 1000);
    const long before = ResidentKiB();
    const double rate = RunChecks(checker, answers, checks);
    const long after = ResidentKiB();
    uint64_t failures = 0;
    for (const CHttpItem& item : checker.Items()) failures += item.timeTotal - item.timeAlive;
    checker.Stop();

    std::printf("HTTP checker, 5 workers, 200 items, nginx on loopback\n");
    std::printf("  checks                %9llu\n", static_cast<unsigned long long>(checks));
    std::printf("  checks per second     %9.0f   (target >= 500)\n", rate);
    std::printf("  resident before       %9ld KiB\n", before);
    std::printf("  resident after        %9ld KiB\n", after);
    std::printf("  growth                %9ld KiB   (target < 1024)\n", after - before);
    std::printf("  failed checks         %9llu\n", static_cast<unsigned long long>(failures));
    return failures == 0 ? 0 : 1;
}
