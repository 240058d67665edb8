/*
 * Sends one DNS query to a server over UDP or TCP and returns the first reply the caller's check
 * accepts, with every wait bounded by one steady-clock deadline. Sockets are opened non-blocking
 * and connected, and CSocket owns them so every return path closes them. All waiting goes through
 * WaitUntil, which polls for the milliseconds still left. Errors map to kRefused for refused or
 * reset connections, kFailed for other errnos, and kTimedOut when the deadline passes. The file
 * also turns an IPv6 zone text into an interface index and fills id bytes from the kernel's random
 * source.
 */
#include "platform/dns/DnsTransport.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <random>

namespace platform {
namespace {

// The largest message over TCP (its length is 16 bits); over UDP an answer
// is at most 64 KiB as well.
constexpr size_t kMaxMessage = 65535;

class CSocket {
public:
    explicit CSocket(int fd) : m_fd(fd) {}
    ~CSocket() {
        if (m_fd >= 0) close(m_fd);
    }
    CSocket(const CSocket&) = delete;
    CSocket& operator=(const CSocket&) = delete;
    int Fd() const { return m_fd; }

private:
    int m_fd;
};

// Zeroes the storage so unused fields such as the IPv6 flow info are zero. It reads 16 address
// bytes for IPv6 or 4 for IPv4, and returns the size of that family's struct for connect.
socklen_t ToSockaddr(const DnsEndpoint& server, sockaddr_storage& storage) {
    std::memset(&storage, 0, sizeof storage);
    if (server.ipv6) {
        auto& in6 = reinterpret_cast<sockaddr_in6&>(storage);
        in6.sin6_family = AF_INET6;
        in6.sin6_port = htons(server.port);
        std::memcpy(&in6.sin6_addr, server.address.data(), 16);
        in6.sin6_scope_id = server.scopeId;
        return sizeof in6;
    }
    auto& in4 = reinterpret_cast<sockaddr_in&>(storage);
    in4.sin_family = AF_INET;
    in4.sin_port = htons(server.port);
    std::memcpy(&in4.sin_addr, server.address.data(), 4);
    return sizeof in4;
}

// Milliseconds left until the deadline, at least 0.
int MillisecondsLeft(DnsDeadline deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Clamping to one hour keeps the value within poll's int argument. A deadline already passed
    // gives 0, so poll returns at once. A deadline further off is waited out in pieces by
    // WaitUntil's loop.
    return int(std::clamp<int64_t>(left.count(), 0, 60 * 60 * 1000));
}

// Waits for `events` until the deadline: 1 ready, 0 deadline passed, -1 error.
int WaitUntil(int fd, short events, DnsDeadline deadline) {
    for (;;) {
        pollfd wait{fd, events, 0};
        const int ready = poll(&wait, 1, MillisecondsLeft(deadline));
        if (ready > 0) return 1;
        if (ready == 0) {
            if (MillisecondsLeft(deadline) == 0) return 0;
            continue;  // woke a little early
        }
        // After EINTR the loop polls again with the time left recomputed.
        if (errno != EINTR) return -1;
    }
}

// For example, ECONNREFUSED becomes kRefused, while ENETUNREACH becomes kFailed with that errno
// kept.
DnsExchangeResult Failure(int error) {
    DnsExchangeResult result;
    result.error = error;
    result.status = error == ECONNREFUSED || error == ECONNRESET ? DnsExchangeStatus::kRefused
                                                                 : DnsExchangeStatus::kFailed;
    return result;
}

DnsExchangeResult TimedOut() {
    DnsExchangeResult result;
    result.status = DnsExchangeStatus::kTimedOut;
    return result;
}

// Connecting a UDP socket sets its peer, so send needs no address and only that peer's datagrams
// are received. An ICMP port-unreachable then surfaces as ECONNREFUSED on recv. For TCP,
// EINPROGRESS is accepted and the caller checks when the connect completes. Returns -1 with
// `error` set on failure.
int OpenConnected(const DnsEndpoint& server, int type, int& error) {
    const int fd = socket(server.ipv6 ? AF_INET6 : AF_INET, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    sockaddr_storage address;
    const socklen_t length = ToSockaddr(server, address);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 && errno != EINPROGRESS) {
        error = errno;
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

DnsExchangeResult ExchangeDnsOverUdp(const DnsEndpoint& server, const std::vector<uint8_t>& query,
                                     DnsDeadline deadline, const DnsAnswerCheck& check) {
    int error = 0;
    const CSocket socket(OpenConnected(server, SOCK_DGRAM, error));
    if (socket.Fd() < 0) return Failure(error);
    if (send(socket.Fd(), query.data(), query.size(), MSG_NOSIGNAL) < 0) return Failure(errno);
    // A buffer of the full size keeps a large datagram from being cut short before the check sees
    // it.
    std::vector<uint8_t> buffer(kMaxMessage);
    for (;;) {
        const int ready = WaitUntil(socket.Fd(), POLLIN, deadline);
        if (ready == 0) return TimedOut();
        if (ready < 0) return Failure(errno);
        const ssize_t received = recv(socket.Fd(), buffer.data(), buffer.size(), 0);
        if (received < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            return Failure(errno);  // ECONNREFUSED: the server's port unreachable
        }
        if (!check(buffer.data(), size_t(received))) continue;  // not the answer to this query
        DnsExchangeResult result;
        result.status = DnsExchangeStatus::kAnswer;
        result.answer.assign(buffer.begin(), buffer.begin() + received);
        return result;
    }
}

DnsExchangeResult ExchangeDnsOverTcp(const DnsEndpoint& server, const std::vector<uint8_t>& query,
                                     DnsDeadline deadline, const DnsAnswerCheck& check) {
    // The length prefix has 16 bits, so a query of 65536 bytes or more cannot be framed.
    if (query.size() > kMaxMessage) return Failure(EMSGSIZE);
    int error = 0;
    const CSocket socket(OpenConnected(server, SOCK_STREAM, error));
    if (socket.Fd() < 0) return Failure(error);
    const int fd = socket.Fd();

    // Writable means the non-blocking connect has ended. SO_ERROR then tells whether it succeeded,
    // and a refused connect becomes kRefused.
    const int connected = WaitUntil(fd, POLLOUT, deadline);
    if (connected == 0) return TimedOut();
    if (connected < 0) return Failure(errno);
    socklen_t errorLength = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &errorLength) != 0) return Failure(errno);
    if (error != 0) return Failure(error);

    // The prefix is the query length, big-endian. For example, a 300-byte query is preceded by
    // 0x01 0x2C.
    std::vector<uint8_t> framed{uint8_t(query.size() >> 8), uint8_t(query.size() & 0xFF)};
    framed.insert(framed.end(), query.begin(), query.end());
    // send may take only part of the frame, so the loop resumes at `sent` until all of it has gone
    // out.
    for (size_t sent = 0; sent < framed.size();) {
        const int ready = WaitUntil(fd, POLLOUT, deadline);
        if (ready == 0) return TimedOut();
        if (ready < 0) return Failure(errno);
        const ssize_t count = send(fd, framed.data() + sent, framed.size() - sent, MSG_NOSIGNAL);
        if (count < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            return Failure(errno);
        }
        sent += size_t(count);
    }

    // Reads exactly `size` bytes before the deadline; false with `result` set otherwise.
    DnsExchangeResult result;
    auto readExactly = [&](uint8_t* into, size_t size) {
        for (size_t have = 0; have < size;) {
            const int ready = WaitUntil(fd, POLLIN, deadline);
            if (ready == 0) {
                result = TimedOut();
                return false;
            }
            if (ready < 0) {
                result = Failure(errno);
                return false;
            }
            const ssize_t count = recv(fd, into + have, size - have, 0);
            if (count < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (count <= 0) {
                // Closed before the whole answer came: the server refused it.
                result = Failure(count == 0 ? ECONNRESET : errno);
                return false;
            }
            have += size_t(count);
        }
        return true;
    };
    // A server may send more than one message (it never should for a query);
    // each is checked, and only the answer to this query is taken.
    for (;;) {
        uint8_t length[2];
        if (!readExactly(length, 2)) return result;
        // The prefix 0x01 0x2C gives 1 << 8 | 44 = 300 bytes. A zero length gives an empty
        // message, which readExactly accepts at once and the check then judges.
        std::vector<uint8_t> message(size_t(length[0]) << 8 | length[1]);
        if (!readExactly(message.data(), message.size())) return result;
        // A rejected message has already been read in full, so the stream stays aligned on the
        // next length prefix.
        if (!check(message.data(), message.size())) continue;
        result.status = DnsExchangeStatus::kAnswer;
        result.answer = std::move(message);
        return result;
    }
}

// Texts of IF_NAMESIZE or more characters are refused with 0. An all-digit text is an index, kept
// only when an interface has it: "2" gives 2 if index 2 exists, else 0. Any other text is looked
// up as an interface name, with 0 when there is none.
uint32_t DnsZoneIndex(const std::string& zone) {
    if (zone.empty() || zone.size() >= IF_NAMESIZE) return 0;
    if (std::all_of(zone.begin(), zone.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        const unsigned long index = std::stoul(zone);
        char name[IF_NAMESIZE];
        return index <= UINT32_MAX && if_indextoname(unsigned(index), name) ? uint32_t(index) : 0;
    }
    return if_nametoindex(zone.c_str());
}

void DnsRandomBytes(uint8_t* bytes, size_t count) {
    size_t filled = 0;
    while (filled < count) {
        // getrandom may return fewer bytes than asked, so the loop goes on from `filled`. EINTR,
        // or a return of 0, simply tries again.
        const ssize_t got = getrandom(bytes + filled, count - filled, 0);
        if (got > 0) {
            filled += size_t(got);
        } else if (got < 0 && errno != EINTR) {
            // No kernel source (it never happens on a kernel this program runs on):
            // a seeded generator still keeps ids unpredictable enough to spot a mix-up.
            std::random_device device;
            // The generator fills every byte still missing, which ends the outer loop.
            for (; filled < count; ++filled) bytes[filled] = uint8_t(device());
        }
    }
}

}  // namespace platform
