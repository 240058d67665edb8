/*
 * Puts the routes of the persistent-route file back into the kernel's main table and writes one
 * result line for each line of the file. RestorePersistentRoutes checks who owns the file and who
 * may write it, reads its lines and refreshes a table view of both families before the first line.
 * Each line is parsed in the current family and turned into a row by BuildRoute, then added. When
 * the kernel answers EEXIST, the table is read again: RouteInTheWay finds the route with the same
 * key, SameAsWritten decides whether it is the one written, and Describe writes it when it
 * differs.
 */
#include "netcfg/RestoreRoutes.h"

#include <cerrno>
#include <vector>

#include "core/SystemError.h"
#include "netcfg/RouteForm.h"
#include "netcfg/RouteText.h"
#include "platform/file/FileTrust.h"

namespace {

// The route a value stands for, as the form would build it; "" or why not.
std::string BuildRoute(const CPersistentRoute& value, CQuillRoute& table, CRouteRow& row) {
    // An IPv6 route of any kind but unicast is filled in by hand, without the form builder. It has
    // only a destination, prefix length, metric and kind.
    if (value.family == AF_INET6) {
        if (value.kind != RTN_UNICAST) {
            row = {};
            row.family = AF_INET6;
            row.metric1 = value.metric;
            row.kernel.family = AF_INET6;
            row.kernel.destination6 = value.destination6.bytes;
            row.kernel.prefixLength = value.prefixLength;
            row.kernel.metric = value.metric;
            row.kernel.type = value.kind;
            return {};
        }
        const CRouteFields fields{value.destination6.Text(), std::to_string(value.prefixLength),
                                  value.nextHop6.IsSet() ? value.nextHop6.Text() : "", value.metric, false,
                                  value.interfaceName};
        // BuildRouteRow passes an IPv6 destination to the IPv6 builder before it would ask for an
        // interface, so this callback is not called and lookupError stays 0.
        int lookupError = 0;
        const RouteFormError check = BuildRouteRow(
            fields, RouteUse::Set, table.Addresses(), [](uint32_t, uint32_t&) { return ENETUNREACH; }, row, lookupError);
        // NoSuchInterface also comes back for a route on the link whose line names no interface,
        // and then the quoted name is empty.
        if (check == RouteFormError::NoSuchInterface) return "no link is named \"" + value.interfaceName + "\"";
        if (check != RouteFormError::None) return "not a route line";
        // RTPROT_BOOT marks the route as made by the boot-time restore rather than by a routing
        // daemon.
        row.kernel.protocol = RTPROT_BOOT;
        return {};
    }
    if (value.kind != RTN_UNICAST) {
        // A route that sends nothing has no next hop and no interface.
        row = {};
        row.destination = value.destination;
        row.mask = value.mask;
        row.metric1 = value.metric;
        row.kernel.destination = value.destination;
        row.kernel.prefixLength = MaskToPrefix(value.mask);
        row.kernel.metric = value.metric;
        row.kernel.type = value.kind;
        if (!IsContiguousMask(value.mask) || (value.destination & ~value.mask) != 0) return "not a route line";
        return {};
    }
    const CRouteFields fields{Ipv4Text(value.destination), Ipv4Text(value.mask), Ipv4Text(value.nextHop), value.metric,
                              false};
    int lookupError = 0;
    const RouteFormError check = BuildRouteRow(
        fields, RouteUse::Set, table.Addresses(),
        [&](uint32_t destination, uint32_t& index) { return static_cast<int>(table.BestInterface(destination, index)); },
        row, lookupError);
    // BuildRouteRow still returns a row in this case, but the line is refused.
    if (check == RouteFormError::GatewayNotOnLink) return "the gateway is on the network of no interface";
    if (check != RouteFormError::None) return "not a route line";
    // A failed interface look-up still gives None and a row without an interface, so it is refused
    // here with the errno's text.
    if (lookupError) return FormatSystemError(static_cast<uint32_t>(lookupError));
    row.kernel.protocol = RTPROT_BOOT;
    return {};
}

// The route of the table with the key of `wanted` (destination, prefix,
// metric), which stands in its way; null when none does.
const CRouteRow* RouteInTheWay(const platform::KernelRoute& wanted, const std::vector<CRouteRow>& rows) {
    // The first route with the same key counts; the kernel's EEXIST means at most one such route
    // blocks the add.
    for (const CRouteRow& row : rows)
        if (platform::SameRouteKey(row.kernel, wanted)) return &row;
    return nullptr;
}

// The route there is the one written: same kind and next hop (on the link
// the kernel chose where the line names none).
bool SameAsWritten(const CRouteRow& there, const CRouteRow& written) {
    if (there.kernel.type != written.kernel.type) return false;
    if (written.kernel.type != RTN_UNICAST) return true;
    // A multipath route in the table never counts as the one written, because only single next
    // hops are compared.
    if (there.kernel.nextHops.size() != 1 || written.kernel.nextHops.size() != 1) return false;
    platform::RouteNextHop wanted = written.kernel.nextHops.front();
    const platform::RouteNextHop& found = there.kernel.nextHops.front();
    // A line without a link takes the index the kernel chose, so only the rest of the next hop has
    // to match.
    if (wanted.interfaceIndex == 0) wanted.interfaceIndex = found.interfaceIndex;
    return found == wanted;
}

// "10.0.0.0/8 via 10.1.0.2 metric 5", "10.9.0.0/16 blackhole metric 0".
std::string Describe(const CRouteRow& row) {
    std::string text = row.kernel.Destination().Text() + "/" + std::to_string(row.kernel.prefixLength);
    if (row.kernel.type != RTN_UNICAST) {
        const std::string kind = PersistentKindWord(row.kernel.type);
        // A kind with no persistent word is written by its number, for example "type 9".
        text += " " + (kind.empty() ? "type " + std::to_string(row.kernel.type) : kind);
    }
    for (const CRouteHop& hop : row.hops)
        text += (hop.nextHop.empty() ? "" : " via " + hop.nextHop) +
                (hop.interfaceName.empty() ? "" : " dev " + hop.interfaceName);
    return text + " metric " + std::to_string(row.metric1);
}

}  // namespace

