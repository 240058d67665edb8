#pragma once
// The kernel's routing tables of both families through rtnetlink.
//
// A route is kept as the kernel reports it: every next hop of a multipath
// route, a next hop of the other family (`via inet6`), the next-hop flags
// (onlink), the table, TOS, protocol, scope and the route metrics, so that a
// route taken out can be put back exactly as it was.
//
// The plain functions below are the operations that need CAP_NET_ADMIN; each
// takes a complete route and returns 0 or the errno the kernel answered, so a
// privileged helper can run them for an unprivileged window. IRouteTable is
// what the route engine uses (tests give it a fake); IRouteChangeMonitor
// waits for the kernel's route notifications instead of polling.
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct nlmsghdr;

namespace platform {

// An address of either family: a next hop, an IPv6 route's destination.
// The kernel's reserved routing tables, by number.
inline constexpr uint32_t kTableDefault = RT_TABLE_DEFAULT;
inline constexpr uint32_t kTableMain = RT_TABLE_MAIN;
inline constexpr uint32_t kTableLocal = RT_TABLE_LOCAL;
// In a read: every table.
inline constexpr uint32_t kTableAny = RT_TABLE_UNSPEC;

struct RouteAddress {
    uint8_t family = AF_UNSPEC;        // AF_INET, AF_INET6; AF_UNSPEC: no address
    std::array<uint8_t, 16> bytes{};   // network order; IPv4 in the first four

    static RouteAddress Ipv4(uint32_t networkOrder);
    static RouteAddress Ipv6(const uint8_t bytes[16]);
    bool IsSet() const { return family != AF_UNSPEC; }
    bool IsIpv4() const { return family == AF_INET; }
    // fe80::/10: reachable on one link only, which a route must then name.
    bool IsIpv6LinkLocal() const { return family == AF_INET6 && bytes[0] == 0xfe && (bytes[1] & 0xc0) == 0x80; }
    // The IPv4 address in network order; 0 for an address of another family.
    uint32_t Ipv4Value() const;
    // Dotted decimal or IPv6 text; empty when unset.
    std::string Text() const;
    bool operator==(const RouteAddress& other) const;
};

// One next hop of a route.
struct RouteNextHop {
    RouteAddress gateway;          // unset: the destination is on the link
    uint32_t interfaceIndex = 0;   // 0: the kernel finds it from the gateway
    uint8_t flags = 0;             // RTNH_F_*: onlink as set; dead, linkdown as the kernel reports them
    uint8_t weight = 1;            // a multipath route's share (the kernel keeps weight - 1)
    uint32_t realm = 0;            // RTA_FLOW

    bool operator==(const RouteNextHop& other) const;
};

// One route of either family. Addresses in network order: an IPv4 route's
// destination and preferred source in the 32-bit fields, an IPv6 route's in
// the 16-byte ones (Destination and PreferredSource give either).
struct KernelRoute {
    uint8_t family = AF_INET;      // AF_INET or AF_INET6
    uint32_t table = RT_TABLE_MAIN;
    uint32_t destination = 0;
    std::array<uint8_t, 16> destination6{};
    uint8_t prefixLength = 0;      // at most 32 (IPv4) or 128 (IPv6)
    uint8_t tos = 0;
    uint32_t metric = 0;           // the kernel's route priority
    uint32_t preferredSource = 0;  // 0: none
    std::array<uint8_t, 16> preferredSource6{};  // all zero: none
    uint8_t protocol = RTPROT_BOOT;
    uint8_t type = RTN_UNICAST;    // the route's kind: unicast, blackhole, unreachable ...
    uint8_t scope = RT_SCOPE_UNIVERSE;
    // One for a plain unicast route, two or more for a multipath route, none
    // for the kinds that send nothing (blackhole, unreachable, prohibit, throw).
    std::vector<RouteNextHop> nextHops;
    uint32_t nextHopObject = 0;    // RTA_NH_ID: the route uses a next-hop object
    // RTA_METRICS as the kernel reported it (mtu, window, congestion control ...).
    std::vector<uint8_t> metrics;
    // The kernel holds something of the route this record does not keep (a
    // lightweight tunnel, more metrics or next hops than the limits below):
    // it cannot be put back exactly, so nothing may take it out to put it back.
    bool incomplete = false;

