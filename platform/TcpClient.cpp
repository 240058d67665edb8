/*
 * Implements the TCP client over one non-blocking socket descriptor kept in m_socket, which is -1
 * while closed. Connect opens the socket, and Send and Receive move bytes through it. Every
 * blocking wait in Connect, Send and WaitReadable goes through WaitFor, which polls in slices of
 * at most kSliceMs and checks the shared cancel flag between slices. Connect calls Close first, so
 * one client can be reused for another host, and the destructor closes whatever is still open.
 */
#include "platform/TcpClient.h"

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <memory>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// The longest single poll: a cancel flag set during a wait is seen within about this many
// milliseconds, because WaitFor checks it before each poll.
constexpr int kSliceMs = 1000;

// Lets unique_ptr hand the getaddrinfo list back to freeaddrinfo on every return path of Connect.
struct AddrInfoDeleter {
    void operator()(addrinfo* info) const { freeaddrinfo(info); }
};
}  // namespace

bool CTcpClient::Connect(const std::string& host, uint16_t port) {
    Close();
    // Set before each stage so that an early return reports where it stopped: Resolve until an
    // address list exists, then Connect.
    m_failure = ConnectFailure::Resolve;
    if (host.empty() || m_cancel) return false;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // The port goes as decimal service text (443 becomes "443"); a nonzero result or an empty list
    // counts as a failed resolve.
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found)
        return false;
    std::unique_ptr<addrinfo, AddrInfoDeleter> list(found);
    m_failure = ConnectFailure::Connect;

    // The first address only: a server that does not answer there is down.
    m_socket = socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                      found->ai_protocol);
    if (m_socket < 0) return false;
    if (connect(m_socket, found->ai_addr, found->ai_addrlen) != 0) {
        // A non-blocking connect normally returns EINPROGRESS; completion shows as writability
        // within m_connectTimeout, where -1 means no limit but cancelling still works.
        if (errno != EINPROGRESS || WaitFor(POLLOUT, m_connectTimeout) != WaitResult::Readable) {
            Close();
            return false;
        }
        int error = 0;
        socklen_t length = sizeof(error);
        // Writability alone is not success: SO_ERROR holds the outcome of the pending connect, for
        // example a refusal by the peer.
        if (getsockopt(m_socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
            Close();
            return false;
        }
    }
    m_failure = ConnectFailure::None;
    return true;
}

bool CTcpClient::Send(std::string_view data) {
    while (!data.empty()) {
        if (m_socket < 0 || m_cancel) return false;
        // MSG_NOSIGNAL makes a write to a closed peer fail with an error instead of raising
        // SIGPIPE.
        ssize_t sent = send(m_socket, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
            // When the send buffer is full, this waits without limit but stays cancellable until
            // there is room, then retries the rest.
            if (WaitFor(POLLOUT, -1) != WaitResult::Readable) return false;
            continue;
        }
        // Partial sends are normal: drop the bytes that went out and loop on the remainder.
        data.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
}

ITcpClient::WaitResult CTcpClient::WaitReadable(int milliseconds) {
    return WaitFor(POLLIN, milliseconds);
}

long CTcpClient::Receive(char* buffer, size_t size) {
    if (m_socket < 0) return -1;
    for (;;) {
        ssize_t received = recv(m_socket, buffer, size, 0);
        // The socket is non-blocking, so without a prior WaitReadable this can return -1 with
        // EAGAIN; only EINTR is retried.
        if (received < 0 && errno == EINTR) continue;
        return static_cast<long>(received);
    }
}

void CTcpClient::Close() {
    if (m_socket < 0) return;
    shutdown(m_socket, SHUT_RDWR);
    close(m_socket);
    // Marks the client closed, so a second Close or the destructor does nothing.
    m_socket = -1;
}

ITcpClient::WaitResult CTcpClient::WaitFor(short events, int milliseconds) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    for (;;) {
        if (m_socket < 0 || m_cancel) return WaitResult::Failed;
        int slice = kSliceMs;
        if (milliseconds >= 0) {
            // Elapsed time is measured from one steady start, so interrupted polls do not stretch
            // the limit: 2500 ms gives slices of 1000, 1000 and 500.
            auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
            if (elapsed >= milliseconds) return WaitResult::TimedOut;
            slice = static_cast<int>(std::min<long long>(slice, milliseconds - elapsed));
        }
        pollfd entry{m_socket, events, 0};
        int ready = poll(&entry, 1, slice);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return WaitResult::Failed;
        }
        if (ready > 0) {
            // An error or hang-up still counts as ready: the next call reports it.
            return WaitResult::Readable;
        }
    }
}
