#pragma once
// A netlink socket for request/answer exchanges with the kernel (rtnetlink,
// sock_diag). Answers are accepted only from the kernel (sender port 0) and
// only with the sequence number of the request they answer.
#include <linux/netlink.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace platform {

class NetlinkSocket {
public:
    // Called for every data message of an answer; return false to stop early.
    using MessageHandler = std::function<bool(const nlmsghdr&)>;

    NetlinkSocket() = default;
    ~NetlinkSocket();
    NetlinkSocket(const NetlinkSocket&) = delete;
    NetlinkSocket& operator=(const NetlinkSocket&) = delete;

    // Opens a socket of the given netlink protocol; 0 or the errno.
    int Open(int protocol);
    bool IsOpen() const { return m_fd >= 0; }

    // Sends one request (its nlmsg_seq is set here) and reads every answer
    // message until NLMSG_DONE, an error or, for a non-dump request, the
    // acknowledgement. Returns 0 or the errno reported by the kernel.
    int Exchange(nlmsghdr* request, const MessageHandler& onMessage);

    // A request message under construction: header, fixed part, attributes.
    class Request {
    public:
        Request(uint16_t type, uint16_t flags, const void* body, size_t bodyLength);
        void AddAttribute(uint16_t type, const void* data, size_t length);
        nlmsghdr* Header() { return reinterpret_cast<nlmsghdr*>(m_buffer.data()); }

    private:
        std::vector<uint8_t> m_buffer;
    };

private:
    int m_fd = -1;
    uint32_t m_sequence = 0;
    std::vector<uint8_t> m_buffer;
};

// Walks the route-style attributes (struct rtattr) that follow a fixed header.
// `onAttribute` gets type, payload and payload length.
void ForEachAttribute(const void* first, size_t length,
                      const std::function<void(uint16_t, const void*, size_t)>& onAttribute);

}  // namespace platform
