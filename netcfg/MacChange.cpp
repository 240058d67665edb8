/*
 * Reads and checks a typed MAC address, makes random local ones, and carries out the change.
 * ChangeMac ties the steps together: CLinkRouteKeeper::Take records the routes through the link,
 * the writer sets the address, the adapter is optionally taken down and up, and Restore puts back
 * whatever the table lost. Take must run before Restore on the same keeper, because m_kept, filled
 * by Take, is all that Restore works from.
 */
#include "netcfg/MacChange.h"

#include <algorithm>
#include <array>
#include <cerrno>

#include "app/Language.h"
#include "app/StringIds.h"
#include "core/MacAddressText.h"
#include "netcfg/QuillRoute.h"
#include "nicswitch/NetworkManager.h"

namespace {

// Only spaces and tabs are stripped; any other character, such as a line break, is left for
// ParseMacText to judge.
std::string_view Trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

MacProblem ReadMacText(std::string_view text, std::vector<uint8_t>& mac) {
    std::array<uint8_t, 6> bytes{};
    if (!ParseMacText(Trimmed(text), bytes)) return MacProblem::kNotSixBytes;
    // Bit 0 of the first byte marks a group address, so 01-00-5E-00-00-01 is refused. `mac` is
    // left untouched on every refusal.
    if (bytes[0] & 0x01) return MacProblem::kGroupAddress;
    // Reached only by a parsed unicast address, so 00-00-00-00-00-00 gets kAllZero rather than
    // kGroupAddress.
    if (std::all_of(bytes.begin(), bytes.end(), [](uint8_t byte) { return byte == 0; })) return MacProblem::kAllZero;
    mac.assign(bytes.begin(), bytes.end());
    return MacProblem::kNone;
}

std::vector<uint8_t> RandomMac(std::mt19937& random) {
    // 0 to 254 per byte: a byte of FF is never made. The first byte is then
    // marked locally administered (bit 1) and unicast (bit 0 clear); 0xFE
    // is its largest value, so it cannot become FF either.
    std::uniform_int_distribution<int> byte(0, 254);
    std::vector<uint8_t> mac(6);
    for (uint8_t& value : mac) value = static_cast<uint8_t>(byte(random));
    // Clears bits 0 and 1 and then sets bit 1: a drawn 0xB7 becomes 0xB4 and then 0xB6.
    mac[0] = static_cast<uint8_t>((mac[0] & 0xFC) | 0x02);
    return mac;
}

std::string MacProblemText(MacProblem problem) {
    switch (problem) {
    case MacProblem::kNone: return {};
    case MacProblem::kNotSixBytes: return GetString(IDS_MAC_NOT_SIX_BYTES);
    case MacProblem::kGroupAddress: return GetString(IDS_MAC_GROUP_ADDRESS);
    case MacProblem::kAllZero: return GetString(IDS_MAC_ALL_ZERO);
    case MacProblem::kNoPermanentAddress: return GetString(IDS_MAC_NO_PERMANENT);
    }
    // Reached only by a value outside the enum's named ones.
    return {};
}

CLinkCommands PrivilegedLinkCommands() {
    // Both lambdas look up GetPrivilegedOps() each time they are called, not once when the
    // commands are made.
    return {[](uint32_t index, bool up) { return platform::GetPrivilegedOps().SetLinkState(index, up); },
            [](uint32_t index, const std::vector<uint8_t>& address) {
                return platform::GetPrivilegedOps().SetLinkAddress(index, address);
            }};
}

int CLinkRouteKeeper::Take(uint32_t interfaceIndex) {
    // Cleared first, so after a failed Read nothing is kept and a later Restore puts nothing back.
    m_kept.clear();
    std::vector<platform::KernelRoute> routes;
    if (int error = m_table.Read(routes)) return error;
    for (const platform::KernelRoute& route : routes) {
        // The IPv4 main table's routes: the kernel brings back its own local
        // and IPv6 link routes when the link comes up again.
        if (route.family != AF_INET || route.table != platform::kTableMain) continue;
        // A multipath route is kept once, however many of its hops use the link.
        for (const platform::RouteNextHop& hop : route.nextHops)
            if (hop.interfaceIndex == interfaceIndex) {
                m_kept.push_back(route);
                break;
            }
    }
    return 0;
}

std::vector<std::pair<platform::KernelRoute, int>> CLinkRouteKeeper::Restore() {
    std::vector<std::pair<platform::KernelRoute, int>> missing;
    for (const platform::KernelRoute& route : m_kept) missing.emplace_back(route, 0);
    // Ends when everything is back or a whole round puts nothing back. With three routes where
    // each needs the one before it, this takes up to three rounds.
    for (bool progress = true; progress && !missing.empty();) {
        progress = false;
        for (auto it = missing.begin(); it != missing.end();) {
            const uint32_t error = PutRouteBack(m_table, it->first);
            // EEXIST means the table still holds the route, so it counts as back.
            if (error == 0 || error == EEXIST) {
                it = missing.erase(it);
                progress = true;
            } else {
                // Overwritten on each round, so the errno kept is the one from the last try.
                it->second = static_cast<int>(error);
                ++it;
            }
        }
    }
    return missing;
}

CMacChangeResult ChangeMac(const CMacChangeRequest& request, const MacWriter& write, INetworkAdapter* adapter,
                           CLinkRouteKeeper* routes) {
    CMacChangeResult result;
    // Without the routes read first nothing could be put back: go on all the same.
    if (routes && routes->Take(request.interfaceIndex) != 0) routes = nullptr;
    // Assigns only the PrivilegedResult part of the result, leaving lostRoutes as it is.
    static_cast<platform::PrivilegedResult&>(result) = write(request.interfaceIndex, request.address);
    // The restart happens only after a successful write.
    if (result.Ok() && request.restart && adapter) {
        adapter->SetConnectionState(request.interfaceName.c_str(), false);
        adapter->SetConnectionState(request.interfaceName.c_str(), true);
    }
    // Runs whether or not the write succeeded, because Take has already recorded the routes.
    if (routes) result.lostRoutes = routes->Restore();
    return result;
}
