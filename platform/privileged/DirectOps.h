#pragma once
// The privileged commands themselves, run in the calling process: by the
// window when it holds the right, by larkspur-helper for the window
// otherwise. Each checks its arguments first and refuses what could hit
// something the user did not point at.
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/SocketTable.h"
#include "platform/dnscache/ResolverCache.h"
#include "platform/neighbour/NeighbourTable.h"
#include "platform/privileged/PrivilegedOps.h"
#include "platform/route/RouteTable.h"

namespace platform::direct {

// A connection has both ends: a tuple with an unspecified or zero-port end
// names a listener (or nothing), and the kernel's look-up would fall back
// to the listener. EINVAL for such a tuple, or an IPv4 one with bytes past
// the fourth.
PrivilegedResult CheckConnectionTuple(const SocketRow& row);
PrivilegedResult CloseConnection(const SocketRow& row);

// ESRCH for a process that does not exist, EPERM for pids below 2, this
// process and the init of any pid namespace, each named by its pid or by the
// id of any of its threads (kill() on a thread's id ends its whole process).
// EndProcess signals through a pidfd opened before the checks.
PrivilegedResult CheckProcessToEnd(pid_t pid);
PrivilegedResult EndProcess(pid_t pid);

// One probe on a raw socket of this process (CAP_NET_RAW), to the address
// the request names; EINVAL, unsent, for a request CheckProbeRequest refuses.
// A probe that could not be sent is an outcome (kFailed), not an error.
PrivilegedResult SendProbe(const ProbeRequest& request, ProbeOutcome& outcome, int cancel = -1);
// One ARP request on the interface (CAP_NET_RAW): EINVAL for what
// CheckArpRequest refuses, ENODEV for an interface that does not exist,
// ETIMEDOUT when no reply came.
PrivilegedResult DetectHardwareAddress(uint32_t interfaceIndex, uint32_t address, uint32_t timeoutMs,
                                       std::array<uint8_t, 6>& mac);

// Routes of the main table of the kinds the route page shows; EINVAL for
// another table, a prefix over 32 bits, another route type, a unicast route
// without a next hop or a route of another kind with one.
PrivilegedResult CheckRoute(const KernelRoute& route);
PrivilegedResult AddRoute(const KernelRoute& route);
PrivilegedResult AppendRoute(const KernelRoute& route);
PrivilegedResult ReplaceRoute(const KernelRoute& route);
PrivilegedResult DeleteRoute(const KernelRoute& route);

PrivilegedResult SetNeighbour(const Ipv4Neighbour& entry);
PrivilegedResult DeleteNeighbour(const Ipv4Neighbour& entry);
// IPv6 entries: EINVAL with a message for another family, no link, an
// address no neighbour can have (::, ::1, multicast) or, to set, a hardware
// address that is not six bytes.
PrivilegedResult CheckIpv6Neighbour(const Neighbour& entry, bool set);
PrivilegedResult SetIpv6Neighbour(const Neighbour& entry);
PrivilegedResult DeleteIpv6Neighbour(const Neighbour& entry);
// One neighbour solicitation on the interface (CAP_NET_RAW): EINVAL for what
// CheckNeighbourSolicitation refuses, ETIMEDOUT when no advertisement came.
PrivilegedResult DetectIpv6HardwareAddress(uint32_t interfaceIndex, const CIpAddress& target, uint32_t timeoutMs,
                                           std::array<uint8_t, 6>& mac);

// The resolver's control program runs as root with the configuration path
// it is given, so the path must name the kind of file root's own resolver
// reads: absolute, at most kMaxResolverConfigPath bytes, and a file
// OpenResolverConfiguration accepts (EINVAL, ENAMETOOLONG, EPERM, ENOENT ...).
// That check is made again on the file opened for the tool, which reads that
// very file. dnsmasq is signalled only while it is the resolver of this
// namespace (SignalResolverProcess).
inline constexpr size_t kMaxResolverConfigPath = 512;
PrivilegedResult CheckResolverRequest(const ResolverCacheRequest& request);
PrivilegedResult FlushResolver(const ResolverCacheRequest& request);
PrivilegedResult ReloadResolver(const ResolverCacheRequest& request);

// EINVAL for index 0; the link must exist (ENODEV).
PrivilegedResult SetLinkState(uint32_t interfaceIndex, bool up);
// EINVAL for index 0 and for an address that is not six bytes, is a group
// (multicast) address or is all zero: nothing is written then.
PrivilegedResult CheckLinkAddress(uint32_t interfaceIndex, const std::vector<uint8_t>& address);
PrivilegedResult SetLinkAddress(uint32_t interfaceIndex, const std::vector<uint8_t>& address);

}  // namespace platform::direct
