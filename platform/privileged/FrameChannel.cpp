/*
 * Sends whole frames and reads whole ones over a stream socket. SendFrame writes until every byte
 * is out. ReceiveFrame alternates between taking a finished frame from the assembler and reading
 * more bytes once poll reports the socket or the cancel descriptor ready.
 */
#include "platform/privileged/FrameChannel.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>

namespace platform {

int SendFrame(int socket, const std::vector<uint8_t>& frame) {
    size_t sent = 0;
    while (sent < frame.size()) {
        // MSG_NOSIGNAL turns a vanished peer into an EPIPE return instead of a SIGPIPE; EINTR
        // retries, and short writes resume at `sent`.
        const ssize_t written = send(socket, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        sent += static_cast<size_t>(written);
    }
    return 0;
}

int ReceiveFrame(int socket, CFrameAssembler& frames, std::vector<uint8_t>& payload, int timeoutMs, int cancel) {
    using Clock = std::chrono::steady_clock;
    // One deadline covers the whole call, so retries do not lengthen the wait. With timeoutMs 0
    // only an already buffered frame is returned; otherwise the result is ETIMEDOUT.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (auto frame = frames.Next()) {
            payload = std::move(*frame);
            return 0;
        }
        if (frames.Oversized()) return EMSGSIZE;
        int wait = -1;
        if (timeoutMs >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return ETIMEDOUT;
            wait = static_cast<int>(left);
        }
        pollfd watch[2] = {{socket, POLLIN, 0}, {cancel, POLLIN, 0}};
        const int ready = poll(watch, cancel >= 0 ? 2 : 1, wait);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (ready == 0) return ETIMEDOUT;
        // Cancel wins when both descriptors are ready at once.
        if (cancel >= 0 && watch[1].revents) return ECANCELED;

        // A plain read: any descriptor a peer sends with these bytes has
        // nowhere to land and is closed by the kernel.
        uint8_t buffer[512];
        const ssize_t got = recv(socket, buffer, sizeof buffer, 0);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return errno;
        }
        if (got == 0) return EPIPE;
        frames.Append(buffer, static_cast<size_t>(got));
    }
}

}  // namespace platform
