#include "platform/netlink/NetlinkSocket.h"

#include <libmnl/libmnl.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {
namespace {

void WalkMessages(const std::vector<uint8_t>& messages, const NetlinkSocket::MessageHandler& onMessage) {
    const auto* message = reinterpret_cast<const nlmsghdr*>(messages.data());
    int remaining = static_cast<int>(messages.size());
    for (; mnl_nlmsg_ok(message, remaining); message = mnl_nlmsg_next(message, &remaining))
        if (!onMessage(*message)) return;
}

// The length of the whole messages at the start of a datagram. libmnl reads
// a message's length as a signed int, so a length of 2 GiB or more would pass
// its check and be copied from far past the datagram: such a message ends
// the datagram here, as a message cut short does in libmnl.
size_t WholeMessagesLength(const void* datagram, size_t length) {
    const auto* bytes = static_cast<const uint8_t*>(datagram);
    size_t at = 0;
    while (length - at >= sizeof(nlmsghdr)) {
        nlmsghdr header;
        std::memcpy(&header, bytes + at, sizeof header);
        if (header.nlmsg_len < sizeof(nlmsghdr) || header.nlmsg_len > length - at) break;
        at += std::min<size_t>(MNL_ALIGN(header.nlmsg_len), length - at);
    }
    return at;
}

}  // namespace

// ---- one answer -------------------------------------------------------------------------

NetlinkAnswer::NetlinkAnswer(uint32_t sequence, uint32_t portId, bool oneMessage, std::vector<uint8_t>& messages)
    : m_sequence(sequence), m_portId(portId), m_oneMessage(oneMessage), m_messages(messages) {
    m_messages.clear();
}

int NetlinkAnswer::OnData(const nlmsghdr* message, void* self) {
    auto& answer = *static_cast<NetlinkAnswer*>(self);
    // Kept whole and aligned, so the walk later finds every message where
    // the kernel's own layout would have it.
    const auto* bytes = reinterpret_cast<const uint8_t*>(message);
    const size_t at = answer.m_messages.size();
    answer.m_messages.insert(answer.m_messages.end(), bytes, bytes + message->nlmsg_len);
    answer.m_messages.resize(at + MNL_ALIGN(message->nlmsg_len), 0);
    if (answer.m_oneMessage && !(message->nlmsg_flags & NLM_F_MULTI)) {
        answer.m_answered = true;
        return MNL_CB_STOP;
    }
    return MNL_CB_OK;
}

NetlinkAnswer::Status NetlinkAnswer::Take(const void* datagram, size_t length) {
    // libmnl checks every length, the port and sequence numbers, error
    // messages (short ones included) and the interrupted-dump flag; it stops
    // at NLMSG_DONE and at an acknowledgement.
    errno = 0;
    const int result = mnl_cb_run(datagram, WholeMessagesLength(datagram, length), m_sequence, m_portId,
                                  &NetlinkAnswer::OnData, this);
    if (result == MNL_CB_ERROR) {
        m_error = errno ? errno : EBADMSG;
        return kFailed;
    }
    return result == MNL_CB_STOP || m_answered ? kComplete : kMore;
}

void NetlinkAnswer::ForEachMessage(const NetlinkSocket::MessageHandler& onMessage) const {
    WalkMessages(m_messages, onMessage);
}

// ---- the socket ---------------------------------------------------------------------------

NetlinkSocket::~NetlinkSocket() { Close(); }

void NetlinkSocket::Close() {
    if (m_socket) mnl_socket_close(m_socket);
    m_socket = nullptr;
}

int NetlinkSocket::Open(int protocol) {
    if (m_socket) return 0;
    m_socket = mnl_socket_open2(protocol, SOCK_CLOEXEC);
    if (!m_socket) return errno;
    if (mnl_socket_bind(m_socket, 0, MNL_SOCKET_AUTOPID) < 0) {
        const int error = errno;
        Close();
        return error;
    }
    const int fd = mnl_socket_get_fd(m_socket);
    // Large dumps (tens of thousands of sockets) arrive faster with big reads.
    int size = 1 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    timeval timeout{kReceiveTimeoutMs / 1000, (kReceiveTimeoutMs % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    m_protocol = protocol;
    // The kernel fills a dump datagram up to 32 KiB; a smaller buffer would cut it.
    m_buffer.resize(64 * 1024);
    return 0;
}

int NetlinkSocket::Exchange(nlmsghdr* request, const MessageHandler& onMessage) {
    if (m_protocol < 0) return EBADF;
    const bool isDump = (request->nlmsg_flags & NLM_F_DUMP) == NLM_F_DUMP;
    int error = 0;
    for (int attempt = 0; attempt < (isDump ? kDumpAttempts : 1); ++attempt) {
        if (int openError = Open(m_protocol)) return openError;
        error = ExchangeOnce(request);
        if (error != EINTR) break;  // EINTR: the table changed during the dump; read it again
    }
    if (error) return error;
    WalkMessages(m_messages, onMessage);
    return 0;
}

int NetlinkSocket::ExchangeOnce(nlmsghdr* request) {
    request->nlmsg_seq = ++m_sequence;
    request->nlmsg_pid = 0;
    const bool isDump = (request->nlmsg_flags & NLM_F_DUMP) == NLM_F_DUMP;
    NetlinkAnswer answer(request->nlmsg_seq, mnl_socket_get_portid(m_socket),
                         !isDump && !(request->nlmsg_flags & NLM_F_ACK), m_messages);
    if (mnl_socket_sendto(m_socket, request, request->nlmsg_len) < 0) {
        const int error = errno;
        Close();
        return error;
    }
    for (;;) {
        const ssize_t length = mnl_socket_recvfrom(m_socket, m_buffer.data(), m_buffer.size());
        if (length < 0) {
            if (errno == EINTR || errno == ESRCH) continue;  // a signal; a datagram not from the kernel
            // EAGAIN: the receive time-out ran out. ENOSPC: a datagram was cut.
            const int error = errno == EAGAIN || errno == EWOULDBLOCK ? ETIMEDOUT : errno;
            Close();  // what is still queued belongs to this request
            return error;
        }
        switch (answer.Take(m_buffer.data(), static_cast<size_t>(length))) {
        case NetlinkAnswer::kMore:
            continue;
        case NetlinkAnswer::kComplete:
            return 0;
        case NetlinkAnswer::kFailed:
            // The rest of an interrupted or broken answer may still be queued.
            Close();
            return answer.Error();
        }
    }
}

NetlinkSocket::Request::Request(uint16_t type, uint16_t flags, const void* body, size_t bodyLength)
    : m_buffer(MNL_SOCKET_BUFFER_SIZE, 0) {
    nlmsghdr* header = mnl_nlmsg_put_header(m_buffer.data());
    header->nlmsg_type = type;
    header->nlmsg_flags = flags;
    if (bodyLength) std::memcpy(mnl_nlmsg_put_extra_header(header, bodyLength), body, bodyLength);
}

void ForEachAttribute(const void* first, size_t length,
                      const std::function<void(uint16_t, const void*, size_t)>& onAttribute) {
    const char* end = static_cast<const char*>(first) + length;
    for (auto* attribute = static_cast<const nlattr*>(first);
         mnl_attr_ok(attribute, static_cast<int>(end - reinterpret_cast<const char*>(attribute)));
         attribute = mnl_attr_next(attribute))
        onAttribute(mnl_attr_get_type(attribute), mnl_attr_get_payload(attribute), mnl_attr_get_payload_len(attribute));
}

}  // namespace platform
