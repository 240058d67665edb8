/*
 * Maps each privileged operation code to a parser for its body and an executor that performs it,
 * and checks every request against that table. HandleRequest runs CheckRequest, which reads the
 * code, finds the entry, confirms that the operation belongs to the helper's allowed class, and
 * decodes the body into one CRequest; only then is the entry's executor called. Executors that put
 * packets on the network first validate the request, then wait on one pacer shared by the whole
 * process, so the send rate holds across requests. The executors shown write into the result
 * vector only when they succeed.
 */
#include "helper/RequestTable.h"

#include <array>
#include <cerrno>
#include <thread>

#include "helper/ProbePacer.h"
#include "platform/arp/ArpRequest.h"
#include "platform/arp/NeighbourSolicitation.h"
#include "platform/privileged/DirectOps.h"
#include "platform/privileged/PrivilegedProtocol.h"

namespace helper {
namespace {

using platform::CWireReader;
using platform::PrivilegedOp;
using platform::PrivilegedResult;
using Result = std::vector<uint8_t>;

// Every probe and ARP request of this helper waits for its place.
CProbePacer& Pacer() {
    // One pacer serves the whole process and is made on the first call; probe batches and both
    // hardware-address detections reserve from it.
    static CProbePacer pacer(platform::kMaxHelperProbesPerSecond);
    return pacer;
}

// Blocks the calling thread for the reserved wait. At a rate of 10 per second, five reservations
// made at the same moment wait 0, 100, 200, 300 and 400 ms.
void WaitForPlace() {
    const auto wait = Pacer().Reserve(CProbePacer::Clock::now());
    if (wait > CProbePacer::Clock::duration::zero()) std::this_thread::sleep_for(wait);
}

bool ParseCloseConnection(CWireReader& body, CRequest& request) {
    return platform::DecodeCloseConnection(body, request.row);
}
bool ParseCloseConnectionInNamespace(CWireReader& body, CRequest& request) {
    return platform::DecodeCloseConnectionInNamespace(body, request.row);
}
// Serves both close operations, because the namespace variant decodes into the same row.
PrivilegedResult ExecuteCloseConnection(const CRequest& request, Result&) {
    return platform::direct::CloseConnection(request.row);
}

bool ParseEndProcess(CWireReader& body, CRequest& request) { return platform::DecodeEndProcess(body, request.pid); }
PrivilegedResult ExecuteEndProcess(const CRequest& request, Result&) {
    return platform::direct::EndProcess(request.pid);
}

bool ParseProbes(CWireReader& body, CRequest& request) { return platform::DecodeProbes(body, request.probes); }
PrivilegedResult ExecuteProbes(const CRequest& request, Result& result) {
    // Stops at the first refused or failed probe and returns its error. The outcomes of probes
    // already sent are then dropped and `result` is left untouched, so the answer gives either the
    // whole batch or just the error.
    std::vector<platform::ProbeOutcome> outcomes;
    for (const platform::ProbeRequest& probe : request.probes) {
        // Checked before the wait, so a refused probe takes no place.
        std::string why;
        if (const int error = platform::CheckProbeRequest(probe, why)) return {error, why};
        WaitForPlace();
        platform::ProbeOutcome outcome;
        if (PrivilegedResult sent = platform::direct::SendProbe(probe, outcome); !sent.Ok()) return sent;
        outcomes.push_back(outcome);
    }
    // The outcomes are encoded in request order, one per probe.
    result = platform::EncodeProbeOutcomes(outcomes);
    return {};
}

// One decoder serves all four route operations; only the executor tells them apart.
bool ParseRoute(CWireReader& body, CRequest& request) { return platform::DecodeRoute(body, request.route); }
PrivilegedResult ExecuteRouteAdd(const CRequest& request, Result&) {
    return platform::direct::AddRoute(request.route);
}
PrivilegedResult ExecuteRouteAppend(const CRequest& request, Result&) {
    return platform::direct::AppendRoute(request.route);
}
PrivilegedResult ExecuteRouteReplace(const CRequest& request, Result&) {
    return platform::direct::ReplaceRoute(request.route);
}
PrivilegedResult ExecuteRouteDelete(const CRequest& request, Result&) {
    return platform::direct::DeleteRoute(request.route);
}

bool ParseNeighbour(CWireReader& body, CRequest& request) {
    return platform::DecodeNeighbour(body, request.neighbour);
}
PrivilegedResult ExecuteNeighbourSet(const CRequest& request, Result&) {
    return platform::direct::SetNeighbour(request.neighbour);
}
PrivilegedResult ExecuteNeighbourDelete(const CRequest& request, Result&) {
    return platform::direct::DeleteNeighbour(request.neighbour);
}

bool ParseIpv6Neighbour(CWireReader& body, CRequest& request) {
    return platform::DecodeIpv6Neighbour(body, request.ipv6Neighbour);
}
PrivilegedResult ExecuteIpv6NeighbourSet(const CRequest& request, Result&) {
    return platform::direct::SetIpv6Neighbour(request.ipv6Neighbour);
}
PrivilegedResult ExecuteIpv6NeighbourDelete(const CRequest& request, Result&) {
    return platform::direct::DeleteIpv6Neighbour(request.ipv6Neighbour);
}

bool ParseResolver(CWireReader& body, CRequest& request) {
    return platform::DecodeResolverRequest(body, request.resolver);
}
PrivilegedResult ExecuteResolverFlush(const CRequest& request, Result&) {
    return platform::direct::FlushResolver(request.resolver);
}
PrivilegedResult ExecuteResolverReload(const CRequest& request, Result&) {
    return platform::direct::ReloadResolver(request.resolver);
}

bool ParseDetectHardwareAddress(CWireReader& body, CRequest& request) {
    return platform::DecodeDetectHardwareAddress(body, request.interfaceIndex, request.address, request.timeoutMs);
}
PrivilegedResult ExecuteDetectHardwareAddress(const CRequest& request, Result& result) {
    std::string why;
    // The request is validated before the wait, as probes are, so a refused request reserves no
    // sending time.
    if (const int error = platform::CheckArpRequest(request.interfaceIndex, request.address, request.timeoutMs, why))
        return {error, why};
    WaitForPlace();
    // The buffer starts zeroed and is encoded into the result only when detection succeeds.
    std::array<uint8_t, 6> mac{};
    PrivilegedResult done =
        platform::direct::DetectHardwareAddress(request.interfaceIndex, request.address, request.timeoutMs, mac);
    if (done.Ok()) result = platform::EncodeHardwareAddress(mac);
    return done;
}

bool ParseDetectIpv6HardwareAddress(CWireReader& body, CRequest& request) {
    return platform::DecodeDetectIpv6HardwareAddress(body, request.interfaceIndex, request.target, request.timeoutMs);
}
PrivilegedResult ExecuteDetectIpv6HardwareAddress(const CRequest& request, Result& result) {
    std::string why;
    // Follows the same order as the IPv4 detection: check, wait, detect. The target is an IPv6
    // address, but the answer is the same 6-byte hardware address.
    if (const int error =
            platform::CheckNeighbourSolicitation(request.interfaceIndex, request.target, request.timeoutMs, why))
        return {error, why};
    WaitForPlace();
    std::array<uint8_t, 6> mac{};
    PrivilegedResult done = platform::direct::DetectIpv6HardwareAddress(request.interfaceIndex, request.target,
                                                                        request.timeoutMs, mac);
    if (done.Ok()) result = platform::EncodeHardwareAddress(mac);
    return done;
}

bool ParseLinkSetState(CWireReader& body, CRequest& request) {
    return platform::DecodeLinkSetState(body, request.interfaceIndex, request.up);
}
PrivilegedResult ExecuteLinkSetState(const CRequest& request, Result&) {
    return platform::direct::SetLinkState(request.interfaceIndex, request.up);
}

bool ParseLinkSetAddress(CWireReader& body, CRequest& request) {
    return platform::DecodeLinkSetAddress(body, request.interfaceIndex, request.hardwareAddress);
}
PrivilegedResult ExecuteLinkSetAddress(const CRequest& request, Result&) {
    return platform::direct::SetLinkAddress(request.interfaceIndex, request.hardwareAddress);
}

// Every declared operation is carried out. An entry without parser and
// executor (an operation declared before its kernel calls exist) would be
// answered ENOSYS.
constexpr CRequestEntry kEntries[] = {
    {PrivilegedOp::kCloseConnection, ParseCloseConnection, ExecuteCloseConnection},
    {PrivilegedOp::kCloseConnectionInNamespace, ParseCloseConnectionInNamespace, ExecuteCloseConnection},
    {PrivilegedOp::kEndProcess, ParseEndProcess, ExecuteEndProcess},
    {PrivilegedOp::kSendProbe, ParseProbes, ExecuteProbes},
    {PrivilegedOp::kNeighbourSet, ParseNeighbour, ExecuteNeighbourSet},
    {PrivilegedOp::kNeighbourDelete, ParseNeighbour, ExecuteNeighbourDelete},
    {PrivilegedOp::kRouteAdd, ParseRoute, ExecuteRouteAdd},
    {PrivilegedOp::kRouteAppend, ParseRoute, ExecuteRouteAppend},
    {PrivilegedOp::kRouteReplace, ParseRoute, ExecuteRouteReplace},
    {PrivilegedOp::kRouteDelete, ParseRoute, ExecuteRouteDelete},
    {PrivilegedOp::kDetectHardwareAddress, ParseDetectHardwareAddress, ExecuteDetectHardwareAddress},
    {PrivilegedOp::kIpv6NeighbourSet, ParseIpv6Neighbour, ExecuteIpv6NeighbourSet},
    {PrivilegedOp::kIpv6NeighbourDelete, ParseIpv6Neighbour, ExecuteIpv6NeighbourDelete},
    {PrivilegedOp::kDetectIpv6HardwareAddress, ParseDetectIpv6HardwareAddress, ExecuteDetectIpv6HardwareAddress},
    {PrivilegedOp::kLinkSetState, ParseLinkSetState, ExecuteLinkSetState},
    {PrivilegedOp::kLinkSetAddress, ParseLinkSetAddress, ExecuteLinkSetAddress},
    {PrivilegedOp::kResolverFlush, ParseResolver, ExecuteResolverFlush},
    {PrivilegedOp::kResolverReload, ParseResolver, ExecuteResolverReload},
};

}  // namespace

// Searches the table in order and returns null when the code has no entry; a code listed twice
// would resolve to its first entry.
const CRequestEntry* FindEntry(uint16_t op) {
    for (const CRequestEntry& entry : kEntries)
        if (static_cast<uint16_t>(entry.op) == op) return &entry;
    return nullptr;
}

PrivilegedResult CheckRequest(const std::vector<uint8_t>& payload, platform::PrivilegedClass allowed,
                              const CRequestEntry** found, CRequest& request) {
    CWireReader reader(payload);
    // The order of the checks decides which error a bad request gets: no code gives EBADMSG, an
    // unknown code EOPNOTSUPP, the wrong class EACCES, no executor ENOSYS and a bad body EINVAL.
    // The parser reads the body from this same reader, after the code.
    const uint16_t op = reader.U16();
    if (!reader.Ok()) return {EBADMSG, "the request has no operation code"};
    const CRequestEntry* entry = FindEntry(op);
    platform::PrivilegedClass owner;
    // A code must be both in the table and known to ClassOfOp; if either is missing, the answer is
    // EOPNOTSUPP.
    if (!entry || !platform::ClassOfOp(op, owner)) return {EOPNOTSUPP, "unknown operation " + std::to_string(op)};
    // The class is checked before the body is decoded, so a request for another class is refused
    // without its body being parsed.
    if (owner != allowed)
        return {EACCES, std::string("operation of class ") + platform::InfoOf(owner).name + " refused by the " +
                            platform::InfoOf(allowed).name + " helper"};
    // An entry without an executor is answered ENOSYS; every entry in kEntries has one.
    if (!entry->execute) return {ENOSYS, "operation " + std::to_string(op) + " is not available in this version"};
    if (!entry->parse(reader, request)) return {EINVAL, "malformed request body"};
    // `found` may be null when the caller needs only the verdict.
    if (found) *found = entry;
    return {};
}

PrivilegedResult HandleRequest(const std::vector<uint8_t>& payload, platform::PrivilegedClass allowed,
                               std::vector<uint8_t>& result) {
    const CRequestEntry* entry = nullptr;
    CRequest request;
    // On success CheckRequest has set `entry`, so it is not null here.
    if (PrivilegedResult refused = CheckRequest(payload, allowed, &entry, request); !refused.Ok()) return refused;
    // The executor's result becomes the answer, and only the executor writes to `result`.
    return entry->execute(request, result);
}

}  // namespace helper
