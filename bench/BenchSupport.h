#pragma once
// Small pieces the benchmark programs share: ending on a failed step, timing a
// body or a thread's CPU time, medians, and running another program with its
// output thrown away.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

[[noreturn]] inline void Die(const char* what) {
    std::perror(what);
    std::exit(1);
}

inline double Milliseconds(const std::function<void()>& body) {
    const auto start = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// CPU time the calling thread has used, in milliseconds: what the
// user-interface thread spends, whatever else the machine runs.
inline double ThreadCpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Runs a program to its end with its output thrown away; its exit status.
inline int Run(const std::vector<std::string>& argv) {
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

// Runs `ip -batch` on the given commands (one per line); ends the program
// when any of them fails.
inline void RunIpBatch(const std::string& batch) {
    char path[] = "/tmp/larkspur-bench-batch.XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) Die("mkstemp");
    const bool written = write(fd, batch.data(), batch.size()) == static_cast<ssize_t>(batch.size());
    close(fd);
    const int status = written ? Run({"ip", "-batch", path}) : -1;
    unlink(path);
    if (!written) Die("batch file");
    if (status != 0) Die("ip -batch");
}

}  // namespace bench
