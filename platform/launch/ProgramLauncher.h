#pragma once
// Starting user programs for rule actions: an argument vector handed to
// posix_spawn, never a shell. The child gets no descriptor of ours, its own
// session, and is reaped in the background; its result is not awaited.
#include <memory>
#include <string>
#include <vector>

namespace platform {

class IProgramLauncher {
public:
    virtual ~IProgramLauncher() = default;
    // argv[0] is the program (looked up on PATH when it has no "/").
    // inTerminal: run it inside the user's terminal emulator so its output is
    // visible; otherwise detached with standard streams on /dev/null.
    // False when nothing could be started.
    virtual bool Launch(const std::vector<std::string>& argv, bool inTerminal) = 0;
};

std::unique_ptr<IProgramLauncher> CreateProgramLauncher();

// The terminal command that runs argv, or empty when no terminal emulator is
// found ($TERMINAL, x-terminal-emulator, then common emulators on PATH).
std::vector<std::string> TerminalCommand(const std::vector<std::string>& argv);

// The terminal emulators TerminalCommand looks for, in its order.
std::vector<std::string> TerminalEmulators();

// Full path of an executable file: `program` itself when it holds a "/",
// else the first match in PATH's absolute folders (empty and relative
// entries are skipped); empty when none.
std::string FindExecutable(const std::string& program);

}  // namespace platform
