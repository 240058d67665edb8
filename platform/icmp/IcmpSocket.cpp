/*
 * Wraps an ICMP or ICMPv6 socket, raw or datagram, together with an eventfd that lets another
 * thread end a wait. Open creates and configures the socket: a type filter for raw sockets,
 * error-queue reporting for datagram ones. Wrap then adds receive timestamps and the eventfd, and
 * it takes ownership of the descriptor whether it succeeds or fails. A caller sets options, sends
 * with SendTo, waits with WaitReadable and reads with Receive. For datagram sockets, Receive
 * drains the error queue first and turns each entry into an IcmpPacket that names the reporting
 * node.
 */
#include "platform/icmp/IcmpSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <linux/errqueue.h>
#include <linux/icmp.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

int Protocol(bool ipv6) { return ipv6 ? int(IPPROTO_ICMPV6) : int(IPPROTO_ICMP); }

// A raw socket sees every ICMP message of the host; only echo replies and the
// error messages that may quote one of our requests are let through, so our
// own echo requests to a local address are not read back.
bool FilterRawSocket(int descriptor, bool ipv6) {
    if (ipv6) {
        icmp6_filter filter;
        // Every type is blocked first and only the five listed are passed, so echo requests,
        // including our own looped back, never arrive.
        ICMP6_FILTER_SETBLOCKALL(&filter);
        for (int type : {ICMP6_ECHO_REPLY, ICMP6_DST_UNREACH, ICMP6_PACKET_TOO_BIG, ICMP6_TIME_EXCEEDED,
                         ICMP6_PARAM_PROB})
            ICMP6_FILTER_SETPASS(type, &filter);
        return setsockopt(descriptor, IPPROTO_ICMPV6, ICMP6_FILTER, &filter, sizeof filter) == 0;
    }
    icmp_filter filter{};
    // Each set bit drops that type, so inverting the six pass bits blocks all the rest; echo
    // request (type 8) is among the blocked ones.
    filter.data = ~((1u << ICMP_ECHOREPLY) | (1u << ICMP_DEST_UNREACH) | (1u << ICMP_SOURCE_QUENCH) |
                    (1u << ICMP_REDIRECT) | (1u << ICMP_TIME_EXCEEDED) | (1u << ICMP_PARAMETERPROB));
    return setsockopt(descriptor, IPPROTO_RAW, ICMP_FILTER, &filter, sizeof filter) == 0;
}

bool SetIntOption(int descriptor, int level, int name, int value) {
    return setsockopt(descriptor, level, name, &value, sizeof value) == 0;
}

// Only IPv6 and IPv4 are converted; any other family, such as an unset one, yields a default
// CIpAddress. The IPv6 scope is kept, so a link-local sender carries its interface.
CIpAddress AddressOf(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET6) {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(address);
        CIpAddress result = CIpAddress::FromIpv6(in6.sin6_addr.s6_addr);
        result.scope = in6.sin6_scope_id;
        return result;
    }
    if (address.ss_family == AF_INET)
        return CIpAddress::FromIpv4(reinterpret_cast<const sockaddr_in&>(address).sin_addr.s_addr);
    return {};
}

// Every datagram carries the time the kernel received it, so a round trip
// does not include how long the reading thread took to wake up.
void StampReceivedDatagrams(int descriptor) { SetIntOption(descriptor, SOL_SOCKET, SO_TIMESTAMPNS, 1); }

// Returns nanoseconds since the epoch from the SCM_TIMESTAMPNS control message, or 0 when the
// datagram carried none.
int64_t ReceiveStamp(msghdr& message) {
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_TIMESTAMPNS) continue;
        timespec stamp;
        std::memcpy(&stamp, CMSG_DATA(header), sizeof stamp);
        return int64_t(stamp.tv_sec) * 1000000000 + stamp.tv_nsec;
    }
    return 0;
}

