#pragma once
// Commands that need rights the window does not have. The window never runs
// as root: each command runs in this process when the process holds the
// capability it needs (root, or file capabilities on the executable), and
// otherwise through larkspur-helper, a small program started once per class
// of command through pkexec and kept over a pipe while the program runs.
//
// A class is what one polkit action authorises; the helper started for a
// class refuses every command of another class. Commands never start a
// helper themselves (a monitor rule must not pop up an authentication
// dialog): the window's EnsureAdminRights starts it on the user's command,
// and afterwards rules reach the same helper.
//
// No command hands out a descriptor: where a socket with rights is needed
// (ping and trace probes, the ARP request of Detect MAC) the helper does the
// packet work itself and returns the result only.
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/SocketTable.h"
#include "platform/IpAddress.h"
#include "platform/icmp/IcmpProbe.h"

namespace platform {

class CCancelEvent;
struct KernelRoute;
struct Ipv4Neighbour;
struct Neighbour;
struct ResolverCacheRequest;

enum class PrivilegedClass : uint8_t {
    kCloseConnections,
    kEndProcesses,
    kEditNeighbours,
    kEditRoutes,
    kChangeLinks,
    kFlushResolver,
    kRawIcmp,
};
inline constexpr int kPrivilegedClassCount = 7;

// Operation codes on the helper's pipe. Numbers are part of the protocol:
// never reuse one. Retired, never to be given again: 3 (handed out a raw
// ICMP socket) and 12 (handed out a bound ARP packet socket); a helper
// answers them as unknown operations.
enum class PrivilegedOp : uint16_t {
    kCloseConnection = 1,
    kEndProcess = 2,
    kCloseConnectionInNamespace = 4,
    kSendProbe = 5,
    kNeighbourSet = 10,
    kNeighbourDelete = 11,
    kDetectHardwareAddress = 13,
    kIpv6NeighbourSet = 14,
    kIpv6NeighbourDelete = 15,
    kDetectIpv6HardwareAddress = 16,
    // 20-22 carried a route of one IPv4 next hop; retired for the bodies
    // of 23-26, which carry every next hop, the table and the kind. 23-26
    // carried IPv4 routes only; retired for the bodies of 50-53, which
    // carry the family and addresses of either.
    kRouteAdd = 50,
    kRouteAppend = 51,
    kRouteReplace = 52,
    kRouteDelete = 53,
    kLinkSetState = 30,
    kLinkSetAddress = 31,
    kResolverFlush = 40,
    kResolverReload = 41,
};

struct PrivilegedClassInfo {
    PrivilegedClass value;
    const char* name;          // argv[1] of the helper, matched by the polkit action
    const char* polkitAction;  // the action in org.larkspur.helper.policy
};

// Every class with its helper argument and polkit action.
const PrivilegedClassInfo& InfoOf(PrivilegedClass value);
// The class named by a helper argument; false for an unknown name.
bool ClassByName(const std::string& name, PrivilegedClass& value);
// The class an operation belongs to; false for an unknown code.
bool ClassOfOp(uint16_t op, PrivilegedClass& value);

// An errno (0 for success) and a message saying what was refused or failed.
struct PrivilegedResult {
    int error = 0;
    std::string message;
    bool Ok() const { return error == 0; }
};

class IPrivilegedOps {
public:
    virtual ~IPrivilegedOps() = default;

    // True when a command of the class can run now: the process holds the
    // right, or the class's helper is running. For kEndProcesses, `pid` names
    // the process: one the user owns needs no rights.
    virtual bool IsAvailable(PrivilegedClass value, pid_t pid = 0) = 0;
    // Starts the class's helper: `pkexec <helperPath> <class name>`. Blocks
    // while the user answers the authentication dialog. Error EACCES when
    // the user refused or dismissed it, another errno when the helper could
    // not start; the message says which.
    virtual PrivilegedResult StartHelper(PrivilegedClass value, const std::string& helperPath) = 0;

