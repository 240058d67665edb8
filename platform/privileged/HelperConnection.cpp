#include "platform/privileged/HelperConnection.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/launch/ProgramLauncher.h"
#include "platform/privileged/FrameChannel.h"
#include "platform/privileged/PrivilegedProtocol.h"

extern char** environ;

namespace platform {
namespace {

// The user may take a while to type a password; an answer to a request
// takes milliseconds, so a helper silent for this long is stuck.
constexpr int kGreetingTimeoutMs = 10 * 60 * 1000;
constexpr int kAnswerTimeoutMs = 15 * 1000;
// pkexec's own exit codes.
constexpr int kPkexecDismissed = 126;
constexpr int kPkexecNotAuthorised = 127;

pid_t Spawn(const std::vector<std::string>& argv, int channel) {
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // pkexec closes every descriptor above 2, so the pipe is the helper's
    // standard input; its standard output goes nowhere, so a stray print can
    // never be taken for an answer.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, channel, STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error) {
        errno = error;
        return -1;
    }
    return pid;
}

}  // namespace

std::unique_ptr<CHelperConnection> CHelperConnection::Start(PrivilegedClass value, const std::string& helperPath,
                                                            PrivilegedResult& result, const std::string& launcher) {
    const std::string launcherPath = FindExecutable(launcher);
    if (launcherPath.empty()) {
        result = {ENOENT, launcher + " was not found"};
        return nullptr;
    }
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        result = {errno, "socketpair failed"};
        return nullptr;
    }
    UniqueFd ours(ends[0]);
    UniqueFd theirs(ends[1]);
    const pid_t pid = Spawn({launcherPath, helperPath, InfoOf(value).name}, theirs.Get());
    if (pid < 0) {
        result = {errno, "could not start " + launcherPath};
        return nullptr;
    }
    theirs.Reset();
    std::unique_ptr<CHelperConnection> connection(new CHelperConnection(std::move(ours), pid));

    std::vector<uint8_t> payload;
    const int error = ReceiveFrame(connection->m_socket.Get(), connection->m_frames, payload, kGreetingTimeoutMs);
    PrivilegedResult greeting;
    bool descriptor = false;
    if (!error && DecodeAnswer(payload, greeting, descriptor) && greeting.Ok() &&
        greeting.message == HelperGreeting(value)) {
        result = {};
        return connection;
    }
    const int status = connection->Finish();
    if (status == kPkexecDismissed || status == kPkexecNotAuthorised)
        result = {EACCES, "the authentication was refused or dismissed (pkexec exit " + std::to_string(status) + ")"};
    else if (error)
        result = {error, "the helper ended before it greeted (exit " + std::to_string(status) + ")"};
    else
        result = {EPROTO, "the helper's greeting was not understood"};
    return nullptr;
}

CHelperConnection::~CHelperConnection() { Finish(); }

int CHelperConnection::Finish() {
    m_socket.Reset();
    if (m_pid <= 0) return -1;
    // The helper leaves as soon as its pipe closes; a launcher that does not
    // follow within a few seconds is left to the end of the program.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid || (done < 0 && errno != EINTR)) break;
        if (std::chrono::steady_clock::now() >= deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

PrivilegedResult CHelperConnection::Call(const std::vector<uint8_t>& request, UniqueFd* descriptor) {
    if (!Alive()) return {EPIPE, "the helper has ended"};
    if (int error = SendFrame(m_socket.Get(), request)) {
        Finish();
        return {error, "the helper's pipe is closed"};
    }
    std::vector<uint8_t> payload;
    UniqueFd received;
    if (int error = ReceiveFrame(m_socket.Get(), m_frames, payload, kAnswerTimeoutMs, &received)) {
        Finish();
        return {error, "no answer from the helper"};
    }
    PrivilegedResult result;
    bool withDescriptor = false;
    if (!DecodeAnswer(payload, result, withDescriptor) || withDescriptor != received.Valid()) {
        Finish();
        return {EPROTO, "the helper's answer was not understood"};
    }
    if (descriptor) *descriptor = std::move(received);
    return result;
}

}  // namespace platform