// One recvmsg into a caller's buffer, with room for the sender and the
// control messages (receive stamp, error record).
struct CReceivedMessage {
    // The header points into this object, so the object must not be copied or moved once built;
    // the data buffer still belongs to the caller.
    CReceivedMessage(uint8_t* buffer, size_t size) : data{buffer, size} {
        header.msg_name = &from;
        header.msg_namelen = sizeof from;
        header.msg_iov = &data;
        header.msg_iovlen = 1;
        header.msg_control = control;
        header.msg_controllen = sizeof control;
    }
    ssize_t Read(int descriptor, int flags) { return recvmsg(descriptor, &header, flags); }

    sockaddr_storage from{};
    iovec data;
    // The control space is aligned for cmsghdr and must hold both the timestamp and an extended
    // error record with its offender address.
    alignas(cmsghdr) char control[512];
    msghdr header{};
};

}  // namespace

CIcmpSocket::CIcmpSocket(int descriptor, int cancelEvent, bool ipv6, IcmpSocketKind kind)
    : m_socket(descriptor), m_cancel(cancelEvent), m_ipv6(ipv6), m_kind(kind) {}

// The object owns both descriptors, so the socket and the eventfd are closed here.
CIcmpSocket::~CIcmpSocket() {
    close(m_socket);
    close(m_cancel);
}

// On eventfd failure, the descriptor is closed and error holds errno; on success, error is 0.
std::unique_ptr<CIcmpSocket> CIcmpSocket::Wrap(int descriptor, bool ipv6, IcmpSocketKind kind, int& error) {
    StampReceivedDatagrams(descriptor);
    // The eventfd is non-blocking and close-on-exec; a write by Cancel makes it readable, which
    // WaitReadable watches for.
    const int cancel = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (cancel < 0) {
        error = errno;
        close(descriptor);
        return nullptr;
    }
    error = 0;
    return std::unique_ptr<CIcmpSocket>(new CIcmpSocket(descriptor, cancel, ipv6, kind));
}

// error is set on every path: to errno where creation or RECVERR setup fails, otherwise by Wrap.
std::unique_ptr<CIcmpSocket> CIcmpSocket::Open(bool ipv6, IcmpSocketKind kind, int& error) {
    const int type = kind == IcmpSocketKind::Datagram ? SOCK_DGRAM : SOCK_RAW;
    const int descriptor = socket(ipv6 ? AF_INET6 : AF_INET, type | SOCK_CLOEXEC, Protocol(ipv6));
    if (descriptor < 0) {
        error = errno;
        return nullptr;
    }
    if (kind == IcmpSocketKind::Raw) {
        FilterRawSocket(descriptor, ipv6);
    } else {
        // Errors about our requests (time exceeded, unreachable) come back on
        // the error queue; without this they would be lost.
        if (!SetIntOption(descriptor, ipv6 ? SOL_IPV6 : SOL_IP, ipv6 ? IPV6_RECVERR : IP_RECVERR, 1)) {
            error = errno;
            close(descriptor);
            return nullptr;
        }
    }
    return Wrap(descriptor, ipv6, kind, error);
}

// On IPv6 the unicast hop limit takes the place of the IPv4 TTL.
bool CIcmpSocket::SetTtl(uint8_t ttl) {
    return m_ipv6 ? SetIntOption(m_socket, IPPROTO_IPV6, IPV6_UNICAST_HOPS, ttl)
                  : SetIntOption(m_socket, IPPROTO_IP, IP_TTL, ttl);
}

// PMTUDISC_DO forbids fragmenting the datagram, so an oversized send fails with EMSGSIZE;
// PMTUDISC_DONT lets the kernel fragment it.
bool CIcmpSocket::SetDontFragment(bool dontFragment) {
    if (m_ipv6)
        return SetIntOption(m_socket, IPPROTO_IPV6, IPV6_MTU_DISCOVER,
                            dontFragment ? IPV6_PMTUDISC_DO : IPV6_PMTUDISC_DONT);
    return SetIntOption(m_socket, IPPROTO_IP, IP_MTU_DISCOVER, dontFragment ? IP_PMTUDISC_DO : IP_PMTUDISC_DONT);
}

