/*
 * Asks one Ethernet host for its hardware address with a single ARP request and waits for the
 * matching reply. CheckArpRequest rejects impossible requests first, and OpenArpSocket opens a
 * packet socket bound to the interface. InterfaceMac and SourceAddress fill the sender fields, the
 * request is broadcast on the link, and replies are read until one deadline passes. SendArpRequest
 * takes the interface from the kernel's route table and hands the lookup to the privileged
 * operations, and MaySendArpRequests reports whether this process holds CAP_NET_RAW.
 */
#include "platform/arp/ArpRequest.h"

#include <arpa/inet.h>
#include <linux/capability.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <algorithm>
#include <vector>

#include "platform/AddressTable.h"
#include "platform/WaitReadable.h"
#include "platform/privileged/PrivilegedOps.h"
#include "platform/privileged/ProcessRights.h"
#include "platform/privileged/UniqueFd.h"
#include "platform/route/RouteTable.h"

namespace platform {

namespace {

// An Ethernet/IPv4 ARP packet as it goes on the wire (after the link header).
struct [[gnu::packed]] ArpPacket {
    // The struct is packed so that its size is the 28 bytes on the wire: an 8-byte header and then
    // 6 + 4 + 6 + 4 address bytes. That size is used both for sending and as the shortest reply
    // accepted.
    arphdr header;
    uint8_t senderMac[6];
    uint8_t senderIp[4];
    uint8_t targetMac[6];
    uint8_t targetIp[4];
};

// An address of the interface to send from: the one whose subnet holds the
// target, else the interface's first (0 when it has none: an ARP probe).
uint32_t SourceAddress(uint32_t interfaceIndex, uint32_t target) {
    std::vector<Ipv4AddressRow> rows;
    // If the address table cannot be read, the sender address becomes 0, as in a probe.
    if (CreateIpv4AddressTable()->Read(rows) != 0) return 0;
    uint32_t first = 0;
    for (const Ipv4AddressRow& row : rows) {
        if (row.interfaceIndex != interfaceIndex) continue;
        if ((row.address & row.mask) == (target & row.mask)) return row.address;
        if (!first) first = row.address;
    }
    return first;
}

// An AF_PACKET datagram socket for ARP bound to the interface.
int OpenArpSocket(uint32_t interfaceIndex, UniqueFd& socket) {
    char name[IF_NAMESIZE];
    // Fails early with ENODEV when no interface has this index.
    if (!if_indextoname(interfaceIndex, name)) return ENODEV;
    // With SOCK_DGRAM the kernel builds the link header from the sockaddr_ll given to sendto; the
    // ETH_P_ARP protocol limits received frames to ARP.
    UniqueFd fd(::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_ARP)));
    if (fd.Get() < 0) return errno;
    sockaddr_ll local{};
    local.sll_family = AF_PACKET;
    local.sll_protocol = htons(ETH_P_ARP);
    local.sll_ifindex = int(interfaceIndex);
    // Binding to the interface index keeps ARP frames of other interfaces off this socket.
    if (bind(fd.Get(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return errno;
    socket = std::move(fd);
    return 0;
}

}  // namespace

int InterfaceMac(int fd, uint32_t interfaceIndex, uint8_t mac[6]) {
    ifreq request{};
    request.ifr_ifindex = int(interfaceIndex);
    // SIOCGIFHWADDR looks the interface up by name, so the index is first turned into ifr_name in
    // the same request.
    if (ioctl(fd, SIOCGIFNAME, &request) != 0) return errno;
    if (ioctl(fd, SIOCGIFHWADDR, &request) != 0) return errno;
    if (request.ifr_hwaddr.sa_family != ARPHRD_ETHER) return EAFNOSUPPORT;
    std::memcpy(mac, request.ifr_hwaddr.sa_data, 6);
    return 0;
}

int CheckArpRequest(uint32_t interfaceIndex, uint32_t address, uint32_t timeoutMs, std::string& why) {
    // The address is in network order, so its first byte in memory is the first octet, for example
    // 224 for 224.0.0.1.
    const uint8_t first = reinterpret_cast<const uint8_t*>(&address)[0];
    // An index above INT32_MAX could not be stored in the int fields of sockaddr_ll and ifreq that
    // take it later.
    if (interfaceIndex == 0 || interfaceIndex > uint32_t(INT32_MAX)) why = "no interface has that index";
    else if (first == 0 || (first >= 224 && first <= 239) || address == 0xFFFFFFFFu)
        why = "the target is no host's address";
    else if (timeoutMs == 0 || timeoutMs > kMaxArpTimeoutMs)
        why = "the time-out lies outside 1 ... " + std::to_string(kMaxArpTimeoutMs) + " ms";
    else
        return 0;
    return EINVAL;
}

bool MaySendArpRequests() { return HasEffectiveCapability(CAP_NET_RAW); }

int SendArpRequest(uint32_t address, std::array<uint8_t, 6>& mac, int timeoutMs) {
    uint32_t interfaceIndex = 0;
    // BestInterface picks the interface of the kernel's route to the address; its error is
    // returned unchanged.
    if (const int error = CreateRouteTable()->BestInterface(address, interfaceIndex)) return error;
    // A time-out below 1 ms is raised to 1, so the value handed on is never 0.
    return GetPrivilegedOps().DetectHardwareAddress(interfaceIndex, address, uint32_t(std::max(timeoutMs, 1)), mac).error;
}

int ResolveHardwareAddress(uint32_t interfaceIndex, uint32_t address, std::array<uint8_t, 6>& mac,
                           uint32_t timeoutMs) {
    std::string why;
    // The checks run before any socket is opened, so an invalid request costs no system resources.
    if (const int error = CheckArpRequest(interfaceIndex, address, timeoutMs, why)) return error;
    UniqueFd socket;
    if (const int error = OpenArpSocket(interfaceIndex, socket)) return error;

    ArpPacket request{};
    request.header.ar_hrd = htons(ARPHRD_ETHER);
    request.header.ar_pro = htons(ETH_P_IP);
    request.header.ar_hln = 6;
    request.header.ar_pln = 4;
    request.header.ar_op = htons(ARPOP_REQUEST);
    if (const int error = InterfaceMac(socket.Get(), interfaceIndex, request.senderMac)) return error;
    const uint32_t source = SourceAddress(interfaceIndex, address);
    std::memcpy(request.senderIp, &source, 4);
    // The target hardware address stays all zeros from value-initialisation, because a request
    // does not know it.
    std::memcpy(request.targetIp, &address, 4);

    sockaddr_ll broadcast{};
    broadcast.sll_family = AF_PACKET;
    broadcast.sll_protocol = htons(ETH_P_ARP);
    broadcast.sll_ifindex = int(interfaceIndex);
    broadcast.sll_halen = 6;
    // The link-layer broadcast address, so every station on the link receives the request.
    std::memset(broadcast.sll_addr, 0xFF, 6);
    if (sendto(socket.Get(), &request, sizeof request, 0, reinterpret_cast<sockaddr*>(&broadcast), sizeof broadcast) < 0)
        return errno;

    // Other ARP traffic of the link arrives on the same socket: only a reply
    // from the asked address ends the wait.
    using Clock = std::chrono::steady_clock;
    // One deadline covers the whole wait, so unrelated ARP traffic does not restart the time-out.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (const int error = WaitReadableUntil(socket.Get(), deadline)) return error;
        ArpPacket reply{};
        const ssize_t received = recv(socket.Get(), &reply, sizeof reply, 0);
        if (received < 0) {
            // An interrupted or empty read goes back to waiting until the same deadline.
            if (errno == EINTR || errno == EAGAIN) continue;
            return errno;
        }
        // Skips short frames, requests, and replies about other addresses or with sizes other than
        // 6 and 4; another host asking for the same address sends a request, which is ignored.
        if (size_t(received) < sizeof reply || reply.header.ar_op != htons(ARPOP_REPLY) ||
            reply.header.ar_hln != 6 || reply.header.ar_pln != 4 || std::memcmp(reply.senderIp, &address, 4) != 0)
            continue;
        // The sender hardware address of the first matching reply is the answer, and later replies
        // are not read.
        std::copy(std::begin(reply.senderMac), std::end(reply.senderMac), mac.begin());
        return 0;
    }
}

}  // namespace platform
