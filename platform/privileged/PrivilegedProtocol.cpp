#include "platform/privileged/PrivilegedProtocol.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {
namespace {

constexpr PrivilegedClassInfo kClasses[kPrivilegedClassCount] = {
    {PrivilegedClass::kCloseConnections, "close-connections", "org.larkspur.helper.close-connections"},
    {PrivilegedClass::kEndProcesses, "end-processes", "org.larkspur.helper.end-processes"},
    {PrivilegedClass::kEditNeighbours, "edit-neighbours", "org.larkspur.helper.edit-neighbours"},
    {PrivilegedClass::kEditRoutes, "edit-routes", "org.larkspur.helper.edit-routes"},
    {PrivilegedClass::kChangeLinks, "change-links", "org.larkspur.helper.change-links"},
    {PrivilegedClass::kFlushResolver, "flush-resolver", "org.larkspur.helper.flush-resolver"},
    {PrivilegedClass::kRawIcmp, "raw-icmp", "org.larkspur.helper.raw-icmp"},
};

struct OpClass {
    PrivilegedOp op;
    PrivilegedClass value;
};
constexpr OpClass kOpClasses[] = {
    {PrivilegedOp::kCloseConnection, PrivilegedClass::kCloseConnections},
    {PrivilegedOp::kCloseConnectionInNamespace, PrivilegedClass::kCloseConnections},
    {PrivilegedOp::kEndProcess, PrivilegedClass::kEndProcesses},
    {PrivilegedOp::kOpenRawIcmpSocket, PrivilegedClass::kRawIcmp},
    {PrivilegedOp::kNeighbourSet, PrivilegedClass::kEditNeighbours},
    {PrivilegedOp::kNeighbourDelete, PrivilegedClass::kEditNeighbours},
    {PrivilegedOp::kOpenArpSocket, PrivilegedClass::kEditNeighbours},
    {PrivilegedOp::kRouteAdd, PrivilegedClass::kEditRoutes},
    {PrivilegedOp::kRouteAppend, PrivilegedClass::kEditRoutes},
    {PrivilegedOp::kRouteReplace, PrivilegedClass::kEditRoutes},
    {PrivilegedOp::kRouteDelete, PrivilegedClass::kEditRoutes},
    {PrivilegedOp::kLinkSetState, PrivilegedClass::kChangeLinks},
    {PrivilegedOp::kLinkSetAddress, PrivilegedClass::kChangeLinks},
    {PrivilegedOp::kResolverFlush, PrivilegedClass::kFlushResolver},
    {PrivilegedOp::kResolverReload, PrivilegedClass::kFlushResolver},
};

CWireWriter Request(PrivilegedOp op) {
    CWireWriter writer;
    writer.U16(static_cast<uint16_t>(op));
    return writer;
}

bool ReadFamily(CWireReader& body, bool& ipv6) {
    const uint8_t family = body.U8();
    ipv6 = family == 6;
    return family == 4 || family == 6;
}

}  // namespace

const PrivilegedClassInfo& InfoOf(PrivilegedClass value) { return kClasses[static_cast<int>(value)]; }

bool ClassByName(const std::string& name, PrivilegedClass& value) {
    for (const PrivilegedClassInfo& info : kClasses)
        if (name == info.name) {
            value = info.value;
            return true;
        }
    return false;
}

bool ClassOfOp(uint16_t op, PrivilegedClass& value) {
    for (const OpClass& entry : kOpClasses)
        if (static_cast<uint16_t>(entry.op) == op) {
            value = entry.value;
            return true;
        }
    return false;
}

std::vector<uint8_t> EncodeCloseConnection(const SocketRow& row) {
    // A connection of another namespace names it after the tuple; one of the
    // helper's own keeps the request it always had.
    CWireWriter writer = Request(row.netns ? PrivilegedOp::kCloseConnectionInNamespace : PrivilegedOp::kCloseConnection);
    writer.U8(row.ipv6 ? 6 : 4);
    writer.Bytes(row.local, sizeof row.local);
    writer.Bytes(&row.localPort, 2);  // already in network order
    writer.Bytes(row.remote, sizeof row.remote);
    writer.Bytes(&row.remotePort, 2);
    if (row.netns) writer.U32(row.netns);
    return writer.Frame();
}

namespace {
bool DecodeTuple(CWireReader& body, SocketRow& row) {
    std::memset(&row, 0, sizeof row);
    const bool family = ReadFamily(body, row.ipv6);
    body.Bytes(row.local, sizeof row.local);
    body.Bytes(&row.localPort, 2);
    body.Bytes(row.remote, sizeof row.remote);
    body.Bytes(&row.remotePort, 2);
    row.pid = -1;
    return family;
}
}  // namespace

