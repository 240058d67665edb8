#pragma once
// Asking a host on the local link for its hardware address: one ARP request
// on an AF_PACKET socket bound to the interface the kernel's route for the
// address names, and the sender hardware address of the first reply from
// that address within the time-out.
//
// The packet socket needs CAP_NET_RAW. A process without it asks the
// privileged helper, which sends the request itself and returns only the
// answer (IPrivilegedOps::DetectHardwareAddress); no socket leaves it.
#include <array>
#include <cstdint>
#include <string>

namespace platform {

inline constexpr int kArpRequestTimeoutMs = 1000;
inline constexpr uint32_t kMaxArpTimeoutMs = 10000;

// The interface's own hardware address (Ethernet only), asked through any
// socket `fd`; 0 or the errno.
int InterfaceMac(int fd, uint32_t interfaceIndex, uint8_t mac[6]);

// 0, or EINVAL with `why` for a request never sent: interface index 0 or
// above 2^31 - 1, a target that is no host's address (0.0.0.0/8, multicast,
// broadcast), a time-out outside 1 ... kMaxArpTimeoutMs.
int CheckArpRequest(uint32_t interfaceIndex, uint32_t address, uint32_t timeoutMs, std::string& why);

// One ARP request for `address` (network order) on the interface, answered
// by the sender hardware address of the first reply from that address
// within the time-out. Needs CAP_NET_RAW. 0, or EINVAL (CheckArpRequest),
// ENODEV (no such interface), EPERM, ETIMEDOUT (no answer) or another errno.
int ResolveHardwareAddress(uint32_t interfaceIndex, uint32_t address, std::array<uint8_t, 6>& mac,
                           uint32_t timeoutMs = kArpRequestTimeoutMs);

// True when this process may send ARP requests itself (CAP_NET_RAW);
// otherwise they go through the neighbour helper.
bool MaySendArpRequests();

// The hardware address of the host at `address` (network order), on the
// interface the kernel's route for it names: in this process with
// CAP_NET_RAW, else through the running helper. 0, or ENETUNREACH (no
// route), EPERM (neither the right nor a helper), ETIMEDOUT or another errno.
int SendArpRequest(uint32_t address, std::array<uint8_t, 6>& mac, int timeoutMs = kArpRequestTimeoutMs);

}  // namespace platform