    // The IPv4 gateway of the first next hop; 0 when it has none (or one of IPv6).
    uint32_t FirstGateway() const;
    uint32_t FirstInterface() const;
    bool IsMultipath() const { return nextHops.size() > 1; }
    RouteAddress Destination() const;
    // Unset when the route names none.
    RouteAddress PreferredSource() const;
    uint8_t MaxPrefixLength() const { return family == AF_INET6 ? 128 : 32; }
};

// The same route: family, table, destination, prefix, TOS, metric, kind and next
// hops (gateway, interface, onlink, weight). Protocol, scope and the state
// flags the kernel sets do not tell routes apart.
bool SameRoute(const KernelRoute& a, const KernelRoute& b);
// The key under which the kernel keeps routes apart when adding or
// replacing: family, table, destination, prefix, TOS and metric.
bool SameRouteKey(const KernelRoute& a, const KernelRoute& b);

// The largest number of next hops a route may have here (and on the helper's pipe).
inline constexpr size_t kMaxNextHops = 32;
// The largest RTA_METRICS payload kept.
inline constexpr size_t kMaxRouteMetricsBytes = 128;

// Creates the route; EEXIST when a route with the same key is there.
int AddKernelRoute(const KernelRoute& route);
// Creates the route beside routes of the same key (as `ip route append`).
int AppendKernelRoute(const KernelRoute& route);
// Creates the route or replaces the first one with the same key.
int ReplaceKernelRoute(const KernelRoute& route);
// Deletes the route of that table, destination, prefix, TOS and kind whose
// next hops, metric, scope, protocol and preferred source are the route's:
// exactly the route that was read, never one of another kind. ESRCH when none is.
int DeleteKernelRoute(const KernelRoute& route);

// The route of one message of an RTM_GETROUTE dump, of any table; false for a
// message that is no IPv4 or IPv6 route (another type or family, a cached
// route, a prefix longer than the family's, or too short).
bool RouteFromMessage(const nlmsghdr& message, KernelRoute& route);
// The next hops of a route message of either family: its RTA_GATEWAY or
// RTA_VIA with RTA_OIF, or every hop of RTA_MULTIPATH. Empty for a message
// that is no route.
std::vector<RouteNextHop> NextHopsFromMessage(const nlmsghdr& message);

class IRouteTable {
public:
    virtual ~IRouteTable() = default;
    // Every route of both families in every table, in the kernel's order
    // (IPv4 first); 0 or the errno.
    virtual int Read(std::vector<KernelRoute>& routes) = 0;
    // The routes of one family (AF_UNSPEC: both) in every table; the kernel
    // leaves the other family out, so a view of one family reads only its own.
    virtual int ReadFamily(uint8_t family, std::vector<KernelRoute>& routes) {
        if (int error = Read(routes)) return error;
        if (family != AF_UNSPEC)
            std::erase_if(routes, [family](const KernelRoute& route) { return route.family != family; });
        return 0;
    }
    virtual int Add(const KernelRoute& route) = 0;
    virtual int Append(const KernelRoute& route) = 0;
    virtual int Replace(const KernelRoute& route) = 0;
    virtual int Delete(const KernelRoute& route) = 0;
    // The interface the kernel would send a packet for `destination` on.
    virtual int BestInterface(uint32_t destination, uint32_t& interfaceIndex) = 0;
};

std::unique_ptr<IRouteTable> CreateRouteTable();

class IRouteChangeMonitor {
public:
    virtual ~IRouteChangeMonitor() = default;
    // Joins the kernel's IPv4 and IPv6 route notification groups; 0 or the errno.
    virtual int Open() = 0;
    // Blocks until a routing table changed (0), Cancel was called
    // (ECANCELED, from then on at once) or the socket failed (its errno).
    virtual int WaitForChange() = 0;
    // Ends a wait from any thread; never blocks.
    virtual void Cancel() = 0;
};

std::unique_ptr<IRouteChangeMonitor> CreateRouteChangeMonitor();

}  // namespace platform