    // Aborts the TCP connection with the row's endpoints (both peers see a
    // reset) in the network namespace the row names (`netns`). A tuple that
    // names a listener is refused.
    virtual PrivilegedResult CloseConnection(const SocketRow& row) = 0;
    // SIGKILL. Pids below 2, the helper itself and the init of any pid
    // namespace are refused.
    virtual PrivilegedResult EndProcess(pid_t pid) = 0;
    // Sends one ping or trace probe and waits for its outcome (IcmpProbe.h);
    // a request CheckProbeRequest refuses is answered EINVAL, unsent. The
    // helper sends at most kMaxHelperProbesPerSecond probes. A set `cancel`
    // ends the wait with ECANCELED (outcome kCancelled).
    virtual PrivilegedResult SendProbe(const ProbeRequest& request, ProbeOutcome& outcome,
                                       const CCancelEvent* cancel = nullptr) = 0;

    // The main routing table of either family (RouteTable.h says what each does).
    virtual PrivilegedResult AddRoute(const KernelRoute& route) = 0;
    virtual PrivilegedResult AppendRoute(const KernelRoute& route) = 0;
    virtual PrivilegedResult ReplaceRoute(const KernelRoute& route) = 0;
    virtual PrivilegedResult DeleteRoute(const KernelRoute& route) = 0;
    // The IPv4 neighbour table (NeighbourTable.h).
    virtual PrivilegedResult SetNeighbour(const Ipv4Neighbour& entry) = 0;
    virtual PrivilegedResult DeleteNeighbour(const Ipv4Neighbour& entry) = 0;
    // The IPv6 neighbour table: an entry of another family, without a link,
    // of an address no neighbour can have or (set) without six hardware
    // bytes is refused, EINVAL.
    virtual PrivilegedResult SetIpv6Neighbour(const Neighbour& entry) = 0;
    virtual PrivilegedResult DeleteIpv6Neighbour(const Neighbour& entry) = 0;
    // The caching resolver's cache and configuration (ResolverCache.h).
    virtual PrivilegedResult FlushResolver(const ResolverCacheRequest& request) = 0;
    virtual PrivilegedResult ReloadResolver(const ResolverCacheRequest& request) = 0;
    // Detect MAC: one ARP request for `address` (network order) on the
    // interface, answered by the replying host's hardware address
    // (ResolveHardwareAddress in ArpRequest.h says which errors there are).
    virtual PrivilegedResult DetectHardwareAddress(uint32_t interfaceIndex, uint32_t address, uint32_t timeoutMs,
                                                   std::array<uint8_t, 6>& mac) = 0;
    // Detect MAC for IPv6: one neighbour solicitation for `target` on the
    // interface, answered by the advertised hardware address
    // (NeighbourSolicitation.h says which errors there are).
    virtual PrivilegedResult DetectIpv6HardwareAddress(uint32_t interfaceIndex, const CIpAddress& target,
                                                       uint32_t timeoutMs, std::array<uint8_t, 6>& mac) = 0;
    // Brings a link (by index) up or down.
    virtual PrivilegedResult SetLinkState(uint32_t interfaceIndex, bool up) = 0;
    // Gives a link (by index) a new hardware address: six bytes, unicast, not
    // all zero; a link whose driver needs it is taken down and up around it.
    virtual PrivilegedResult SetLinkAddress(uint32_t interfaceIndex, const std::vector<uint8_t>& address) = 0;
};

// What one helper sends at most, probes and ARP requests together.
inline constexpr int kMaxHelperProbesPerSecond = 1000;

// The program's instance (created on first use).
IPrivilegedOps& GetPrivilegedOps();
// Replaces the program's instance (tests); null brings the real one back.
// Returns the one that was in use.
IPrivilegedOps* SetPrivilegedOps(IPrivilegedOps* ops);

}  // namespace platform
