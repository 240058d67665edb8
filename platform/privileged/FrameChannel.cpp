#include "platform/privileged/FrameChannel.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace platform {
namespace {

// Room for a few descriptors, so that a peer sending more than one does not
// get them silently dropped by the kernel before we close them ourselves.
constexpr size_t kMaxDescriptors = 4;

void TakeDescriptors(msghdr& message, UniqueFd* received) {
    for (cmsghdr* control = CMSG_FIRSTHDR(&message); control; control = CMSG_NXTHDR(&message, control)) {
        if (control->cmsg_level != SOL_SOCKET || control->cmsg_type != SCM_RIGHTS) continue;
        const size_t count = (control->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t i = 0; i < count; ++i) {
            int fd = -1;
            std::memcpy(&fd, CMSG_DATA(control) + i * sizeof(int), sizeof fd);
            if (received && !received->Valid()) received->Reset(fd);
            else close(fd);
        }
    }
}

}  // namespace

int SendFrame(int socket, const std::vector<uint8_t>& frame, int descriptor) {
    size_t sent = 0;
    while (sent < frame.size()) {
        iovec part{const_cast<uint8_t*>(frame.data() + sent), frame.size() - sent};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        if (sent == 0 && descriptor >= 0) {
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            cmsghdr* header = CMSG_FIRSTHDR(&message);
            header->cmsg_level = SOL_SOCKET;
            header->cmsg_type = SCM_RIGHTS;
            header->cmsg_len = CMSG_LEN(sizeof(int));
            std::memcpy(CMSG_DATA(header), &descriptor, sizeof descriptor);
        }
        const ssize_t written = sendmsg(socket, &message, MSG_NOSIGNAL);
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        sent += static_cast<size_t>(written);
    }
    return 0;
}

int ReceiveFrame(int socket, CFrameAssembler& frames, std::vector<uint8_t>& payload, int timeoutMs,
                 UniqueFd* received) {
    using Clock = std::chrono::steady_clock;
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
        pollfd watch{socket, POLLIN, 0};
        const int ready = poll(&watch, 1, wait);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (ready == 0) return ETIMEDOUT;

        uint8_t buffer[512];
        iovec part{buffer, sizeof buffer};
        alignas(cmsghdr) char control[CMSG_SPACE(kMaxDescriptors * sizeof(int))];
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t got = recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return errno;
        }
        TakeDescriptors(message, received);
        if (got == 0) return EPIPE;
        frames.Append(buffer, static_cast<size_t>(got));
    }
}

}  // namespace platform
