#pragma once
// The kernel's IPv4 routing table (the main table) through rtnetlink.
//
// The plain functions below are the operations that need CAP_NET_ADMIN; each
// takes a complete route and returns 0 or the errno the kernel answered, so a
// privileged helper can run them for an unprivileged window. IRouteTable is
// what the route engine uses (tests give it a fake); IRouteChangeMonitor
// waits for the kernel's route notifications instead of polling.
#include <linux/rtnetlink.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

// One route. Addresses in network order.
struct Ipv4Route {
    uint32_t destination = 0;
    uint8_t prefixLength = 0;
    uint32_t gateway = 0;          // 0: the destination is on the link (direct route)
    uint32_t interfaceIndex = 0;   // 0: the kernel finds it from the gateway
    uint32_t metric = 0;           // the kernel's route priority
    uint32_t preferredSource = 0;  // 0: none
    uint8_t protocol = RTPROT_BOOT;
    uint8_t type = RTN_UNICAST;
    uint8_t scope = RT_SCOPE_UNIVERSE;
};

// Creates the route; EEXIST when the same route is there.
int AddIpv4Route(const Ipv4Route& route);
// Creates the route or replaces the one with the same destination, prefix and metric.
int ReplaceIpv4Route(const Ipv4Route& route);
// Deletes the first route of that destination and prefix that also matches
// the gateway, interface and metric where these are not 0; ESRCH when none does.
int DeleteIpv4Route(const Ipv4Route& route);

// The route of one message of an RTM_GETROUTE dump; false for a message that
// is no IPv4 route of the main table (another type, family or table, a cached
// route, or too short).
bool RouteFromMessage(const nlmsghdr& message, Ipv4Route& route);

class IRouteTable {
public:
    virtual ~IRouteTable() = default;
    // Every route of the main table, in the kernel's order; 0 or the errno.
    virtual int Read(std::vector<Ipv4Route>& routes) = 0;
    virtual int Add(const Ipv4Route& route) = 0;
    virtual int Replace(const Ipv4Route& route) = 0;
    virtual int Delete(const Ipv4Route& route) = 0;
    // The interface the kernel would send a packet for `destination` on.
    virtual int BestInterface(uint32_t destination, uint32_t& interfaceIndex) = 0;
};

std::unique_ptr<IRouteTable> CreateRouteTable();

class IRouteChangeMonitor {
public:
    virtual ~IRouteChangeMonitor() = default;
    // Joins the kernel's IPv4 route notification group; 0 or the errno.
    virtual int Open() = 0;
    // Blocks until the IPv4 routing table changed (0), Cancel was called
    // (ECANCELED, from then on at once) or the socket failed (its errno).
    virtual int WaitForChange() = 0;
    // Ends a wait from any thread; never blocks.
    virtual void Cancel() = 0;
};

std::unique_ptr<IRouteChangeMonitor> CreateRouteChangeMonitor();

}  // namespace platform
