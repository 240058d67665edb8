/*
 * Resolves an IPv6 neighbour's link-layer address by sending one neighbour solicitation to the
 * target's solicited-node multicast group and reading advertisements until a deadline.
 * OpenSolicitationSocket prepares a raw ICMPv6 socket bound to the interface, with hop limits of
 * 255 and a filter that lets only advertisements through. ReadAdvertisement checks each received
 * message, using the hop limit that IPV6_RECVHOPLIMIT delivers as control data.
 * CheckNeighbourSolicitation rejects impossible requests before any socket is opened, and
 * SendNeighbourSolicitation hands the whole lookup to the privileged operations.
 */
#include "platform/arp/NeighbourSolicitation.h"

#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/arp/ArpRequest.h"
#include "platform/WaitReadable.h"
#include "platform/privileged/PrivilegedOps.h"
#include "platform/privileged/UniqueFd.h"

namespace platform {

namespace {

// This hop limit is sent with every solicitation and required on every advertisement; routers
// decrement it, so 255 on arrival means the sender is on the link.
constexpr int kNeighbourDiscoveryHops = 255;

// A solicitation with our source link-layer address option, as on the wire.
struct [[gnu::packed]] Solicitation {
    // The struct is packed: a 24-byte solicitation header, then one 8-byte option holding type,
    // length 1 and the 6-byte MAC, so its size is the 32 bytes sent.
    nd_neighbor_solicit header;
    uint8_t optionType;
    uint8_t optionLength;  // in units of eight bytes
    uint8_t mac[6];
};

// A raw ICMPv6 socket on the interface that hears advertisements only and
// sends with the hop limit neighbour discovery demands.
int OpenSolicitationSocket(uint32_t interfaceIndex, UniqueFd& socket) {
    char name[IF_NAMESIZE];
    // Fails early with ENODEV when no interface has this index; the name is needed for
    // SO_BINDTODEVICE.
    if (!if_indextoname(interfaceIndex, name)) return ENODEV;
    UniqueFd fd(::socket(AF_INET6, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMPV6));
    if (fd.Get() < 0) return errno;
    // Binding to the device keeps traffic of other interfaces off the socket; the length given
    // excludes the terminating zero.
    if (setsockopt(fd.Get(), SOL_SOCKET, SO_BINDTODEVICE, name, socklen_t(std::strlen(name))) != 0) return errno;
    icmp6_filter filter;
    // Everything is blocked first and then only advertisements are passed, so solicitations and
    // other ICMPv6 messages never reach recvmsg.
    ICMP6_FILTER_SETBLOCKALL(&filter);
    ICMP6_FILTER_SETPASS(ND_NEIGHBOR_ADVERT, &filter);
    const int hops = kNeighbourDiscoveryHops;
    const int on = 1;
    const int index = int(interfaceIndex);
    // The solicitation goes to a multicast group, so the multicast hop limit and outgoing
    // interface decide how it leaves. IPV6_RECVHOPLIMIT attaches each received message's hop limit
    // as control data. The first failing option ends setup with its errno.
    if (setsockopt(fd.Get(), IPPROTO_ICMPV6, ICMP6_FILTER, &filter, sizeof filter) != 0 ||
        setsockopt(fd.Get(), IPPROTO_IPV6, IPV6_MULTICAST_HOPS, &hops, sizeof hops) != 0 ||
        setsockopt(fd.Get(), IPPROTO_IPV6, IPV6_UNICAST_HOPS, &hops, sizeof hops) != 0 ||
        setsockopt(fd.Get(), IPPROTO_IPV6, IPV6_MULTICAST_IF, &index, sizeof index) != 0 ||
        setsockopt(fd.Get(), IPPROTO_IPV6, IPV6_RECVHOPLIMIT, &on, sizeof on) != 0)
        return errno;
    socket = std::move(fd);
    return 0;
}

// The target link-layer address of an advertisement for `target` that came
// with hop limit 255; false for anything else.
bool ReadAdvertisement(const uint8_t* bytes, size_t length, int hopLimit, const CIpAddress& target,
                       std::array<uint8_t, 6>& mac) {
    // When no hop-limit control message arrived, the caller passes -1, which fails this test like
    // any limit other than 255.
    if (hopLimit != kNeighbourDiscoveryHops || length < sizeof(nd_neighbor_advert)) return false;
    nd_neighbor_advert advert;
    // The header is copied out rather than cast, because the byte buffer need not be aligned for
    // the struct.
    std::memcpy(&advert, bytes, sizeof advert);
    if (advert.nd_na_type != ND_NEIGHBOR_ADVERT || advert.nd_na_code != 0 ||
        std::memcmp(&advert.nd_na_target, target.address.data(), 16) != 0)
        return false;
    // Options: type, length in eight-byte units (never 0), contents.
    for (size_t at = sizeof advert; at + 2 <= length;) {
        // The length byte counts eight-byte units including type and length, so 1 means 8 bytes,
        // enough for a 6-byte MAC after the two header bytes.
        const size_t optionLength = size_t(bytes[at + 1]) * 8;
        // A zero length would never move the loop forward, and a length past the end would read
        // outside the message, so either rejects the whole advertisement.
        if (optionLength == 0 || at + optionLength > length) return false;
        if (bytes[at] == ND_OPT_TARGET_LINKADDR && optionLength >= 8) {
            std::memcpy(mac.data(), bytes + at + 2, 6);
            return true;
        }
        at += optionLength;
    }
    return false;
}

}  // namespace

int CheckNeighbourSolicitation(uint32_t interfaceIndex, const CIpAddress& target, uint32_t timeoutMs,
                               std::string& why) {
    static constexpr std::array<uint8_t, 16> kLoopback{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    // The index is later stored as an int for IPV6_MULTICAST_IF, hence the INT32_MAX bound; a
    // first byte of 0xff marks multicast.
    if (interfaceIndex == 0 || interfaceIndex > uint32_t(INT32_MAX)) why = "no interface has that index";
    else if (!target.IsIpv6() || target.IsZero() || target.address[0] == 0xff || target.address == kLoopback)
        why = "the target is no host's IPv6 address";
    else if (timeoutMs == 0 || timeoutMs > kMaxArpTimeoutMs)
        why = "the time-out lies outside 1 ... " + std::to_string(kMaxArpTimeoutMs) + " ms";
    else
        return 0;
    return EINVAL;
}

int ResolveIpv6HardwareAddress(uint32_t interfaceIndex, const CIpAddress& target, std::array<uint8_t, 6>& mac,
                               uint32_t timeoutMs) {
    std::string why;
    if (const int error = CheckNeighbourSolicitation(interfaceIndex, target, timeoutMs, why)) return error;
    UniqueFd socket;
    if (const int error = OpenSolicitationSocket(interfaceIndex, socket)) return error;

    Solicitation request{};
    request.header.nd_ns_type = ND_NEIGHBOR_SOLICIT;
    std::memcpy(&request.header.nd_ns_target, target.address.data(), 16);
    request.optionType = ND_OPT_SOURCE_LINKADDR;
    // One eight-byte unit: two bytes of type and length plus the six-byte MAC.
    request.optionLength = 1;
    // InterfaceMac makes its ioctl calls on the raw socket just opened.
    if (const int error = InterfaceMac(socket.Get(), interfaceIndex, request.mac)) return error;
    // To the target's solicited-node group: ff02::1:ffXX:XXXX with its last three bytes.
    sockaddr_in6 group{};
    group.sin6_family = AF_INET6;
    // The scope id selects the interface for the link-local multicast destination.
    group.sin6_scope_id = interfaceIndex;
    const uint8_t prefix[13] = {0xff, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0xff};
    std::memcpy(group.sin6_addr.s6_addr, prefix, sizeof prefix);
    // The group ends in the target's last three bytes: target 2001:db8::12:3456 gives
    // ff02::1:ff12:3456.
    std::memcpy(group.sin6_addr.s6_addr + 13, target.address.data() + 13, 3);
    // The kernel fills in the checksum of a raw ICMPv6 socket.
    if (sendto(socket.Get(), &request, sizeof request, 0, reinterpret_cast<sockaddr*>(&group), sizeof group) < 0)
        return errno;

    using Clock = std::chrono::steady_clock;
    // One deadline covers the whole wait, however many unrelated advertisements arrive.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (const int error = WaitReadableUntil(socket.Get(), deadline)) return error;
        // 1280 bytes is the IPv6 minimum MTU; a longer datagram would be cut to this size by
        // recvmsg.
        uint8_t bytes[1280];
        // Aligned room for exactly one int-sized control message, the hop limit.
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
        iovec part{bytes, sizeof bytes};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t received = recvmsg(socket.Get(), &message, 0);
        if (received < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return errno;
        }
        int hopLimit = -1;
        // The hop limit is searched for among all control messages; any other kind is ignored.
        for (cmsghdr* item = CMSG_FIRSTHDR(&message); item; item = CMSG_NXTHDR(&message, item))
            if (item->cmsg_level == IPPROTO_IPV6 && item->cmsg_type == IPV6_HOPLIMIT)
                std::memcpy(&hopLimit, CMSG_DATA(item), sizeof hopLimit);
        // A message that is not a matching advertisement sends the loop back to wait until the
        // same deadline.
        if (ReadAdvertisement(bytes, size_t(received), hopLimit, target, mac)) return 0;
    }
}

int SendNeighbourSolicitation(uint32_t interfaceIndex, const CIpAddress& target, std::array<uint8_t, 6>& mac,
                              uint32_t timeoutMs) {
    // The time-out is passed on unchecked, and only the error code of the result is returned here.
    return GetPrivilegedOps().DetectIpv6HardwareAddress(interfaceIndex, target, timeoutMs, mac).error;
}

}  // namespace platform
