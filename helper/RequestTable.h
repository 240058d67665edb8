#pragma once
// What larkspur-helper accepts: one entry per operation code with the class
// (polkit action) it belongs to, the parser that reads and checks its body,
// and the executor that carries it out. A request is acted on only when its
// code is known, its class is the one this helper was started for, and its
// body parses completely; everything else is answered with an error.
//
// To add an operation: give it a code in PrivilegedOp (and its class in
// PrivilegedProtocol.cpp), write a Parse that fills the request struct, and
// an Execute that calls the plain platform function, then add the entry.
#include <cstdint>
#include <vector>

#include "platform/dnscache/ResolverCache.h"
#include "platform/neighbour/NeighbourTable.h"
#include "platform/privileged/PrivilegedOps.h"
#include "platform/privileged/Wire.h"
#include "platform/route/RouteTable.h"

namespace helper {

// The parsed body of any request (each operation fills its own part).
struct CRequest {
    platform::SocketRow row{};
    pid_t pid = 0;
    std::vector<platform::ProbeRequest> probes;
    uint32_t address = 0;  // network order
    uint32_t timeoutMs = 0;
    platform::KernelRoute route{};
    platform::Ipv4Neighbour neighbour{};
    platform::Neighbour ipv6Neighbour{};
    CIpAddress target;
    platform::ResolverCacheRequest resolver{};
    uint32_t interfaceIndex = 0;
    bool up = false;
    std::vector<uint8_t> hardwareAddress;
};

struct CRequestEntry {
    platform::PrivilegedOp op;
    // Reads the body after the code; false when it is malformed. Both are
    // null for an operation declared but not yet carried out by this
    // version (answered ENOSYS).
    bool (*parse)(platform::CWireReader& body, CRequest& request);
    // Carries it out; a result the answer carries goes into `result` (bytes
    // of the protocol's result part, empty for most operations).
    platform::PrivilegedResult (*execute)(const CRequest& request, std::vector<uint8_t>& result);
};

// The entry of an operation code, or null.
const CRequestEntry* FindEntry(uint16_t op);

// Parses, checks and (when everything holds) carries out one request frame's
// payload for a helper started for `allowed`. What the operation found (a
// probe's outcome, a hardware address) is left in `result`; nothing else
// ever leaves the helper.
platform::PrivilegedResult HandleRequest(const std::vector<uint8_t>& payload, platform::PrivilegedClass allowed,
                                         std::vector<uint8_t>& result);

// The same without carrying anything out: what a request would be answered
// before it runs (the fuzz target and the tests use it). 0 when it would run.
platform::PrivilegedResult CheckRequest(const std::vector<uint8_t>& payload, platform::PrivilegedClass allowed,
                                        const CRequestEntry** entry, CRequest& request);

}  // namespace helper