int RestorePersistentRoutes(std::ostream& out, std::ostream& errors, const std::string& path) {
    const int trust = platform::CheckPrivateFile(path);
    // A missing file means status 0 and no output at all.
    if (trust == ENOENT) return 0;  // nothing was ever made persistent
    if (trust != 0) {
        errors << path << ": "
               << (trust == EPERM ? "not restored: the file must belong to this user or root and be "
                                    "writable by no one else"
                                  : FormatSystemError(static_cast<uint32_t>(trust)))
               << "\n";
        return 1;
    }
    CPersistentRoutes store(path);
    std::vector<std::string> lines;
    if (int error = store.ReadLines(lines)) {
        errors << path << ": " << FormatSystemError(static_cast<uint32_t>(error)) << "\n";
        return 1;
    }
    CQuillRoute table(nullptr, std::make_unique<CPersistentRoutes>(path));
    // Both families of the main table are shown, so the EEXIST look-up finds routes of either
    // family.
    table.SetView({AF_UNSPEC, platform::kTableMain});
    // This single refresh before the loop supplies the addresses and look-ups for every line; if
    // it fails, no line is tried.
    if (uint32_t error = table.Refresh()) {
        errors << "routing table: " << FormatSystemError(error) << "\n";
        return 1;
    }
    int status = 0;
    // Lines before the IPv6 section marker are IPv4; after it, every line is read as IPv6.
    uint8_t family = AF_INET;
    for (const std::string& line : lines) {
        if (line.empty()) continue;
        if (line == kPersistentIpv6Section) {
            family = AF_INET6;
            continue;
        }
        // The line is echoed first, so each non-empty line that is not the section marker gets
        // exactly one output line.
        out << line << ": ";
        const auto value = CPersistentRoute::FromLine(line, family);
        CRouteRow row;
        const std::string problem = value ? BuildRoute(*value, table, row) : "not a route line";
        if (!problem.empty()) {
            out << "refused: " << problem << "\n";
            status = 1;
            continue;
        }
        const uint32_t error = table.Add(row);
        if (error == 0) {
            out << "restored\n";
            continue;
        }
        // If the refresh fails or no route has the key, the add is reported refused with the
        // EEXIST text.
        if (error == EEXIST && table.Refresh() == 0) {
            const std::vector<CRouteRow> rows = table.GetRows();
            if (const CRouteRow* there = RouteInTheWay(row.kernel, rows)) {
                // A route already there as written is not a failure: status stays unchanged.
                if (SameAsWritten(*there, row)) {
                    out << "already present\n";
                } else {
                    out << "differs from the route there: " << Describe(*there) << "\n";
                    status = 1;
                }
                continue;
            }
        }
        out << "refused: " << FormatSystemError(error) << "\n";
        status = 1;
    }
    // 1 when any line was refused or differs, else 0.
    return status;
}
