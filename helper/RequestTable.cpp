#include "helper/RequestTable.h"

#include <cerrno>

#include "platform/privileged/DirectOps.h"
#include "platform/privileged/PrivilegedProtocol.h"

namespace helper {
namespace {

using platform::CWireReader;
using platform::PrivilegedOp;
using platform::PrivilegedResult;
using platform::UniqueFd;

bool ParseCloseConnection(CWireReader& body, CRequest& request) {
    return platform::DecodeCloseConnection(body, request.row);
}
PrivilegedResult ExecuteCloseConnection(const CRequest& request, UniqueFd&) {
    return platform::direct::CloseConnection(request.row);
}

bool ParseEndProcess(CWireReader& body, CRequest& request) { return platform::DecodeEndProcess(body, request.pid); }
PrivilegedResult ExecuteEndProcess(const CRequest& request, UniqueFd&) {
    return platform::direct::EndProcess(request.pid);
}

bool ParseRawIcmp(CWireReader& body, CRequest& request) {
    return platform::DecodeOpenRawIcmpSocket(body, request.ipv6);
}
PrivilegedResult ExecuteRawIcmp(const CRequest& request, UniqueFd& descriptor) {
    return platform::direct::OpenRawIcmpSocket(request.ipv6, descriptor);
}

bool ParseLinkSetState(CWireReader& body, CRequest& request) {
    return platform::DecodeLinkSetState(body, request.interfaceIndex, request.up);
}
PrivilegedResult ExecuteLinkSetState(const CRequest& request, UniqueFd&) {
    return platform::direct::SetLinkState(request.interfaceIndex, request.up);
}

bool ParseLinkSetAddress(CWireReader& body, CRequest& request) {
    return platform::DecodeLinkSetAddress(body, request.interfaceIndex, request.hardwareAddress);
}
PrivilegedResult ExecuteLinkSetAddress(const CRequest& request, UniqueFd&) {
    return platform::direct::SetLinkAddress(request.interfaceIndex, request.hardwareAddress);
}

// Operations without parser and executor are declared for the tools whose
// kernel calls have not landed yet: they are answered ENOSYS.
constexpr CRequestEntry kEntries[] = {
    {PrivilegedOp::kCloseConnection, ParseCloseConnection, ExecuteCloseConnection},
    {PrivilegedOp::kEndProcess, ParseEndProcess, ExecuteEndProcess},
    {PrivilegedOp::kOpenRawIcmpSocket, ParseRawIcmp, ExecuteRawIcmp},
    {PrivilegedOp::kNeighbourSet, nullptr, nullptr},
    {PrivilegedOp::kNeighbourDelete, nullptr, nullptr},
    {PrivilegedOp::kRouteAdd, nullptr, nullptr},
    {PrivilegedOp::kRouteChange, nullptr, nullptr},
    {PrivilegedOp::kRouteDelete, nullptr, nullptr},
    {PrivilegedOp::kLinkSetState, ParseLinkSetState, ExecuteLinkSetState},
    {PrivilegedOp::kLinkSetAddress, ParseLinkSetAddress, ExecuteLinkSetAddress},
    {PrivilegedOp::kResolverFlush, nullptr, nullptr},
};

}  // namespace

const CRequestEntry* FindEntry(uint16_t op) {
    for (const CRequestEntry& entry : kEntries)
        if (static_cast<uint16_t>(entry.op) == op) return &entry;
    return nullptr;
}

PrivilegedResult CheckRequest(const std::vector<uint8_t>& payload, platform::PrivilegedClass allowed,
                              const CRequestEntry** found, CRequest& request) {
    CWireReader reader(payload);
    const uint16_t op = reader.U16();
    if (!reader.Ok()) return {EBADMSG, "the request has no operation code"};
    const CRequestEntry* entry = FindEntry(op);
    platform::PrivilegedClass owner;
    if (!entry || !platform::ClassOfOp(op, owner)) return {EOPNOTSUPP, "unknown operation " + std::to_string(op)};
    if (owner != allowed)
        return {EACCES, std::string("operation of class ") + platform::InfoOf(owner).name + " refused by the " +
                            platform::InfoOf(allowed).name + " helper"};
    if (!entry->execute) return {ENOSYS, "operation " + std::to_string(op) + " is not available in this version"};
    if (!entry->parse(reader, request)) return {EINVAL, "malformed request body"};
    if (found) *found = entry;
    return {};
}

PrivilegedResult HandleRequest(const std::vector<uint8_t>& payload, platform::PrivilegedClass allowed,
                               UniqueFd& descriptor) {
    const CRequestEntry* entry = nullptr;
    CRequest request;
    if (PrivilegedResult refused = CheckRequest(payload, allowed, &entry, request); !refused.Ok()) return refused;
    return entry->execute(request, descriptor);
}

}  // namespace helper
