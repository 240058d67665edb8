#pragma once
// One ICMP socket (IPv4 or IPv6) for echo requests, of either kind Linux has:
//
//  - Datagram ("ping socket", SOCK_DGRAM + IPPROTO_ICMP[V6]): open to users
//    whose group lies in net.ipv4.ping_group_range. The kernel owns the echo
//    identifier and the checksum, hands the socket only the replies that carry
//    its identifier, and reports ICMP errors about its requests on the error
//    queue (IP_RECVERR / IPV6_RECVERR), which Receive reads like a datagram.
//  - Raw (SOCK_RAW): needs CAP_NET_RAW. It sees every ICMP message of its
//    family that reaches the host (an ICMP filter keeps out all but echo
//    replies and error messages); IPv4 datagrams arrive with their IP header,
//    IPv6 ones without.
//
// Cancel may be called from any thread while another one waits in
// WaitReadable: the wait ends with kCancelled at once and every later wait
// does too. The descriptors are closed only by the destructor, so a thread
// that still holds the socket never polls a number the process reused.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/IpAddress.h"

namespace platform {

enum class IcmpSocketKind { Datagram, Raw };

// What Receive read.
struct IcmpPacket {
    size_t length = 0;        // bytes stored in the buffer
    CIpAddress source;        // sender; for an error-queue entry the router that reported it
    bool fromErrorQueue = false;
    // Error-queue entries only: the ICMP type and code of the error the kernel
    // matched to one of our requests (ICMPv6 numbering on an IPv6 socket), or
    // a local error (errorIsLocal) such as a datagram too big for the path.
    // The buffer then holds the ICMP message we sent.
    bool errorIsLocal = false;
    // When the kernel received it (CLOCK_REALTIME nanoseconds), 0 when unknown.
    int64_t receivedAt = 0;
    uint8_t errorType = 0;
    uint8_t errorCode = 0;
    int errorNumber = 0;
};

class CIcmpSocket {
public:
    enum class WaitResult { kReady, kTimedOut, kCancelled, kFailed };

    // Opens a socket of that kind; null and `error` (an errno value) on failure.
    static std::unique_ptr<CIcmpSocket> Open(bool ipv6, IcmpSocketKind kind, int& error);

    ~CIcmpSocket();
    CIcmpSocket(const CIcmpSocket&) = delete;
    CIcmpSocket& operator=(const CIcmpSocket&) = delete;

    IcmpSocketKind Kind() const { return m_kind; }
    bool Ipv6() const { return m_ipv6; }

    // Socket options; each answers whether the kernel took it.
    bool SetTtl(uint8_t ttl);                 // IP_TTL, or the IPv6 unicast hop limit
    bool SetDontFragment(bool dontFragment);  // path-MTU discovery "do" or "don't"
    bool SetSendBufferSize(int bytes);
    bool SetReceiveBufferSize(int bytes);
    bool SetTimeouts(uint32_t milliseconds);  // SO_SNDTIMEO and SO_RCVTIMEO

    // Sends one ICMP message (header included) to the address; 0 or errno.
    int SendTo(const CIpAddress& destination, const uint8_t* message, size_t length);
    // Waits until a datagram or an error-queue entry can be read. A readable
    // `alsoCancel` (an eventfd of the caller's, -1 for none) ends it like Cancel.
    WaitResult WaitReadable(uint32_t milliseconds, int alsoCancel = -1);
    // Reads one error-queue entry when there is one, else one datagram,
    // without blocking; 0 or errno (EAGAIN: nothing was there).
    int Receive(uint8_t* buffer, size_t size, IcmpPacket& packet);

    void Cancel();

private:
    CIcmpSocket(int descriptor, int cancelEvent, bool ipv6, IcmpSocketKind kind);
    // Adds the receive stamps and the cancel event to an open socket (closed on failure).
    static std::unique_ptr<CIcmpSocket> Wrap(int descriptor, bool ipv6, IcmpSocketKind kind, int& error);
    int ReceiveError(uint8_t* buffer, size_t size, IcmpPacket& packet);

    int m_socket;
    int m_cancel;  // eventfd, readable once Cancel ran
    bool m_ipv6;
    IcmpSocketKind m_kind;
};

// The clock of IcmpPacket::receivedAt, now.
int64_t IcmpClockNow();

// Whether net.ipv4.ping_group_range admits one of this process's groups
// (the range is shared by IPv4 and IPv6 ping sockets).
bool PingGroupRangeAdmitsProcess();

}  // namespace platform