bool DecodeCloseConnection(CWireReader& body, SocketRow& row) { return DecodeTuple(body, row) && body.Complete(); }

bool DecodeCloseConnectionInNamespace(CWireReader& body, SocketRow& row) {
    const bool family = DecodeTuple(body, row);
    row.netns = body.U32();
    // 0 would be the helper's own namespace, which has a request of its own.
    return family && row.netns != 0 && body.Complete();
}

std::vector<uint8_t> EncodeEndProcess(pid_t pid) {
    CWireWriter writer = Request(PrivilegedOp::kEndProcess);
    writer.U32(static_cast<uint32_t>(pid));
    return writer.Frame();
}

bool DecodeEndProcess(CWireReader& body, pid_t& pid) {
    const uint32_t value = body.U32();
    // A pid is positive; anything with the top bit set would turn negative
    // and address a process group.
    pid = value > 0x7FFFFFFFu ? 0 : static_cast<pid_t>(value);
    return value <= 0x7FFFFFFFu && body.Complete();
}

std::vector<uint8_t> EncodeOpenRawIcmpSocket(bool ipv6) {
    CWireWriter writer = Request(PrivilegedOp::kOpenRawIcmpSocket);
    writer.U8(ipv6 ? 6 : 4);
    return writer.Frame();
}

bool DecodeOpenRawIcmpSocket(CWireReader& body, bool& ipv6) {
    return ReadFamily(body, ipv6) && body.Complete();
}

std::vector<uint8_t> EncodeRoute(PrivilegedOp op, const Ipv4Route& route) {
    CWireWriter writer = Request(op);
    writer.U32(route.table);
    writer.Bytes(&route.destination, 4);
    writer.U8(route.prefixLength);
    writer.U8(route.tos);
    writer.U32(route.metric);
    writer.Bytes(&route.preferredSource, 4);
    writer.U8(route.protocol);
    writer.U8(route.type);
    writer.U8(route.scope);
    writer.U32(route.nextHopObject);
    // More hops or metrics than a request carries make a body the helper
    // refuses as malformed, never a shortened route.
    writer.U8(static_cast<uint8_t>(std::min<size_t>(route.nextHops.size(), 255)));
    for (const RouteNextHop& hop : route.nextHops) {
        writer.U8(hop.gateway.family == AF_INET ? 4 : hop.gateway.family == AF_INET6 ? 6 : 0);
        writer.Bytes(hop.gateway.bytes.data(), hop.gateway.bytes.size());
        writer.U32(hop.interfaceIndex);
        writer.U8(hop.flags);
        writer.U8(hop.weight);
        writer.U32(hop.realm);
    }
    writer.U16(static_cast<uint16_t>(std::min<size_t>(route.metrics.size(), 0xffff)));
    writer.Bytes(route.metrics.data(), route.metrics.size());
    return writer.Frame();
}

bool DecodeRoute(CWireReader& body, Ipv4Route& route) {
    route = {};
    route.table = body.U32();
    body.Bytes(&route.destination, 4);
    route.prefixLength = body.U8();
    route.tos = body.U8();
    route.metric = body.U32();
    body.Bytes(&route.preferredSource, 4);
    route.protocol = body.U8();
    route.type = body.U8();
    route.scope = body.U8();
    route.nextHopObject = body.U32();
    const uint8_t hops = body.U8();
    if (!body.Ok() || hops > kMaxNextHops) return false;
    for (uint8_t i = 0; i < hops; ++i) {
        RouteNextHop hop;
        const uint8_t family = body.U8();
        if (family != 0 && family != 4 && family != 6) return false;
        hop.gateway.family = family == 4 ? AF_INET : family == 6 ? AF_INET6 : AF_UNSPEC;
        body.Bytes(hop.gateway.bytes.data(), hop.gateway.bytes.size());
        hop.interfaceIndex = body.U32();
        hop.flags = body.U8();
        hop.weight = body.U8();
        hop.realm = body.U32();
        route.nextHops.push_back(hop);
    }
    const uint16_t metrics = body.U16();
    if (!body.Ok() || metrics > kMaxRouteMetricsBytes) return false;
    route.metrics.resize(metrics);
    body.Bytes(route.metrics.data(), metrics);
    return route.prefixLength <= 32 && body.Complete();
}

