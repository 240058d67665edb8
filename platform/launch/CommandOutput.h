#pragma once
// Running a system tool and reading what it prints: an argument vector handed
// to posix_spawn (never a shell), standard output and standard error read
// through one pipe (no temporary file), standard input on /dev/null. A tool
// that runs longer than the time given is killed.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct CommandOutput {
    int exitCode = -1;   // the exit status; -1 when it could not start, was killed or timed out
    int error = 0;       // errno when it could not start; ETIMEDOUT when it was killed for time
    std::string text;    // what it printed, at most 4 MiB
};

// argv[0] is looked up on PATH, then in /usr/sbin and /sbin (resolver tools live there).
// `inherited` lists descriptors the tool gets under the same numbers (a file
// handed over as /proc/self/fd/N); every other one closes on exec as usual.
CommandOutput RunCommandOutput(const std::vector<std::string>& argv, uint32_t timeoutMs,
                               const std::vector<int>& inherited = {});

}  // namespace platform
