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
    kernel.gateway = built.nextHop;
    CQuillIpMap::Row own;
    if (built.nextHop != 0 && addresses.FindByAddress(built.nextHop, own)) {
        built.interfaceIndex = own.interfaceIndex;
        kernel.gateway = 0;
    } else if (use == RouteUse::Set && built.nextHop == 0) {
        if (int error = bestInterface(built.destination, built.interfaceIndex)) {
            lookupError = error;
            return RouteFormError::None;
        }
    } else if (use == RouteUse::Set) {
        bool onLink = false;
        for (const auto& [address, entry] : addresses.Rows()) {
            if (entry.mask != 0 && (entry.address & entry.mask) == (built.nextHop & entry.mask)) {
                built.interfaceIndex = entry.interfaceIndex;
                onLink = true;
                break;
            }
        }
        if (!onLink) return RouteFormError::GatewayNotOnLink;
    }
    kernel.interfaceIndex = built.interfaceIndex;
    kernel.scope = kernel.gateway ? RT_SCOPE_UNIVERSE : RT_SCOPE_LINK;
    built.type = kernel.gateway ? kRouteTypeIndirect : kRouteTypeDirect;
    row = built;
    return RouteFormError::None;
}
