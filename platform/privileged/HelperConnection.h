#pragma once
// The window's end of one running larkspur-helper: started as
// `pkexec <helper> <class>` with a socket as its standard input, greeted,
// then asked one request at a time. Not thread-safe; the router serialises.
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/privileged/PrivilegedOps.h"
#include "platform/privileged/UniqueFd.h"
#include "platform/privileged/Wire.h"

namespace platform {

class CHelperConnection {
public:
    ~CHelperConnection();

    // Starts the helper and waits for its greeting while the user answers
    // the authentication dialog. On failure `result` says why (EACCES when
    // pkexec reports a refused or dismissed authentication) and null is
    // returned. `launcher` is the program put before the helper ("pkexec",
    // found on PATH).
    static std::unique_ptr<CHelperConnection> Start(PrivilegedClass value, const std::string& helperPath,
                                                    PrivilegedResult& result, const std::string& launcher = "pkexec");

    // Sends one request frame and waits for its answer. A broken pipe or a
    // malformed answer ends the connection (Alive() turns false).
    PrivilegedResult Call(const std::vector<uint8_t>& request, UniqueFd* descriptor = nullptr);
    bool Alive() const { return m_socket.Valid(); }

private:
    CHelperConnection(UniqueFd socket, pid_t pid) : m_socket(std::move(socket)), m_pid(pid) {}
    // Closes the pipe (the helper exits on that) and reaps the launcher;
    // its exit status, or -1 when it did not end in time.
    int Finish();

    UniqueFd m_socket;
    pid_t m_pid;
    CFrameAssembler m_frames{kMaxAnswerSize};
};

}  // namespace platform
