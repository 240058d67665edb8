#include "platform/netlink/NetlinkSocket.h"

#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

NetlinkSocket::~NetlinkSocket() {
    if (m_fd >= 0) close(m_fd);
}

int NetlinkSocket::Open(int protocol) {
    if (m_fd >= 0) return 0;
    m_fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, protocol);
    if (m_fd < 0) return errno;
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    if (bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        int error = errno;
        close(m_fd);
        m_fd = -1;
        return error;
    }
    // Large dumps (tens of thousands of sockets) arrive faster with big reads.
    int size = 1 << 20;
    setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    m_buffer.resize(64 * 1024);
    return 0;
}

int NetlinkSocket::Exchange(nlmsghdr* request, const MessageHandler& onMessage) {
    if (m_fd < 0) return EBADF;
    request->nlmsg_seq = ++m_sequence;
    request->nlmsg_pid = 0;
    const bool isDump = (request->nlmsg_flags & NLM_F_DUMP) == NLM_F_DUMP;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (sendto(m_fd, request, request->nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0)
        return errno;

    bool keepGoing = true;
    for (;;) {
        sockaddr_nl sender{};
        iovec io{m_buffer.data(), m_buffer.size()};
        msghdr message{};
        message.msg_name = &sender;
        message.msg_namelen = sizeof sender;
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        ssize_t length = recvmsg(m_fd, &message, MSG_PEEK | MSG_TRUNC);
        if (length < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (static_cast<size_t>(length) > m_buffer.size()) m_buffer.resize(length);
        io = {m_buffer.data(), m_buffer.size()};
        length = recvmsg(m_fd, &message, 0);
        if (length < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (sender.nl_pid != 0) continue;  // only the kernel may answer

        auto* header = reinterpret_cast<nlmsghdr*>(m_buffer.data());
        int remaining = static_cast<int>(length);
        for (; NLMSG_OK(header, remaining); header = NLMSG_NEXT(header, remaining)) {
            if (header->nlmsg_seq != request->nlmsg_seq) continue;
            if (header->nlmsg_type == NLMSG_DONE) return 0;
            if (header->nlmsg_type == NLMSG_ERROR) {
                const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(header));
                if (error->error == 0 && !isDump) return 0;  // acknowledgement
                return error->error ? -error->error : 0;
            }
            if (keepGoing) keepGoing = onMessage(*header);
            if (!isDump && !(header->nlmsg_flags & NLM_F_MULTI) && !(request->nlmsg_flags & NLM_F_ACK))
                return 0;
        }
    }
}

NetlinkSocket::Request::Request(uint16_t type, uint16_t flags, const void* body, size_t bodyLength)
    : m_buffer(NLMSG_SPACE(bodyLength), 0) {
    auto* header = Header();
    header->nlmsg_len = NLMSG_LENGTH(bodyLength);
    header->nlmsg_type = type;
    header->nlmsg_flags = flags;
    if (bodyLength) std::memcpy(NLMSG_DATA(header), body, bodyLength);
}

void NetlinkSocket::Request::AddAttribute(uint16_t type, const void* data, size_t length) {
    size_t offset = NLMSG_ALIGN(Header()->nlmsg_len);
    m_buffer.resize(offset + RTA_SPACE(length), 0);
    auto* attribute = reinterpret_cast<rtattr*>(m_buffer.data() + offset);
    attribute->rta_type = type;
    attribute->rta_len = RTA_LENGTH(length);
    if (length) std::memcpy(RTA_DATA(attribute), data, length);
    Header()->nlmsg_len = offset + RTA_SPACE(length);
}

void ForEachAttribute(const void* first, size_t length,
                      const std::function<void(uint16_t, const void*, size_t)>& onAttribute) {
    auto* attribute = static_cast<const rtattr*>(first);
    auto remaining = static_cast<unsigned int>(length);
    for (; RTA_OK(attribute, remaining); attribute = RTA_NEXT(attribute, remaining))
        onAttribute(attribute->rta_type & NLA_TYPE_MASK, RTA_DATA(attribute), RTA_PAYLOAD(attribute));
}

}  // namespace platform
