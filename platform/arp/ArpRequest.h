#pragma once
// Asking a host on the local link for its hardware address: one ARP request
// on an AF_PACKET socket bound to the interface the kernel's route for the
// address names, and the sender hardware address of the first reply from
// that address within the time-out.
//
// The packet socket needs CAP_NET_RAW. A process without it obtains a bound
// socket from elsewhere (the privileged helper passes one over its pipe):
// SetArpSocketProvider names where.
#include <array>
#include <cstdint>
#include <functional>

#include "platform/privileged/UniqueFd.h"

namespace platform {

inline constexpr int kArpRequestTimeoutMs = 1000;

// An AF_PACKET datagram socket for ARP bound to the interface; 0 or the
// errno (EINVAL for index 0, ENODEV for an interface that does not exist,
// EPERM without CAP_NET_RAW).
int OpenArpSocket(uint32_t interfaceIndex, UniqueFd& socket);

// Gives a bound ARP socket for an interface index, or -1.
using ArpSocketProvider = std::function<int(uint32_t interfaceIndex)>;
void SetArpSocketProvider(ArpSocketProvider provider);

// The hardware address of the host at `address` (network order). 0, or
// ENETUNREACH (no route), EPERM (no socket could be had), ETIMEDOUT (no
// answer in time) or another errno.
int SendArpRequest(uint32_t address, std::array<uint8_t, 6>& mac, int timeoutMs = kArpRequestTimeoutMs);

}  // namespace platform
