#pragma once
// Asking a host on the local link for its hardware address over IPv6: one
// neighbour solicitation for the target, sent on a raw ICMPv6 socket bound to
// the interface, and the target link-layer address of the first
// advertisement for that target within the time-out. Only advertisements
// that come with hop limit 255 count: anything routed from off the link
// could not have it.
//
// The raw socket needs CAP_NET_RAW. A process without it asks the privileged
// helper, which sends the solicitation itself and returns only the answer
// (IPrivilegedOps::DetectIpv6HardwareAddress); no socket leaves it.
#include <array>
#include <cstdint>
#include <string>

#include "platform/IpAddress.h"

namespace platform {

// 0, or EINVAL with `why` for a solicitation never sent: interface index 0
// or above 2^31 - 1, a target that is no host's address (::, ::1, IPv4,
// multicast), a time-out outside 1 ... kMaxArpTimeoutMs.
int CheckNeighbourSolicitation(uint32_t interfaceIndex, const CIpAddress& target, uint32_t timeoutMs,
                               std::string& why);

// One solicitation on the interface; needs CAP_NET_RAW. 0, or EINVAL
// (CheckNeighbourSolicitation), ENODEV, EPERM, ETIMEDOUT or another errno.
int ResolveIpv6HardwareAddress(uint32_t interfaceIndex, const CIpAddress& target, std::array<uint8_t, 6>& mac,
                               uint32_t timeoutMs);

// The same in this process with CAP_NET_RAW, else through the running
// neighbour helper. EPERM when neither.
int SendNeighbourSolicitation(uint32_t interfaceIndex, const CIpAddress& target, std::array<uint8_t, 6>& mac,
                              uint32_t timeoutMs);

}  // namespace platform
