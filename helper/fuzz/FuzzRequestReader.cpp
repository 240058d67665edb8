// libFuzzer target: the helper's request reader. The input is cut into
// stream pieces (sizes taken from its own bytes), framed, and every frame is
// checked as each class of helper would check it. Nothing is carried out.
// A request that passes must encode back to the very bytes that came in.
#include <cstdlib>

#include "helper/RequestTable.h"
#include "platform/privileged/PrivilegedProtocol.h"

namespace {

std::vector<uint8_t> Reencode(const helper::CRequestEntry& entry, const helper::CRequest& request) {
    switch (entry.op) {
    case platform::PrivilegedOp::kCloseConnection:
    case platform::PrivilegedOp::kCloseConnectionInNamespace: return platform::EncodeCloseConnection(request.row);
    case platform::PrivilegedOp::kEndProcess: return platform::EncodeEndProcess(request.pid);
    case platform::PrivilegedOp::kSendProbe: return platform::EncodeProbes(request.probes);
    case platform::PrivilegedOp::kDetectHardwareAddress:
        return platform::EncodeDetectHardwareAddress(request.interfaceIndex, request.address, request.timeoutMs);
    case platform::PrivilegedOp::kDetectIpv6HardwareAddress:
        return platform::EncodeDetectIpv6HardwareAddress(request.interfaceIndex, request.target, request.timeoutMs);
    case platform::PrivilegedOp::kIpv6NeighbourSet:
    case platform::PrivilegedOp::kIpv6NeighbourDelete: return platform::EncodeIpv6Neighbour(entry.op, request.ipv6Neighbour);
    case platform::PrivilegedOp::kNeighbourSet:
    case platform::PrivilegedOp::kNeighbourDelete: return platform::EncodeNeighbour(entry.op, request.neighbour);
    case platform::PrivilegedOp::kRouteAdd:
    case platform::PrivilegedOp::kRouteAppend:
    case platform::PrivilegedOp::kRouteReplace:
    case platform::PrivilegedOp::kRouteDelete: return platform::EncodeRoute(entry.op, request.route);
    case platform::PrivilegedOp::kLinkSetState:
        return platform::EncodeLinkSetState(request.interfaceIndex, request.up);
    case platform::PrivilegedOp::kLinkSetAddress:
        return platform::EncodeLinkSetAddress(request.interfaceIndex, request.hardwareAddress);
    case platform::PrivilegedOp::kResolverFlush:
    case platform::PrivilegedOp::kResolverReload: return platform::EncodeResolverRequest(entry.op, request.resolver);
    }
    std::abort();  // an operation this target does not know passed a check
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::CFrameAssembler frames(platform::kMaxRequestSize);
    size_t offset = 0;
    while (offset < size) {
        const size_t piece = std::min<size_t>(size - offset, 1 + data[offset] % 64);
        frames.Append(data + offset, piece);
        offset += piece;
        while (auto payload = frames.Next()) {
            if (payload->size() > platform::kMaxRequestSize) std::abort();
            for (int value = 0; value < platform::kPrivilegedClassCount; ++value) {
                helper::CRequest request;
                const helper::CRequestEntry* entry = nullptr;
                if (!helper::CheckRequest(*payload, static_cast<platform::PrivilegedClass>(value), &entry, request).Ok())
                    continue;
                const std::vector<uint8_t> again = Reencode(*entry, request);
                if (std::vector<uint8_t>(again.begin() + platform::kFrameHeaderSize, again.end()) != *payload)
                    std::abort();
            }
        }
    }
    return 0;
}
