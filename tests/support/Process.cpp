/*
 * Runs external commands for the test helpers with posix_spawnp, searching PATH and passing on
 * this process's environment. RunCommand collects stdout and stderr together through one pipe and
 * waits for the exit code; StartProcess starts a command without waiting, and StopProcess sends
 * SIGTERM and reaps it.
 */
#include "support/Process.h"

#include <csignal>
#include <cstdio>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {
namespace {

std::vector<char*> MakeArgv(const std::vector<std::string>& argv) {
    std::vector<char*> out;
    // The pointers borrow the strings in `argv`, so that vector must outlive the spawn call.
    for (const auto& arg : argv) out.push_back(const_cast<char*>(arg.c_str()));
    out.push_back(nullptr);
    return out;
}

}  // namespace

CommandResult RunCommand(const std::vector<std::string>& argv) {
    CommandResult result;
    int pipeFds[2];
    // An empty argv or a failed pipe returns the result untouched, without running anything.
    if (argv.empty() || pipe(pipeFds) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    // Both streams go to the same pipe, so `output` holds errors and normal output interleaved.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    auto args = MakeArgv(argv);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end must be closed, or the read loop below would never see
    // end-of-file.
    close(pipeFds[1]);
    if (rc == 0) {
        char buffer[4096];
        ssize_t n;
        while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, n);
        int status = 0;
        waitpid(pid, &status, 0);
        // A process ended by a signal reports -1.
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    close(pipeFds[0]);
    return result;
}

pid_t StartProcess(const std::vector<std::string>& argv) {
    if (argv.empty()) return -1;
    auto args = MakeArgv(argv);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
    return pid;
}

void StopProcess(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
}

}  // namespace testsupport
