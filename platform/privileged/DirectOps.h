#pragma once
// The privileged commands themselves, run in the calling process: by the
// window when it holds the right, by larkspur-helper for the window
// otherwise. Each checks its arguments first and refuses what could hit
// something the user did not point at.
#include <sys/types.h>

#include <cstdint>
#include <vector>

#include "platform/SocketTable.h"
#include "platform/dnscache/ResolverCache.h"
#include "platform/neighbour/NeighbourTable.h"
#include "platform/privileged/PrivilegedOps.h"
#include "platform/privileged/UniqueFd.h"
#include "platform/route/RouteTable.h"

namespace platform::direct {

// A connection has both ends: a tuple with an unspecified or zero-port end
// names a listener (or nothing), and the kernel's look-up would fall back
// to the listener. EINVAL for such a tuple, or an IPv4 one with bytes past
// the fourth.
PrivilegedResult CheckConnectionTuple(const SocketRow& row);
PrivilegedResult CloseConnection(const SocketRow& row);

// ESRCH for a process that does not exist, EPERM for pids below 2, this
// process and the init of any pid namespace.
PrivilegedResult CheckProcessToEnd(pid_t pid);
PrivilegedResult EndProcess(pid_t pid);

PrivilegedResult OpenRawIcmpSocket(bool ipv6, UniqueFd& socket);
// EINVAL for index 0 or above 2^31 - 1, ENODEV for an interface that does not exist.
PrivilegedResult OpenArpSocket(uint32_t interfaceIndex, UniqueFd& socket);

// Routes of the main table of the kinds the route page shows; EINVAL for
// another table, a prefix over 32 bits, another route type, a unicast route
// without a next hop or a route of another kind with one.
PrivilegedResult CheckRoute(const Ipv4Route& route);
PrivilegedResult AddRoute(const Ipv4Route& route);
PrivilegedResult AppendRoute(const Ipv4Route& route);
PrivilegedResult ReplaceRoute(const Ipv4Route& route);
PrivilegedResult DeleteRoute(const Ipv4Route& route);

PrivilegedResult SetNeighbour(const Ipv4Neighbour& entry);
PrivilegedResult DeleteNeighbour(const Ipv4Neighbour& entry);

// The resolver's control program runs as root with the configuration path
// it is given, so the path must name the kind of file root's own resolver
// reads: absolute, at most kMaxResolverConfigPath bytes, a regular file
// owned by root that nobody else may write (EINVAL, ENAMETOOLONG, EPERM).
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
