#pragma once
// The route form's fields turned into a route of either family, with the
// checks that keep a wrong route from ever reaching the kernel.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/QuillIpMap.h"
#include "netcfg/QuillRoute.h"

struct CRouteFields {
    std::string destination;
    std::string mask;
    std::string gateway;
    uint32_t metric = 1;
    bool persistent = false;
    // The Interface field: read for IPv6 routes only ("eth0", or "eth0 (...)"
    // as a filled form shows it), which need it on the link or through a
    // link-local gateway.
    std::string interfaceName = {};
};

enum class RouteFormError {
    None,
    BadAddress,           // a field is not a dotted-decimal IPv4 address
    MaskNotContiguous,    // the mask's one bits are not contiguous
    HostBitsOutsideMask,  // the destination has bits set outside the mask
    GatewayNotOnLink,     // the gateway is on no interface's network (the row is built all the same)
    PrefixOutOfRange,     // an IPv6 prefix length is no number from 0 to 128
    FamiliesDiffer,       // an IPv6 destination with an IPv4 gateway, or the other way round
    LinkLocalNeedsInterface,  // an fe80::/10 gateway without the link it lies on
    NoSuchInterface,      // the Interface field names no link (or none where one is needed)
};

// What to check: a route to add or change needs a gateway it can reach; a
// route to delete only needs to be a route.
enum class RouteUse { Set, Delete };

// The kernel's choice of interface for a destination (0 or an errno).
using BestInterfaceLookup = std::function<int(uint32_t destination, uint32_t& interfaceIndex)>;

// Builds `row` from the fields; an IPv6 destination makes an IPv6 route
// (the mask field then holds the prefix length, the gateway "" or "::" puts
// it on the named link). A gateway that is an address of this machine
// makes a direct route on that address's interface (the list shows direct
// routes so); 0.0.0.0 a direct route on the interface the kernel would use
// for the destination; any other gateway must lie in the network of one of
// the interfaces, whose index the route then takes. For a delete only the
// addresses and the mask are checked, and the kernel matches any interface.
// `lookupError` receives the errno of a failed interface look-up (the result
// is then None and the row has no interface: usable only where the old
// route's next hops are kept).
RouteFormError BuildRouteRow(const CRouteFields& fields, RouteUse use, const CQuillIpMap& addresses,
                             const BestInterfaceLookup& bestInterface, CRouteRow& row, int& lookupError);

// The route that replaces `old` when the form (built by BuildRouteRow) is
// applied to it: the form's destination, mask, metric and persistence; the
// old route's table, TOS and metrics; and, while the form's next hop is the
// old one, the old route's kind, protocol and every next hop (a multipath or
// onlink route stays one), else the form's single next hop of a user's route.
CRouteRow ChangedRoute(const CRouteRow& old, const CRouteRow& form);
// True while the form's next hop is the old route's (the gateway of an IPv6
// route, and its link where the form names one).
bool KeepsNextHop(const CRouteRow& old, const CRouteRow& form);

// The one listed route with the form's destination, mask, next hop and
// metric; null when none or several are.
const CRouteRow* FindListedRoute(const CRouteRow& form, const std::vector<CRouteRow>& rows);
