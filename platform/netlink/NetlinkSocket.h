#pragma once
// A netlink socket for request/answer exchanges with the kernel (rtnetlink,
// sock_diag), on libmnl. Answers are accepted only from the kernel (sender
// port 0), only for this socket's port and with the sequence number of the
// request they answer, and only when their lengths hold.
//
// A dump is handed to the caller only once it is complete: a dump the kernel
// marks as interrupted (the table changed while it was read) is read again,
// so a caller never sees half of one table and half of another. A read waits
// at most kReceiveTimeoutMs for the kernel: callers run on the user-interface
// thread.
#include <linux/netlink.h>

#include <cstdint>
#include <functional>
#include <vector>

struct mnl_socket;

namespace platform {

class NetlinkSocket {
public:
    // Called for every data message of an answer; return false to stop early.
    using MessageHandler = std::function<bool(const nlmsghdr&)>;

    static constexpr int kReceiveTimeoutMs = 5000;
    // How often an interrupted dump is read again before EINTR is returned.
    static constexpr int kDumpAttempts = 5;

    NetlinkSocket() = default;
    ~NetlinkSocket();
    NetlinkSocket(const NetlinkSocket&) = delete;
    NetlinkSocket& operator=(const NetlinkSocket&) = delete;

    // Opens a socket of the given netlink protocol; 0 or the errno.
    int Open(int protocol);

    // Sends one request (its nlmsg_seq is set here) and reads every answer
    // message until NLMSG_DONE, an error or, for a non-dump request, the
    // acknowledgement or its one answer. Returns 0 or the errno: the one the
    // kernel reported, ETIMEDOUT when it did not answer in time, EINTR when
    // every attempt of a dump was interrupted, EBADMSG for a malformed answer.
    int Exchange(nlmsghdr* request, const MessageHandler& onMessage);

    // A request message: header and fixed part.
    class Request {
    public:
        Request(uint16_t type, uint16_t flags, const void* body, size_t bodyLength);
        nlmsghdr* Header() { return reinterpret_cast<nlmsghdr*>(m_buffer.data()); }

    private:
        std::vector<uint8_t> m_buffer;
    };

private:
    // One send and the reading of its answer into m_messages.
    int ExchangeOnce(nlmsghdr* request);
    void Close();

    mnl_socket* m_socket = nullptr;
    int m_protocol = -1;
    uint32_t m_sequence = 0;
    std::vector<uint8_t> m_buffer;    // one datagram
    std::vector<uint8_t> m_messages;  // the data messages of the answer being read
};

// The reading of one answer, datagram by datagram: what NetlinkSocket does
// with what it receives, apart so that answers the kernel seldom sends
// (interrupted dumps, short error messages) can be tested.
class NetlinkAnswer {
public:
    enum Status { kMore, kComplete, kFailed };

    // `messages` keeps the data messages (cleared here; reused between
    // answers to spare allocations). `oneMessage`: a plain request without
    // NLM_F_ACK, answered by one message.
    NetlinkAnswer(uint32_t sequence, uint32_t portId, bool oneMessage, std::vector<uint8_t>& messages);

    // Takes one datagram. kFailed: Error() holds the errno (EINTR for an
    // interrupted dump, EBADMSG for a short error message, the kernel's error,
    // EPROTO or ESRCH for a message of another exchange).
    Status Take(const void* datagram, size_t length);
    int Error() const { return m_error; }
    // The data messages, in order; `onMessage` returning false ends the walk.
    void ForEachMessage(const NetlinkSocket::MessageHandler& onMessage) const;

private:
    static int OnData(const nlmsghdr* message, void* self);

    uint32_t m_sequence;
    uint32_t m_portId;
    bool m_oneMessage;
    bool m_answered = false;
    int m_error = 0;
    std::vector<uint8_t>& m_messages;
};

// Walks the route-style attributes (struct rtattr, struct nlattr) that follow
// a fixed header; one whose length runs past the end ends the walk.
// `onAttribute` gets type, payload and payload length.
void ForEachAttribute(const void* first, size_t length,
                      const std::function<void(uint16_t, const void*, size_t)>& onAttribute);

}  // namespace platform