std::vector<uint8_t> EncodeNeighbour(PrivilegedOp op, const Ipv4Neighbour& entry) {
    CWireWriter writer = Request(op);
    writer.Bytes(&entry.address, 4);
    writer.U32(entry.interfaceIndex);
    writer.U8(static_cast<uint8_t>(std::min<uint32_t>(entry.hardwareLength, kMaxHardwareLength)));
    writer.Bytes(entry.hardware.data(), entry.hardware.size());
    writer.U32(entry.type);
    return writer.Frame();
}

bool DecodeNeighbour(CWireReader& body, Ipv4Neighbour& entry) {
    entry = {};
    body.Bytes(&entry.address, 4);
    entry.interfaceIndex = body.U32();
    entry.hardwareLength = body.U8();
    body.Bytes(entry.hardware.data(), entry.hardware.size());
    entry.type = body.U32();
    return entry.hardwareLength <= kMaxHardwareLength && body.Complete();
}

std::vector<uint8_t> EncodeResolverRequest(PrivilegedOp op, const ResolverCacheRequest& request) {
    CWireWriter writer = Request(op);
    writer.U8(static_cast<uint8_t>(request.resolver));
    writer.U32(static_cast<uint32_t>(request.dnsmasqPid));
    writer.Text(request.unboundConfig);
    return writer.Frame();
}

bool DecodeResolverRequest(CWireReader& body, ResolverCacheRequest& request) {
    request = {};
    const uint8_t resolver = body.U8();
    const uint32_t pid = body.U32();
    request.unboundConfig = body.Text();
    request.resolver = static_cast<CachingResolver>(resolver);
    request.dnsmasqPid = pid > 0x7FFFFFFFu ? 0 : static_cast<pid_t>(pid);
    return resolver <= static_cast<uint8_t>(CachingResolver::Nscd) && pid <= 0x7FFFFFFFu && body.Complete();
}

std::vector<uint8_t> EncodeOpenArpSocket(uint32_t interfaceIndex) {
    CWireWriter writer = Request(PrivilegedOp::kOpenArpSocket);
    writer.U32(interfaceIndex);
    return writer.Frame();
}

bool DecodeOpenArpSocket(CWireReader& body, uint32_t& interfaceIndex) {
    interfaceIndex = body.U32();
    return interfaceIndex != 0 && interfaceIndex <= 0x7FFFFFFFu && body.Complete();
}

std::vector<uint8_t> EncodeLinkSetState(uint32_t interfaceIndex, bool up) {
    CWireWriter writer = Request(PrivilegedOp::kLinkSetState);
    writer.U32(interfaceIndex);
    writer.U8(up ? 1 : 0);
    return writer.Frame();
}

bool DecodeLinkSetState(CWireReader& body, uint32_t& interfaceIndex, bool& up) {
    interfaceIndex = body.U32();
    const uint8_t state = body.U8();
    up = state == 1;
    return interfaceIndex != 0 && state <= 1 && body.Complete();
}

std::vector<uint8_t> EncodeLinkSetAddress(uint32_t interfaceIndex, const std::vector<uint8_t>& address) {
    CWireWriter writer = Request(PrivilegedOp::kLinkSetAddress);
    writer.U32(interfaceIndex);
    const size_t length = std::min(address.size(), kMaxLinkAddressLength);
    writer.U8(static_cast<uint8_t>(length));
    writer.Bytes(address.data(), length);
    return writer.Frame();
}

bool DecodeLinkSetAddress(CWireReader& body, uint32_t& interfaceIndex, std::vector<uint8_t>& address) {
    interfaceIndex = body.U32();
    const uint8_t length = body.U8();
    if (length > kMaxLinkAddressLength) return false;
    address.assign(length, 0);
    body.Bytes(address.data(), length);
    return interfaceIndex != 0 && body.Complete();
}

std::vector<uint8_t> EncodeAnswer(const PrivilegedResult& result, bool withDescriptor) {
    CWireWriter writer;
    writer.U32(static_cast<uint32_t>(result.error));
    writer.U8(withDescriptor ? 1 : 0);
    writer.Text(result.message.substr(0, 512));
    return writer.Frame();
}

bool DecodeAnswer(const std::vector<uint8_t>& payload, PrivilegedResult& result, bool& withDescriptor) {
    CWireReader reader(payload);
    const uint32_t error = reader.U32();
    const uint8_t descriptor = reader.U8();
    result.message = reader.Text();
    withDescriptor = descriptor == 1;
    // errno values are small positive numbers; anything else is not an answer.
    result.error = error < 4096 ? static_cast<int>(error) : EPROTO;
    return reader.Complete() && descriptor <= 1 && error < 4096;
}

std::string HelperGreeting(PrivilegedClass value) {
    return "larkspur-helper " + std::to_string(kHelperProtocol) + " " + InfoOf(value).name;
}

}  // namespace platform
