/*
 * Runs the privileged helper under a launcher and talks to it over a socket pair. Start checks
 * both paths, spawns the launcher with the helper's end as standard input, and keeps the
 * connection only after an exact greeting. Call exchanges one request and one answer under a lock.
 * A cancelled wait adds to an owed count that the next Call drains first, so answers stay matched
 * to requests. Finish closes the socket and reaps the launcher, and the destructor also calls it.
 */
#include "platform/privileged/HelperConnection.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <thread>

#include "platform/CancelEvent.h"
#include "platform/privileged/FrameChannel.h"
#include "platform/privileged/PrivilegedProtocol.h"
#include "platform/privileged/TrustedProgram.h"

namespace platform {
namespace {

// The user may take a while to type a password; an answer to a request
// takes milliseconds, so a helper silent for this long is stuck.
constexpr int kGreetingTimeoutMs = 10 * 60 * 1000;
// pkexec's own exit codes.
constexpr int kPkexecDismissed = 126;
constexpr int kPkexecNotAuthorised = 127;

// What pkexec is given of the window's environment: a fixed PATH and the
// language of its own messages. Nothing else of the window's (loader
// variables, a PATH with the current folder in it) reaches it.
std::vector<std::string> LauncherEnvironment() {
    std::vector<std::string> environment{"PATH=/usr/sbin:/usr/bin:/sbin:/bin"};
    for (const char* name : {"LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES"}) {
        const char* value = std::getenv(name);
        // Empty values and values holding '/' are left out, so a locale variable cannot name a
        // path; LANG=en_US.UTF-8 passes.
        if (value && *value && std::string(value).find('/') == std::string::npos)
            environment.push_back(std::string(name) + "=" + value);
    }
    return environment;
}

// The pointers point into `texts` and stay valid only while it lives unchanged; the trailing null
// ends the list, as argv and envp require.
std::vector<char*> Pointers(const std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (const std::string& text : texts) pointers.push_back(const_cast<char*>(text.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

pid_t Spawn(const std::vector<std::string>& argv, int channel) {
    const std::vector<std::string> environment = LauncherEnvironment();
    std::vector<char*> args = Pointers(argv);
    std::vector<char*> env = Pointers(environment);
    // pkexec closes every descriptor above 2, so the pipe is the helper's
    // standard input; its standard output goes nowhere, so a stray print can
    // never be taken for an answer.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy made by dup2 does not inherit close-on-exec, so the socket survives as standard
    // input while every other descriptor above 2 is closed.
    posix_spawn_file_actions_adddup2(&actions, channel, STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    pid_t pid = -1;
    // posix_spawn runs argv[0] as given, with no PATH search, and returns its error instead of
    // setting errno; the error is copied to errno for the caller.
    const int error = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), env.data());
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
    if (launcher.empty() || launcher.front() != '/') {
        result = {EINVAL, "the launcher must be named by an absolute path: " + launcher};
        return nullptr;
    }
    if (access(launcher.c_str(), X_OK) != 0) {
        result = {ENOENT, launcher + " was not found"};
        return nullptr;
    }
    std::string helper, why;
    // CheckTrustedProgram writes the path to run into `helper`, which is used from here on rather
    // than `helperPath`.
    if (const int error = CheckTrustedProgram(helperPath, geteuid(), helper, why)) {
        result = {error, "the helper is refused: " + why};
        return nullptr;
    }
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        result = {errno, "socketpair failed"};
        return nullptr;
    }
    UniqueFd ours(ends[0]);
    UniqueFd theirs(ends[1]);
    const pid_t pid = Spawn({launcher, helper, InfoOf(value).name}, theirs.Get());
    if (pid < 0) {
        result = {errno, "could not start " + launcher};
        return nullptr;
    }
    // Our copy of the helper's end is closed so the helper holds the only one. When the helper
    // exits, the read then sees end of stream (EPIPE) instead of waiting out the ten minutes.
    theirs.Reset();
    std::unique_ptr<CHelperConnection> connection(new CHelperConnection(std::move(ours), pid));

    std::vector<uint8_t> payload, body;
    const int error = ReceiveFrame(connection->m_socket.Get(), connection->m_frames, payload, kGreetingTimeoutMs);
    PrivilegedResult greeting;
    // The greeting must decode, succeed, carry no body and match HelperGreeting for the class
    // asked for.
    if (!error && DecodeAnswer(payload, greeting, body) && greeting.Ok() && body.empty() &&
        greeting.message == HelperGreeting(value)) {
        result = {};
        return connection;
    }
    // The launcher is reaped for its exit status. Codes 126 and 127 become EACCES, a read error
    // keeps its errno, and a wrong greeting is EPROTO. A launcher that does not end in time gives
    // status -1.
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
    // m_alive goes false and the socket closes before the wait, so the helper sees end of input.
    m_alive = false;
    m_socket.Reset();
    if (m_pid <= 0) return -1;
    // The helper leaves as soon as its pipe closes; a launcher that does not
    // follow within a few seconds is left to the end of the program.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int status = 0;
    for (;;) {
        // Polled every 5 ms for at most 3 s. If the deadline passes, m_pid is kept, so a later
        // Finish waits again.
        const pid_t done = waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid || (done < 0 && errno != EINTR)) break;
        if (std::chrono::steady_clock::now() >= deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The wait is the time left until m_owedBy, clamped at 0, so past that deadline only an already
// buffered answer is taken. ECANCELED leaves the count and connection as they are; any other error
// ends the connection.
int CHelperConnection::ReadOwedAnswers(const CCancelEvent* cancel) {
    while (m_owedAnswers > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_owedBy -
                                                                                std::chrono::steady_clock::now());
        std::vector<uint8_t> ignored;
        const int error = ReceiveFrame(m_socket.Get(), m_frames, ignored, int(std::max<int64_t>(left.count(), 0)),
                                       cancel ? cancel->Fd() : -1);
        if (error == ECANCELED) return error;
        if (error) {
            Finish();
            return error;
        }
        --m_owedAnswers;
    }
    return 0;
}

PrivilegedResult CHelperConnection::Call(const std::vector<uint8_t>& request, std::vector<uint8_t>* body,
                                         int timeoutMs, const CCancelEvent* cancel) {
    // Held for the whole exchange, so two threads' requests and answers never interleave.
    std::lock_guard lock(m_lock);
    if (!Alive()) return {EPIPE, "the helper has ended"};
    // Owed answers are drained first; otherwise this call would take a cancelled call's answer as
    // its own.
    if (const int error = ReadOwedAnswers(cancel)) {
        if (error == ECANCELED) return {ECANCELED, "cancelled"};
        return {error, "no answer from the helper"};
    }
    if (int error = SendFrame(m_socket.Get(), request)) {
        Finish();
        return {error, "the helper's pipe is closed"};
    }
    std::vector<uint8_t> payload;
    if (int error = ReceiveFrame(m_socket.Get(), m_frames, payload, timeoutMs, cancel ? cancel->Fd() : -1)) {
        if (error == ECANCELED) {
            // The helper still answers; that answer is read before the next one.
            ++m_owedAnswers;
            // m_owedBy only moves later. For example, a call cancelled at time t with a 15000 ms
            // timeout lets the stale answer arrive until t + 15 s.
            m_owedBy = std::max(m_owedBy, std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs));
            return {ECANCELED, "cancelled"};
        }
        Finish();
        return {error, "no answer from the helper"};
    }
    PrivilegedResult result;
    std::vector<uint8_t> received;
    // An undecodable answer ends the connection, since later frames could no longer be matched to
    // their requests.
    if (!DecodeAnswer(payload, result, received)) {
        Finish();
        return {EPROTO, "the helper's answer was not understood"};
    }
    // `body` is filled whenever the answer decodes, even when the helper's result is an error.
    if (body) *body = std::move(received);
    return result;
}

PrivilegedResult CallProbe(CHelperConnection& helper, const ProbeRequest& request, ProbeOutcome& outcome,
                           const CCancelEvent* cancel) {
    std::vector<uint8_t> body;
    // The helper is given the probe's own timeout plus kAnswerTimeoutMs, so a 1000 ms probe may
    // wait 16000 ms.
    PrivilegedResult result = helper.Call(EncodeProbes({request}), &body, int(request.timeoutMs) + kAnswerTimeoutMs,
                                          cancel);
    std::vector<ProbeOutcome> outcomes;
    if (result.Ok() && !DecodeProbeOutcomes(body, outcomes)) result = {EPROTO, "the probe's outcome was not understood"};
    // The outcome is cleared, then filled from the result on failure, so it keeps nothing from an
    // earlier probe.
    outcome = {};
    if (result.Ok()) {
        outcome = outcomes.front();
    } else {
        outcome.result = result.error == ECANCELED ? ProbeResult::kCancelled : ProbeResult::kFailed;
        outcome.error = result.error;
    }
    return result;
}

PrivilegedResult CallDetectHardwareAddress(CHelperConnection& helper, uint32_t interfaceIndex, uint32_t address,
                                           uint32_t timeoutMs, std::array<uint8_t, 6>& mac) {
    std::vector<uint8_t> body;
    // No cancel event is passed, so this call waits up to its timeout plus kAnswerTimeoutMs; a
    // body that does not decode to an address becomes EPROTO.
    PrivilegedResult result =
        helper.Call(EncodeDetectHardwareAddress(interfaceIndex, address, timeoutMs), &body, int(timeoutMs) + kAnswerTimeoutMs);
    if (result.Ok() && !DecodeHardwareAddress(body, mac)) result = {EPROTO, "the hardware address was not understood"};
    return result;
}

PrivilegedResult CallDetectIpv6HardwareAddress(CHelperConnection& helper, uint32_t interfaceIndex,
                                               const CIpAddress& target, uint32_t timeoutMs,
                                               std::array<uint8_t, 6>& mac) {
    std::vector<uint8_t> body;
    PrivilegedResult result = helper.Call(EncodeDetectIpv6HardwareAddress(interfaceIndex, target, timeoutMs), &body,
                                          int(timeoutMs) + kAnswerTimeoutMs);
    if (result.Ok() && !DecodeHardwareAddress(body, mac)) result = {EPROTO, "the hardware address was not understood"};
    return result;
}

}  // namespace platform