bool CIcmpSocket::SetSendBufferSize(int bytes) { return SetIntOption(m_socket, SOL_SOCKET, SO_SNDBUF, bytes); }
bool CIcmpSocket::SetReceiveBufferSize(int bytes) { return SetIntOption(m_socket, SOL_SOCKET, SO_RCVBUF, bytes); }

// Example: 2500 ms gives tv_sec 2 and tv_usec 500000. Both directions get the same value, and the
// receive time-out is tried only if the send one was set.
bool CIcmpSocket::SetTimeouts(uint32_t milliseconds) {
    timeval value{};
    value.tv_sec = milliseconds / 1000;
    value.tv_usec = (milliseconds % 1000) * 1000;
    return setsockopt(m_socket, SOL_SOCKET, SO_SNDTIMEO, &value, sizeof value) == 0 &&
           setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value) == 0;
}

// Returns 0 or an errno value; a destination of the other family gives EAFNOSUPPORT before
// anything is sent.
int CIcmpSocket::SendTo(const CIpAddress& destination, const uint8_t* message, size_t length) {
    sockaddr_storage address{};
    socklen_t addressLength;
    if (m_ipv6) {
        if (!destination.IsIpv6()) return EAFNOSUPPORT;
        auto& in6 = reinterpret_cast<sockaddr_in6&>(address);
        in6.sin6_family = AF_INET6;
        std::memcpy(in6.sin6_addr.s6_addr, destination.address.data(), 16);
        in6.sin6_scope_id = destination.scope;
        addressLength = sizeof in6;
    } else {
        if (destination.IsIpv6()) return EAFNOSUPPORT;
        auto& in4 = reinterpret_cast<sockaddr_in&>(address);
        in4.sin_family = AF_INET;
        in4.sin_addr.s_addr = destination.Ipv4();
        addressLength = sizeof in4;
    }
    // A send interrupted by a signal is retried; any other failure, EMSGSIZE included, is returned
    // as its errno.
    for (;;) {
        const ssize_t sent =
            sendto(m_socket, message, length, 0, reinterpret_cast<const sockaddr*>(&address), addressLength);
        if (sent >= 0) return 0;
        if (errno != EINTR) return errno;
    }
}

CIcmpSocket::WaitResult CIcmpSocket::WaitReadable(uint32_t milliseconds, int alsoCancel) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        // When alsoCancel is negative, only the first two entries go to poll, so the third is
        // never examined.
        pollfd waits[3] = {{m_socket, POLLIN, 0}, {m_cancel, POLLIN, 0}, {alsoCancel, POLLIN, 0}};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // The remainder is truncated to whole milliseconds. With under 1 ms left, poll runs once
        // without blocking and the wait reports kTimedOut if nothing is ready.
        const int ready = poll(waits, alsoCancel >= 0 ? 3 : 2, left > 0 ? int(left) : 0);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return WaitResult::kFailed;
        }
        // Cancellation is tested first, so it wins even when data is waiting as well.
        if (waits[1].revents || (alsoCancel >= 0 && waits[2].revents)) return WaitResult::kCancelled;
        // POLLERR counts as ready because a datagram socket's ICMP errors wait on the error queue,
        // and Receive reads that queue.
        if (waits[0].revents & (POLLIN | POLLERR)) return WaitResult::kReady;
        // Any other event on the socket, such as POLLHUP or POLLNVAL, ends the wait as kFailed.
        if (waits[0].revents) return WaitResult::kFailed;
        if (ready == 0) return WaitResult::kTimedOut;
    }
}

