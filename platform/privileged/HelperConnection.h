#pragma once
// The window's end of one running larkspur-helper: started as
// `/usr/bin/pkexec <helper> <class>` with a socket as its standard input,
// greeted, then asked one request at a time. Calls from several threads take
// turns; a call that is cancelled leaves its answer owed, and the next call
// reads that answer first.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/privileged/PrivilegedOps.h"
#include "platform/privileged/UniqueFd.h"
#include "platform/privileged/Wire.h"

namespace platform {

class CCancelEvent;

// Where pkexec lives on every distribution this program is built for; it is
// never looked for on PATH (an empty element there means the current folder).
inline constexpr const char* kPkexecPath = "/usr/bin/pkexec";
// How long an answer may take beyond the work the request asks for.
inline constexpr int kAnswerTimeoutMs = 15 * 1000;

class CHelperConnection {
public:
    ~CHelperConnection();

    // Starts the helper and waits for its greeting while the user answers
    // the authentication dialog. `launcher` must be an absolute path and the
    // helper a program only root or the user may change (TrustedProgram.h);
    // the launcher gets a minimal environment. On failure `result` says why
    // (EACCES when pkexec reports a refused or dismissed authentication) and
    // null is returned.
    static std::unique_ptr<CHelperConnection> Start(PrivilegedClass value, const std::string& helperPath,
                                                    PrivilegedResult& result,
                                                    const std::string& launcher = kPkexecPath);

    // Sends one request frame and waits up to `timeoutMs` for its answer,
    // whose result (if any) lands in `body`. A broken pipe or a malformed
    // answer ends the connection (Alive() turns false). A set `cancel` ends
    // the wait with ECANCELED.
    PrivilegedResult Call(const std::vector<uint8_t>& request, std::vector<uint8_t>* body = nullptr,
                          int timeoutMs = kAnswerTimeoutMs, const CCancelEvent* cancel = nullptr);
    bool Alive() const { return m_alive; }

private:
    CHelperConnection(UniqueFd socket, pid_t pid) : m_socket(std::move(socket)), m_pid(pid) {}
    // Reads the answers of cancelled calls. 0, ECANCELED, or the errno that ended the connection.
    int ReadOwedAnswers(const CCancelEvent* cancel);
    // Closes the pipe (the helper exits on that) and reaps the launcher;
    // its exit status, or -1 when it did not end in time.
    int Finish();

    std::mutex m_lock;  // one call at a time
    UniqueFd m_socket;
    std::atomic<bool> m_alive{true};
    pid_t m_pid;
    CFrameAssembler m_frames{kMaxAnswerSize};
    int m_owedAnswers = 0;
    std::chrono::steady_clock::time_point m_owedBy{};
};

// One probe through a helper of the raw-icmp class: encodes, calls, decodes.
// The outcome is kCancelled after ECANCELED and kFailed with the errno after
// any other failure.
PrivilegedResult CallProbe(CHelperConnection& helper, const ProbeRequest& request, ProbeOutcome& outcome,
                           const CCancelEvent* cancel = nullptr);

// Detect MAC for IPv6 through a helper of the edit-neighbours class.
PrivilegedResult CallDetectIpv6HardwareAddress(CHelperConnection& helper, uint32_t interfaceIndex,
                                               const CIpAddress& target, uint32_t timeoutMs,
                                               std::array<uint8_t, 6>& mac);
// Detect MAC through a helper of the edit-neighbours class.
PrivilegedResult CallDetectHardwareAddress(CHelperConnection& helper, uint32_t interfaceIndex, uint32_t address,
                                           uint32_t timeoutMs, std::array<uint8_t, 6>& mac);

}  // namespace platform
