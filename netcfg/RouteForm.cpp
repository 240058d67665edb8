#include "netcfg/RouteForm.h"

#include <arpa/inet.h>

#include <charconv>

#include "netcfg/RouteText.h"

namespace {

bool ParseIpv6(const std::string& text, std::array<uint8_t, 16>& bytes) {
    return inet_pton(AF_INET6, text.c_str(), bytes.data()) == 1;
}

RouteFormError BuildIpv6RouteRow(const CRouteFields& fields, RouteUse use, const CQuillIpMap& addresses,
                                 CRouteRow& row) {
    CRouteRow built;
    built.family = AF_INET6;
    platform::KernelRoute& kernel = built.kernel;
    kernel.family = AF_INET6;
    if (!ParseIpv6(fields.destination, kernel.destination6)) return RouteFormError::BadAddress;
    std::string_view prefix = fields.mask;
    if (!prefix.empty() && prefix.front() == '/') prefix.remove_prefix(1);
    unsigned length = 0;
    const auto [end, error] = std::from_chars(prefix.data(), prefix.data() + prefix.size(), length);
    if (prefix.empty() || error != std::errc() || end != prefix.data() + prefix.size() || length > 128)
        return RouteFormError::PrefixOutOfRange;
    kernel.prefixLength = static_cast<uint8_t>(length);
    for (unsigned bit = length; bit < 128; ++bit)
        if (kernel.destination6[bit / 8] & (0x80 >> (bit % 8))) return RouteFormError::HostBitsOutsideMask;
    std::array<uint8_t, 16> gateway{};
    const bool onLink = fields.gateway.empty() || fields.gateway == "::";
    if (!onLink && !ParseIpv6(fields.gateway, gateway)) {
        uint32_t ipv4 = 0;
        return ParseIpv4(fields.gateway, ipv4) ? RouteFormError::FamiliesDiffer : RouteFormError::BadAddress;
    }
    // The link's name: the field's first word ("eth0 (10.0.0.1)" as filled).
    const std::string name = fields.interfaceName.substr(0, fields.interfaceName.find(' '));
    uint32_t link = 0;
    if (!name.empty() && (link = addresses.LinkIndex(name)) == 0) return RouteFormError::NoSuchInterface;
    if (use == RouteUse::Set) {
        if (onLink && link == 0) return RouteFormError::NoSuchInterface;
        if (!onLink && platform::RouteAddress::Ipv6(gateway.data()).IsIpv6LinkLocal() && link == 0)
            return RouteFormError::LinkLocalNeedsInterface;
    }
    // The kernel gives an IPv6 route of metric 0 its user default, 1024:
    // the row names the route as it will be listed.
    built.metric1 = fields.metric ? fields.metric : 1024;
    built.persistent = fields.persistent;
    kernel.metric = built.metric1;
    platform::RouteNextHop hop;
    if (!onLink) hop.gateway = platform::RouteAddress::Ipv6(gateway.data());
    hop.interfaceIndex = link;
    kernel.nextHops = {hop};
    built.interfaceIndex = link;
    built.type = onLink ? kRouteTypeDirect : kRouteTypeIndirect;
    CRouteHop shown;
    shown.nextHop = hop.gateway.Text();
    shown.interfaceIndex = link;
    shown.interfaceName = name;
    built.hops = {shown};
    row = built;
    return RouteFormError::None;
}

}  // namespace

RouteFormError BuildRouteRow(const CRouteFields& fields, RouteUse use, const CQuillIpMap& addresses,
                             const BestInterfaceLookup& bestInterface, CRouteRow& row, int& lookupError) {
    lookupError = 0;
    if (fields.destination.find(':') != std::string::npos) return BuildIpv6RouteRow(fields, use, addresses, row);
    CRouteRow built;
    if (fields.gateway.find(':') != std::string::npos) return RouteFormError::FamiliesDiffer;
    if (!ParseIpv4(fields.destination, built.destination) || !ParseIpv4(fields.mask, built.mask) ||
        !ParseIpv4(fields.gateway, built.nextHop))
        return RouteFormError::BadAddress;
    if (!IsContiguousMask(built.mask)) return RouteFormError::MaskNotContiguous;
    if ((built.destination & ~built.mask) != 0) return RouteFormError::HostBitsOutsideMask;
    built.metric1 = fields.metric;
    built.persistent = fields.persistent;

    platform::KernelRoute& kernel = built.kernel;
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
    platform::KernelRoute& kernel = changed.kernel;
    const platform::KernelRoute& before = old.kernel;
    // What the form does not show stays as it was: table, TOS, the route's
    // metrics and, while the next hop field still names the old next hop,
    // the kind, every next hop with its flags and who made the route (a
    // route of the kernel's own stays one, and goes with its address).
    kernel.table = before.table;
    kernel.tos = before.tos;
    kernel.metrics = before.metrics;
    kernel.protocol = RTPROT_BOOT;
    if (KeepsNextHop(old, form)) {
        kernel.protocol = before.protocol;
        kernel.type = before.type;
        kernel.scope = before.scope;
        kernel.nextHops = before.nextHops;
        kernel.nextHopObject = before.nextHopObject;
        kernel.preferredSource = before.preferredSource;
        kernel.preferredSource6 = before.preferredSource6;
        changed.type = old.type;
        changed.interfaceIndex = old.interfaceIndex;
        changed.hops = old.hops;
    }
    return changed;
}

bool KeepsNextHop(const CRouteRow& old, const CRouteRow& form) {
    if (old.family != form.family) return false;
    if (form.family == AF_INET) return form.nextHop == old.nextHop;
    const platform::RouteNextHop& hop = form.kernel.nextHops.front();
    if (old.kernel.nextHops.empty()) return false;
    const platform::RouteNextHop& before = old.kernel.nextHops.front();
    return hop.gateway == before.gateway && (hop.interfaceIndex == 0 || hop.interfaceIndex == before.interfaceIndex);
}

const CRouteRow* FindListedRoute(const CRouteRow& form, const std::vector<CRouteRow>& rows) {
    const CRouteRow* found = nullptr;
    for (const CRouteRow& row : rows) {
        if (row.family != form.family || row.metric1 != form.metric1) continue;
        if (form.family == AF_INET6) {
            if (row.kernel.Destination() != form.kernel.Destination() ||
                row.kernel.prefixLength != form.kernel.prefixLength || !KeepsNextHop(row, form))
                continue;
        } else if (row.destination != form.destination || row.mask != form.mask || row.nextHop != form.nextHop) {
            continue;
        }
        if (found) return nullptr;  // two routes fit: the form does not say which
        found = &row;
    }
    return found;
}
