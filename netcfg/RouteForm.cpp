#include "netcfg/RouteForm.h"

#include "netcfg/RouteText.h"

RouteFormError BuildRouteRow(const CRouteFields& fields, RouteUse use, const CQuillIpMap& addresses,
                             const BestInterfaceLookup& bestInterface, CRouteRow& row, int& lookupError) {
    lookupError = 0;
    CRouteRow built;
    if (!ParseIpv4(fields.destination, built.destination) || !ParseIpv4(fields.mask, built.mask) ||
        !ParseIpv4(fields.gateway, built.nextHop))
        return RouteFormError::BadAddress;
    if (!IsContiguousMask(built.mask)) return RouteFormError::MaskNotContiguous;
    if ((built.destination & ~built.mask) != 0) return RouteFormError::HostBitsOutsideMask;
    built.metric1 = fields.metric;
    built.persistent = fields.persistent;

    platform::Ipv4Route& kernel = built.kernel;
    kernel.destination = built.destination;
    kernel.prefixLength = MaskToPrefix(built.mask);
    kernel.metric = built.metric1;
    uint32_t gateway = built.nextHop;
    CQuillIpMap::Row own;
    if (built.nextHop != 0 && addresses.FindByAddress(built.nextHop, own)) {
        built.interfaceIndex = own.interfaceIndex;
        gateway = 0;
    } else if (use == RouteUse::Set && built.nextHop == 0) {
        // Without the kernel's answer the row is still built (the change of
        // a route that keeps its next hops needs no interface).
        if (int error = bestInterface(built.destination, built.interfaceIndex)) {
            lookupError = error;
            built.interfaceIndex = 0;
        }
    } else if (use == RouteUse::Set) {
        // The link whose network holds the gateway most narrowly, as the
        // kernel's own look-up of the gateway would choose it.
        int longest = -1;
        for (const auto& [address, entry] : addresses.Rows()) {
            const int prefix = MaskToPrefix(entry.mask);
            if (entry.mask != 0 && (entry.address & entry.mask) == (built.nextHop & entry.mask) && prefix > longest) {
                built.interfaceIndex = entry.interfaceIndex;
                longest = prefix;
            }
        }
        if (longest < 0) {
            // Built all the same: a change that keeps the old next hop (one
            // forced onlink) needs the rest of the row.
            built.interfaceIndex = 0;
            platform::RouteNextHop hop;
            hop.gateway = platform::RouteAddress::Ipv4(gateway);
            kernel.nextHops = {hop};
            built.type = kRouteTypeIndirect;
            row = built;
            return RouteFormError::GatewayNotOnLink;
        }
    }
    platform::RouteNextHop hop;
    if (gateway) hop.gateway = platform::RouteAddress::Ipv4(gateway);
    hop.interfaceIndex = built.interfaceIndex;
    kernel.nextHops = {hop};
    kernel.scope = gateway ? RT_SCOPE_UNIVERSE : RT_SCOPE_LINK;
    built.type = gateway ? kRouteTypeIndirect : kRouteTypeDirect;
    row = built;
    return RouteFormError::None;
}

CRouteRow ChangedRoute(const CRouteRow& old, const CRouteRow& form) {
    CRouteRow changed = form;
    platform::Ipv4Route& kernel = changed.kernel;
    const platform::Ipv4Route& before = old.kernel;
    // What the form does not show stays as it was: table, TOS, the route's
    // metrics and, while the next hop field still names the old next hop,
    // the kind, every next hop with its flags and who made the route (a
    // route of the kernel's own stays one, and goes with its address).
    kernel.table = before.table;
    kernel.tos = before.tos;
    kernel.metrics = before.metrics;
    kernel.protocol = RTPROT_BOOT;
    if (form.nextHop == old.nextHop) {
        kernel.protocol = before.protocol;
        kernel.type = before.type;
        kernel.scope = before.scope;
        kernel.nextHops = before.nextHops;
        kernel.nextHopObject = before.nextHopObject;
        kernel.preferredSource = before.preferredSource;
        changed.type = old.type;
        changed.interfaceIndex = old.interfaceIndex;
    }
    return changed;
}

const CRouteRow* FindListedRoute(const CRouteRow& form, const std::vector<CRouteRow>& rows) {
    const CRouteRow* found = nullptr;
    for (const CRouteRow& row : rows) {
        if (row.destination != form.destination || row.mask != form.mask || row.nextHop != form.nextHop ||
            row.metric1 != form.metric1)
            continue;
        if (found) return nullptr;  // two routes fit: the form does not say which
        found = &row;
    }
    return found;
}
