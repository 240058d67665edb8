/*
 * Carries out privileged network and process commands in the calling process, each as a check
 * followed by the action. On refusal a command returns the check's PrivilegedResult unchanged, so
 * the kernel call is made only for accepted arguments. Kernel-facing functions return 0 or an
 * errno, which Fail pairs with a fixed message; an empty result means success. The route,
 * neighbour and resolver commands share small wrappers that differ only in the function called and
 * the message reported.
 */
#include "platform/privileged/DirectOps.h"

#include <netinet/in.h>
#include <signal.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/arp/ArpRequest.h"
#include "platform/arp/NeighbourSolicitation.h"
#include "platform/icmp/IcmpProbe.h"
#include "platform/link/LinkControl.h"
#include "platform/netns/NamespaceSockets.h"
#include "platform/privileged/ProcessRights.h"
#include "platform/sockdiag/SockDiag.h"

namespace platform::direct {
namespace {

PrivilegedResult Fail(int error, std::string message) { return {error, std::move(message)}; }

// True for an empty range as well, since all_of over no bytes holds.
bool AllZero(const uint8_t* bytes, size_t length) {
    return std::all_of(bytes, bytes + length, [](uint8_t byte) { return byte == 0; });
}

}  // namespace

PrivilegedResult CheckConnectionTuple(const SocketRow& row) {
    const size_t length = row.ipv6 ? 16 : 4;
    if (!row.ipv6 && (!AllZero(row.local + 4, 12) || !AllZero(row.remote + 4, 12)))
        return Fail(EINVAL, "an IPv4 address has more than four bytes");
    if (row.localPort == 0 || row.remotePort == 0) return Fail(EINVAL, "a connection has two ports");
    if (AllZero(row.local, length) || AllZero(row.remote, length))
        return Fail(EINVAL, "the tuple names a listener, not a connection");
    return {};
}

PrivilegedResult CloseConnection(const SocketRow& row) {
    // The tuple check runs first, so no destroy request is sent for a tuple that could match a
    // listener.
    if (PrivilegedResult check = CheckConnectionTuple(row); !check.Ok()) return check;
    // The sock_diag close destroys a socket only when every endpoint field of
    // the socket it finds is ours, so a closed connection never takes its
    // listener along.
    if (int error = DestroyTcpSocketInNamespace(row)) return Fail(error, "sock_diag destroy failed");
    return {};
}

PrivilegedResult CheckProcessToEnd(pid_t id) {
    // -1 and 0 address whole groups of processes, 1 is init.
    if (id < 2) return Fail(EPERM, "pids below 2 are never ended");
    // A thread's id ends its whole process: the process is what is checked.
    const pid_t process = ThreadGroupOf(id);
    // A non-positive answer from ThreadGroupOf counts as a process that is gone.
    if (process <= 0) return Fail(ESRCH, "no such process");
    // Tested again on the process the id belongs to, since every later rule applies to that
    // process.
    if (process < 2) return Fail(EPERM, "pids below 2 are never ended");
    if (process == getpid()) return Fail(EPERM, "the helper does not end itself");
    switch (ClassifyProcess(process)) {
    case ProcessKind::kGone: return Fail(ESRCH, "no such process");
    case ProcessKind::kNamespaceInit: return Fail(EPERM, "the process is the init of a pid namespace");
    case ProcessKind::kOrdinary: break;
    }
    return {};
}

// The early id and group tests mirror CheckProcessToEnd, so no handle is opened for a group id,
// init or a vanished process. The full check then runs after the handle is open and the thread
// still maps to the same process.
PrivilegedResult EndProcess(pid_t id) {
    if (id < 2) return Fail(EPERM, "pids below 2 are never ended");
    const pid_t process = ThreadGroupOf(id);
    if (process <= 0) return Fail(ESRCH, "no such process");
    // The handle is opened before the checks, so the signal reaches the
    // process that was checked or none: a pid that ends and is given to
    // another process meanwhile is never hit.
    const UniqueFd handle(OpenProcessHandle(process));
    // Reports errno as it stands after the failed open.
    if (!handle.Valid()) return Fail(errno, "no such process");
    // Still a thread of that process: else the process ended and its pid was
    // taken again before the handle was opened.
    if (ThreadGroupOf(id) != process) return Fail(ESRCH, "no such process");
    // Checked by process, not by id, so the rules apply to the very process the handle refers to.
    if (PrivilegedResult check = CheckProcessToEnd(process); !check.Ok()) return check;
    // SIGKILL cannot be caught, blocked or ignored by the target.
    if (SignalProcessHandle(handle.Get(), SIGKILL) != 0) return Fail(errno, "kill failed");
    return {};
}

// `outcome` is cleared first, so a refused request leaves only kFailed and the errno in it. After
// an accepted request the whole outcome comes from SendRawProbe, and the result is success even
// when that outcome reports a failed send.
PrivilegedResult SendProbe(const ProbeRequest& request, ProbeOutcome& outcome, int cancel) {
    outcome = {};
    std::string why;
    if (const int error = CheckProbeRequest(request, why)) {
        outcome.result = ProbeResult::kFailed;
        outcome.error = error;
        return Fail(error, why);
    }
    outcome = SendRawProbe(request, cancel);
    return {};
}

// The first failing test is returned, in this order: family, table, prefix length against the
// family's limit, next-hop families, hop count, hops against the route type, then the type itself.
// An IPv6 route with an IPv4 gateway fails in the hop loop; a hop with no gateway passes it. A
// type outside the five listed is refused with its number in the message.
PrivilegedResult CheckRoute(const KernelRoute& route) {
    if (route.family != AF_INET && route.family != AF_INET6) return Fail(EAFNOSUPPORT, "a route is IPv4 or IPv6");
    if (route.table != RT_TABLE_MAIN) return Fail(EINVAL, "only routes of the main table are edited here");
    if (route.prefixLength > route.MaxPrefixLength())
        return Fail(EINVAL, route.family == AF_INET6 ? "a prefix is at most 128 bits" : "a prefix is at most 32 bits");
    // The kernel takes an IPv6 route only through IPv6 next hops.
    for (const RouteNextHop& hop : route.nextHops)
        if (route.family == AF_INET6 && hop.gateway.IsSet() && hop.gateway.family != AF_INET6)
            return Fail(EINVAL, "an IPv6 route has IPv6 next hops");
    if (route.nextHops.size() > kMaxNextHops) return Fail(EINVAL, "a route has at most 32 next hops");
    // Only unicast routes forward packets, so only they take next hops; a unicast route may name a
    // next-hop object instead of listing hops.
    const bool sends = route.type == RTN_UNICAST;
    if (sends && route.nextHops.empty() && !route.nextHopObject) return Fail(EINVAL, "a unicast route needs a next hop");
    if (!sends && !route.nextHops.empty()) return Fail(EINVAL, "a route of this kind has no next hop");
    switch (route.type) {
    case RTN_UNICAST:
    case RTN_BLACKHOLE:
    case RTN_UNREACHABLE:
    case RTN_PROHIBIT:
    case RTN_THROW: return {};
    default: return Fail(EINVAL, "routes of type " + std::to_string(route.type) + " are not edited here");
    }
}

namespace {

// Shared by the four route commands: CheckRoute first, then `edit`, whose nonzero return is taken
// as the errno and paired with `what`.
PrivilegedResult EditRoute(int (*edit)(const KernelRoute&), const KernelRoute& route, const char* what) {
    if (PrivilegedResult check = CheckRoute(route); !check.Ok()) return check;
    if (int error = edit(route)) return Fail(error, what);
    return {};
}

// IPv4 entries are passed to `edit` as they are; a nonzero return becomes the error, with `what`
// as the message.
PrivilegedResult EditNeighbour(int (*edit)(const Ipv4Neighbour&), const Ipv4Neighbour& entry, const char* what) {
    if (int error = edit(entry)) return Fail(error, what);
    return {};
}

// The same check-then-run pattern for resolver commands, with CheckResolverRequest as the check.
PrivilegedResult RunResolverCommand(int (*command)(const ResolverCacheRequest&), const ResolverCacheRequest& request,
                                    const char* what) {
    if (PrivilegedResult check = CheckResolverRequest(request); !check.Ok()) return check;
    if (int error = command(request)) return Fail(error, what);
    return {};
}

}  // namespace

// The route commands differ only in the kernel function and the failure message.
PrivilegedResult AddRoute(const KernelRoute& route) { return EditRoute(AddKernelRoute, route, "route add failed"); }
PrivilegedResult AppendRoute(const KernelRoute& route) {
    return EditRoute(AppendKernelRoute, route, "route append failed");
}
PrivilegedResult ReplaceRoute(const KernelRoute& route) {
    return EditRoute(ReplaceKernelRoute, route, "route replace failed");
}
PrivilegedResult DeleteRoute(const KernelRoute& route) {
    return EditRoute(DeleteKernelRoute, route, "route delete failed");
}

PrivilegedResult SetNeighbour(const Ipv4Neighbour& entry) {
    return EditNeighbour(SetIpv4Neighbour, entry, "neighbour set failed");
}
PrivilegedResult DeleteNeighbour(const Ipv4Neighbour& entry) {
    return EditNeighbour(DeleteIpv4Neighbour, entry, "neighbour delete failed");
}

// Family and unicast address are checked first, then the link index, which must be nonzero and fit
// a signed 32-bit int. Hardware length and type are checked only when `set` is true, since a
// delete needs just the address and link.
PrivilegedResult CheckIpv6Neighbour(const Neighbour& entry, bool set) {
    if (!entry.IsIpv6() || !IsUnicastIpv6Neighbour(entry.address))
        return Fail(EINVAL, "an IPv6 neighbour has a unicast IPv6 address");
    if (entry.interfaceIndex == 0 || entry.interfaceIndex > uint32_t(INT32_MAX))
        return Fail(EINVAL, "no interface has that index");
    if (set && entry.hardwareLength != 6) return Fail(EINVAL, "a neighbour's hardware address is six bytes");
    if (set && entry.type != kNeighbourTypeStatic && entry.type != kNeighbourTypeDynamic)
        return Fail(EINVAL, "a neighbour entry is static or dynamic");
    return {};
}

PrivilegedResult SetIpv6Neighbour(const Neighbour& entry) {
    if (PrivilegedResult check = CheckIpv6Neighbour(entry, true); !check.Ok()) return check;
    // Qualified with platform:: because the unqualified name inside platform::direct would find
    // this function and call itself.
    if (int error = platform::SetIpv6Neighbour(entry)) return Fail(error, "neighbour set failed");
    return {};
}

PrivilegedResult DeleteIpv6Neighbour(const Neighbour& entry) {
    if (PrivilegedResult check = CheckIpv6Neighbour(entry, false); !check.Ok()) return check;
    if (int error = platform::DeleteIpv6Neighbour(entry)) return Fail(error, "neighbour delete failed");
    return {};
}

// The request is checked before any solicitation is sent; a timeout gets its own message, and any
// other errno gets the generic one.
PrivilegedResult DetectIpv6HardwareAddress(uint32_t interfaceIndex, const CIpAddress& target, uint32_t timeoutMs,
                                           std::array<uint8_t, 6>& mac) {
    std::string why;
    if (const int error = CheckNeighbourSolicitation(interfaceIndex, target, timeoutMs, why)) return Fail(error, why);
    if (const int error = ResolveIpv6HardwareAddress(interfaceIndex, target, mac, timeoutMs))
        return Fail(error, error == ETIMEDOUT ? "no advertisement for the address" : "the neighbour solicitation failed");
    return {};
}

// An empty path is accepted at once, as no configuration file is named. Otherwise length, a
// leading '/' and the absence of NUL bytes are checked before any file is opened. A NUL inside the
// path would make the C string the system sees shorter than the one checked here.
PrivilegedResult CheckResolverRequest(const ResolverCacheRequest& request) {
    const std::string& path = request.unboundConfig;
    if (path.empty()) return {};
    if (path.size() > kMaxResolverConfigPath) return Fail(ENAMETOOLONG, "the resolver configuration path is too long");
    if (path.front() != '/' || path.find('\0') != std::string::npos)
        return Fail(EINVAL, "the resolver configuration path is not absolute");
    // Checked here to refuse early; the check that counts is made again on
    // the file opened for the tool, which reads that very file.
    UniqueFd file;
    // EPERM gets the message about ownership and mode; any other errno is reported as a file that
    // cannot be read.
    if (const int error = OpenResolverConfiguration(path, file))
        return Fail(error, error == EPERM ? "the resolver configuration is not a root-owned file everybody may read "
                                            "and only root may change"
                                          : "the resolver configuration cannot be read");
    return {};
}

PrivilegedResult FlushResolver(const ResolverCacheRequest& request) {
    return RunResolverCommand(FlushResolverCache, request, "resolver flush failed");
}
PrivilegedResult ReloadResolver(const ResolverCacheRequest& request) {
    return RunResolverCommand(ReloadResolverConfiguration, request, "resolver reload failed");
}

// The IPv4 counterpart of DetectIpv6HardwareAddress: CheckArpRequest runs before any request is
// sent, and ETIMEDOUT is reported as no reply.
PrivilegedResult DetectHardwareAddress(uint32_t interfaceIndex, uint32_t address, uint32_t timeoutMs,
                                       std::array<uint8_t, 6>& mac) {
    std::string why;
    if (const int error = CheckArpRequest(interfaceIndex, address, timeoutMs, why)) return Fail(error, why);
    if (const int error = ResolveHardwareAddress(interfaceIndex, address, mac, timeoutMs))
        return Fail(error, error == ETIMEDOUT ? "no reply from the address" : "the ARP request failed");
    return {};
}

PrivilegedResult SetLinkState(uint32_t interfaceIndex, bool up) {
    // Only index 0 is refused here; any other index is passed on, and the message names the
    // direction asked for.
    if (interfaceIndex == 0) return Fail(EINVAL, "no link has index 0");
    if (int error = SetLinkAdminState(interfaceIndex, up)) return Fail(error, up ? "link up failed" : "link down failed");
    return {};
}

PrivilegedResult CheckLinkAddress(uint32_t interfaceIndex, const std::vector<uint8_t>& address) {
    if (interfaceIndex == 0) return Fail(EINVAL, "no link has index 0");
    if (!IsAssignableHardwareAddress(address))
        return Fail(EINVAL, "a link address is six bytes, unicast and not all zero");
    return {};
}

PrivilegedResult SetLinkAddress(uint32_t interfaceIndex, const std::vector<uint8_t>& address) {
    // The check runs first, so nothing is written for index 0 or for an address
    // IsAssignableHardwareAddress refuses.
    if (PrivilegedResult check = CheckLinkAddress(interfaceIndex, address); !check.Ok()) return check;
    if (int error = SetLinkHardwareAddress(interfaceIndex, address)) return Fail(error, "link address change failed");
    return {};
}

}  // namespace platform::direct