int CIcmpSocket::ReceiveError(uint8_t* buffer, size_t size, IcmpPacket& packet) {
    CReceivedMessage message(buffer, size);
    // One queued error entry is read without blocking; its payload lands in the caller's buffer,
    // and length reports its size.
    const ssize_t received = message.Read(m_socket, MSG_ERRQUEUE | MSG_DONTWAIT);
    if (received < 0) return errno;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message.header); header; header = CMSG_NXTHDR(&message.header, header)) {
        const bool v4 = header->cmsg_level == SOL_IP && header->cmsg_type == IP_RECVERR;
        const bool v6 = header->cmsg_level == SOL_IPV6 && header->cmsg_type == IPV6_RECVERR;
        if (!v4 && !v6) continue;
        sock_extended_err error;
        std::memcpy(&error, CMSG_DATA(header), sizeof error);
        packet = {};
        packet.length = size_t(received);
        packet.fromErrorQueue = true;
        // An origin other than ICMP or ICMPv6 means the host's own stack raised the error, not a
        // message from the network.
        packet.errorIsLocal = error.ee_origin != SO_EE_ORIGIN_ICMP && error.ee_origin != SO_EE_ORIGIN_ICMP6;
        packet.errorType = error.ee_type;
        packet.errorCode = error.ee_code;
        packet.errorNumber = int(error.ee_errno);
        sockaddr_storage offender{};
        const auto* reported = SO_EE_OFFENDER(reinterpret_cast<sock_extended_err*>(CMSG_DATA(header)));
        const size_t offenderSize =
            reported->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
        std::memcpy(&offender, reported, offenderSize);
        packet.source = AddressOf(offender);
        packet.receivedAt = ReceiveStamp(message.header);
        return 0;
    }
    return EAGAIN;  // an entry without the error record: nothing we can use
}

// For a datagram socket, the error queue is read first. Only EAGAIN from it, meaning an empty
// queue or an entry without a record, falls through to an ordinary read.
int CIcmpSocket::Receive(uint8_t* buffer, size_t size, IcmpPacket& packet) {
    if (m_kind == IcmpSocketKind::Datagram) {
        const int error = ReceiveError(buffer, size, packet);
        if (error != EAGAIN) return error;
    }
    CReceivedMessage message(buffer, size);
    const ssize_t received = message.Read(m_socket, MSG_DONTWAIT);
    if (received < 0) return errno;
    packet = {};
    packet.length = size_t(received);
    // For an IPv4 raw socket, the buffer also starts with the IP header, which ParseRawAnswer
    // expects.
    packet.source = AddressOf(message.from);
    packet.receivedAt = ReceiveStamp(message.header);
    return 0;
}

// This may be called from another thread while WaitReadable blocks. Nothing here reads the counter
// back, so later waits also report kCancelled.
void CIcmpSocket::Cancel() { eventfd_write(m_cancel, 1); }

// Uses CLOCK_REALTIME, the clock behind SO_TIMESTAMPNS stamps, so this value and receivedAt can be
// subtracted.
int64_t IcmpClockNow() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Returns true when the effective group or a supplementary group lies inside the kernel's
// ping_group_range. An unreadable or malformed file gives false, and a range whose low end exceeds
// its high end admits nobody.
bool PingGroupRangeAdmitsProcess() {
    std::ifstream range("/proc/sys/net/ipv4/ping_group_range");
    long long low = 1, high = 0;
    if (!(range >> low >> high)) return false;
    auto admits = [&](gid_t group) { return low <= (long long)group && (long long)group <= high; };
    if (admits(getegid())) return true;
    // The first call only counts the groups. If the count changes before the second call, the
    // supplementary groups are not checked and the function returns false.
    const int count = getgroups(0, nullptr);
    std::vector<gid_t> groups(count > 0 ? size_t(count) : 0);
    if (count > 0 && getgroups(count, groups.data()) == count)
        for (gid_t group : groups)
            if (admits(group)) return true;
    return false;
}

}  // namespace platform
