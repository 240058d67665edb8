/*
 * Runs a tool with posix_spawn, with its standard output and error joined on one pipe, and
 * collects that text until the tool closes the pipe or the time runs out. The tool is looked up on
 * PATH, then in the system binary folders. The child starts with no blocked signals and keeps the
 * listed descriptors open across exec. After reading, the parent kills a tool that ran out of time
 * and then waits for it, so no zombie remains.
 */
#include "platform/launch/CommandOutput.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/launch/ProgramLauncher.h"

extern char** environ;

namespace platform {
namespace {
constexpr size_t kMaxOutput = 4u << 20;

std::string FindTool(const std::string& program) {
    std::string path = FindExecutable(program);
    // A name holding a "/" is never looked up elsewhere: FindExecutable has already judged that
    // path, so its empty result stands.
    if (!path.empty() || program.find('/') != std::string::npos) return path;
    for (const char* folder : {"/usr/sbin/", "/sbin/"}) {
        const std::string candidate = folder + program;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}
}  // namespace

CommandOutput RunCommandOutput(const std::vector<std::string>& argv, uint32_t timeoutMs,
                               const std::vector<int>& inherited) {
    CommandOutput result;
    if (argv.empty()) {
        result.error = EINVAL;
        return result;
    }
    // The tool is resolved before any pipe is made, so a missing tool returns ENOENT with nothing
    // to close.
    const std::string program = FindTool(argv[0]);
    if (program.empty()) {
        result.error = ENOENT;
        return result;
    }
    int pipeEnds[2];
    // Both ends close on exec; the child gets the write end only through the dup2 actions below,
    // whose copies on 1 and 2 stay open.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        result.error = errno;
        return result;
    }
    std::vector<std::string> words = argv;
    std::vector<char*> args;
    for (auto& word : words) args.push_back(word.data());
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    // A descriptor duplicated onto itself loses its close-on-exec flag in the child only.
    for (const int fd : inherited) posix_spawn_file_actions_adddup2(&actions, fd, fd);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The child starts with an empty signal mask, whatever mask the calling thread has.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The parent drops its write end at once; while it stayed open, read would never see end of
    // file after the tool exits.
    close(pipeEnds[1]);
    if (rc != 0) {
        close(pipeEnds[0]);
        result.error = rc;
        return result;
    }

    // With timeoutMs 2000 the deadline lies 2 s ahead, and each poll waits only the time left, so
    // a tool that keeps printing is still stopped at the deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool timedOut = false;
    char buffer[16384];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd waiting{pipeEnds[0], POLLIN, 0};
        const int ready = poll(&waiting, 1, int(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            // A ready count of 0 means the deadline passed; a failed poll ends the read without
            // marking a timeout.
            timedOut = ready == 0;
            break;
        }
        const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;  // the tool closed its output
        // Past 4 MiB the output is still read and then dropped, so the tool never blocks on a full
        // pipe. One read can overshoot the cap: at 4 MiB minus 1 byte, a 16384-byte read is
        // appended whole.
        if (result.text.size() < kMaxOutput) result.text.append(buffer, size_t(got));
    }
    close(pipeEnds[0]);
    // The tool is killed before waitpid, so the wait below does not last until the tool ends on
    // its own.
    if (timedOut) kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (timedOut) {
        result.error = ETIMEDOUT;
    } else if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    }
    return result;
}

}  // namespace platform
