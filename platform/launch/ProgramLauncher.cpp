#include "platform/launch/ProgramLauncher.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <thread>

extern char** environ;

namespace platform {
namespace {

struct TerminalStyle {
    const char* name;
    const char* runOption;  // the option after which the program and its arguments follow
};

// The first emulator found wins; x-terminal-emulator is the system's choice.
constexpr TerminalStyle kTerminals[] = {
    {"x-terminal-emulator", "-e"}, {"gnome-terminal", "--"}, {"konsole", "-e"},
    {"xfce4-terminal", "-x"},      {"mate-terminal", "-x"},  {"lxterminal", "-e"},
    {"qterminal", "-e"},           {"kitty", ""},            {"alacritty", "-e"},
    {"xterm", "-e"},
};

bool IsExecutable(const std::string& path) { return !path.empty() && access(path.c_str(), X_OK) == 0; }

class SpawnLauncher final : public IProgramLauncher {
public:
    bool Launch(const std::vector<std::string>& argv, bool inTerminal) override {
        if (argv.empty()) return false;
        std::vector<std::string> command = inTerminal ? TerminalCommand(argv) : argv;
        if (command.empty()) command = argv;  // no terminal: still run it
        const std::string program = FindExecutable(command[0]);
        if (program.empty()) return false;

        std::vector<char*> args;
        for (auto& arg : command) args.push_back(arg.data());
        args.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!inTerminal) {
            for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
                posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
        }
        posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes, &none);

        pid_t pid = -1;
        int rc = posix_spawn(&pid, program.c_str(), &actions, &attributes, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        if (rc != 0) return false;
        // The started program lives as long as it likes (an editor, a
        // terminal): nobody could join a thread that waits for it without
        // waiting as long. This reaper touches nothing but the pid, so it may
        // outlive the launcher and even run at exit; without it every program
        // started would stay a zombie until the window closed.
        std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
        return true;
    }
};

}  // namespace

std::string FindExecutable(const std::string& program) {
    if (program.empty()) return {};
    if (program.find('/') != std::string::npos) return IsExecutable(program) ? program : std::string();
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "/usr/local/bin:/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
        if (IsExecutable(candidate)) return candidate;
    }
    return {};
}

std::vector<std::string> TerminalCommand(const std::vector<std::string>& argv) {
    std::vector<std::string> command;
    if (const char* chosen = std::getenv("TERMINAL"); chosen && !FindExecutable(chosen).empty()) {
        command = {chosen, "-e"};
    } else {
        for (const auto& terminal : kTerminals) {
            if (FindExecutable(terminal.name).empty()) continue;
            command = {terminal.name};
            if (*terminal.runOption) command.push_back(terminal.runOption);
            break;
        }
    }
    if (command.empty()) return {};
    command.insert(command.end(), argv.begin(), argv.end());
    return command;
}

std::vector<std::string> TerminalEmulators() {
    std::vector<std::string> names;
    for (const auto& terminal : kTerminals) names.push_back(terminal.name);
    return names;
}

std::unique_ptr<IProgramLauncher> CreateProgramLauncher() { return std::make_unique<SpawnLauncher>(); }

}  // namespace platform
