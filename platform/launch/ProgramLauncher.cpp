#include "platform/launch/ProgramLauncher.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <mutex>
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

// A regular file this user may run (a folder passes the access check too).
bool IsExecutable(const std::string& path) {
    struct stat status {};
    return !path.empty() && stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           access(path.c_str(), X_OK) == 0;
}

// Reaps the programs the launchers started, so none stays a zombie, on one
// joinable thread that waits on their pid descriptors and a wake-up
// descriptor. There is one for the process, as a launcher may go right
// after its start (a system tool). A started program lives as long as it
// likes (an editor, a terminal), so the thread never waits for one in
// particular: the destructor (at exit) wakes it and joins at once, and a
// program still running then is reaped by the system once we have ended.
class ChildReaper {
public:
    ~ChildReaper() {
        if (m_thread.joinable()) {
            m_thread.request_stop();
            Wake();
            m_thread.join();
        }
        for (const Child& child : m_children)
            if (child.pidfd >= 0) close(child.pidfd);
        if (m_wake >= 0) close(m_wake);
    }

    void Add(pid_t pid) {
        // Without pid descriptors (an old kernel) the thread looks every second.
        const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
        std::lock_guard lock(m_lock);
        m_children.push_back({pid, pidfd < 0 ? -1 : pidfd});
        if (m_thread.joinable()) {
            Wake();
            return;
        }
        m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (m_wake < 0) {
            ReapEnded();  // nothing to wait with: what has ended already is reaped, the rest at exit
            return;
        }
        m_thread = std::jthread([this](std::stop_token stop) { Run(stop); });
    }

private:
    struct Child {
        pid_t pid;
        int pidfd;
    };

    void Wake() {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t written = write(m_wake, &one, sizeof one);
    }

    void Run(std::stop_token stop) {
        while (!stop.stop_requested()) {
            std::vector<pollfd> waits = {{m_wake, POLLIN, 0}};
            bool unwatched = false;
            {
                std::lock_guard lock(m_lock);
                for (const Child& child : m_children) {
                    if (child.pidfd >= 0)
                        waits.push_back({child.pidfd, POLLIN, 0});
                    else
                        unwatched = true;
                }
            }
            if (poll(waits.data(), waits.size(), unwatched ? 1000 : -1) < 0 && errno != EINTR) return;
            uint64_t count = 0;
            [[maybe_unused]] ssize_t drained = read(m_wake, &count, sizeof count);
            std::lock_guard lock(m_lock);
            ReapEnded();
        }
    }

    // With m_lock held.
    void ReapEnded() {
        for (auto it = m_children.begin(); it != m_children.end();) {
            if (waitpid(it->pid, nullptr, WNOHANG) == 0) {
                ++it;
                continue;
            }
            if (it->pidfd >= 0) close(it->pidfd);
            it = m_children.erase(it);
        }
    }

    std::mutex m_lock;
    std::vector<Child> m_children;
    int m_wake = -1;
    std::jthread m_thread;
};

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
        SharedReaper().Add(pid);
        return true;
    }

private:
    static ChildReaper& SharedReaper() {
        static ChildReaper reaper;
        return reaper;
    }
};

}  // namespace

std::string FindExecutable(const std::string& program) {
    if (program.empty()) return {};
    if (program.find('/') != std::string::npos) return IsExecutable(program) ? program : std::string();
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "/usr/local/bin:/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        // An empty or relative entry would run whatever lies in the current
        // folder under a trusted name: only absolute folders are searched.
        if (folder.empty() || folder[0] != '/') continue;
        std::string candidate = folder + "/" + program;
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
