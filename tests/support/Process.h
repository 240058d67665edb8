#pragma once
// Starting helper programs from tests: an argument vector, never a shell.
#include <string>
#include <vector>
#include <sys/types.h>

namespace testsupport {

struct CommandResult {
    int exitCode = -1;     // exit status, or -1 when the program could not run
    std::string output;    // standard output and standard error together
};

// Runs a program to its end and collects what it printed.
CommandResult RunCommand(const std::vector<std::string>& argv);

// Starts a program in the background; returns its pid (or -1).
pid_t StartProcess(const std::vector<std::string>& argv);

// Sends SIGTERM to a pid this test started and reaps it.
void StopProcess(pid_t pid);

}  // namespace testsupport
