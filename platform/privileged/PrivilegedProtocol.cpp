/*
 * Serialises the requests and answers that travel on the helper's pipe and holds the tables that
 * tie each class to its helper name and polkit action and each operation code to its class. Every
 * Encode* for a request starts from Request, so the payload opens with the u16 operation code; the
 * matching Decode* expects a reader already past that code. Decoders generally read every field of
 * a body before judging any, then end with body.Complete(), so a short, overlong or out-of-range
 * body yields false. Answers wrap an errno, a message and an optional result body, which
 * EncodeProbeOutcomes or EncodeHardwareAddress build without a frame header because EncodeAnswer
 * frames the whole answer.
 */
#include "platform/privileged/PrivilegedProtocol.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace platform {
namespace {

// InfoOf indexes this array by the enum's numeric value, so rows must stay in PrivilegedClass
// order and number exactly kPrivilegedClassCount; a new class needs its row at the matching
// position.
constexpr PrivilegedClassInfo kClasses[kPrivilegedClassCount] = {
    {PrivilegedClass::kCloseConnections, "close-connections", "org.larkspur.helper.close-connections"},
    {PrivilegedClass::kEndProcesses, "end-processes", "org.larkspur.helper.end-processes"},
    {PrivilegedClass::kEditNeighbours, "edit-neighbours", "org.larkspur.helper.edit-neighbours"},
    {PrivilegedClass::kEditRoutes, "edit-routes", "org.larkspur.helper.edit-routes"},
    {PrivilegedClass::kChangeLinks, "change-links", "org.larkspur.helper.change-links"},
    {PrivilegedClass::kFlushResolver, "flush-resolver", "org.larkspur.helper.flush-resolver"},
    {PrivilegedClass::kRawIcmp, "raw-icmp", "org.larkspur.helper.raw-icmp"},
};

// One row of the operation-to-class map that ClassOfOp searches.
struct OpClass {
    PrivilegedOp op;
    PrivilegedClass value;
};
// Every live operation code with its class. Codes absent here (the retired 3, 12 and 20-26, or any
// unknown number) make ClassOfOp return false. Detect MAC for either family belongs to
// kEditNeighbours, while only kSendProbe needs kRawIcmp.
constexpr OpClass kOpClasses[] = {
    {PrivilegedOp::kCloseConnection, PrivilegedClass::kCloseConnections},
    {PrivilegedOp::kCloseConnectionInNamespace, PrivilegedClass::kCloseConnections},
    {PrivilegedOp::kEndProcess, PrivilegedClass::kEndProcesses},
    {PrivilegedOp::kSendProbe, PrivilegedClass::kRawIcmp},
    {PrivilegedOp::kNeighbourSet, PrivilegedClass::kEditNeighbours},
    {PrivilegedOp::kNeighbourDelete, PrivilegedClass::kEditNeighbours},
    {PrivilegedOp::kDetectHardwareAddress, PrivilegedClass::kEditNeighbours},
    {PrivilegedOp::kIpv6NeighbourSet, PrivilegedClass::kEditNeighbours},
    {PrivilegedOp::kIpv6NeighbourDelete, PrivilegedClass::kEditNeighbours},
    {PrivilegedOp::kDetectIpv6HardwareAddress, PrivilegedClass::kEditNeighbours},
    {PrivilegedOp::kRouteAdd, PrivilegedClass::kEditRoutes},
    {PrivilegedOp::kRouteAppend, PrivilegedClass::kEditRoutes},
    {PrivilegedOp::kRouteReplace, PrivilegedClass::kEditRoutes},
    {PrivilegedOp::kRouteDelete, PrivilegedClass::kEditRoutes},
    {PrivilegedOp::kLinkSetState, PrivilegedClass::kChangeLinks},
    {PrivilegedOp::kLinkSetAddress, PrivilegedClass::kChangeLinks},
    {PrivilegedOp::kResolverFlush, PrivilegedClass::kFlushResolver},
    {PrivilegedOp::kResolverReload, PrivilegedClass::kFlushResolver},
};

// Starts a payload with the u16 operation code; every request encoder appends its body to this
// writer before calling Frame.
CWireWriter Request(PrivilegedOp op) {
    CWireWriter writer;
    writer.U16(static_cast<uint16_t>(op));
    return writer;
}

// Sets `ipv6` even for a bad byte, so callers must use the return value: only 4 and 6 are
// accepted, and 0 (none) is refused here.
bool ReadFamily(CWireReader& body, bool& ipv6) {
    const uint8_t family = body.U8();
    ipv6 = family == 6;
    return family == 4 || family == 6;
}

// u8 family (4, 6, or 0 for none when `none` may stand), 16 bytes, u32 scope.
void WriteAddress(CWireWriter& writer, const std::optional<CIpAddress>& address) {
    writer.U8(!address ? 0 : address->IsIpv6() ? 6 : 4);
    const CIpAddress value = address.value_or(CIpAddress{});
    writer.Bytes(value.address.data(), value.address.size());
    writer.U32(value.scope);
}

// Always consumes the full 21 bytes (family, 16 address bytes, u32 scope) before deciding, so the
// reader stays aligned for the next field even when the address is refused.
bool ReadAddress(CWireReader& reader, std::optional<CIpAddress>& address, bool noneAllowed) {
    const uint8_t family = reader.U8();
    CIpAddress value;
    reader.Bytes(value.address.data(), value.address.size());
    value.scope = reader.U32();
    value.family = family == 6 ? CIpAddress::kIpv6 : CIpAddress::kIpv4;
    address.reset();
    // A none is valid only where the caller allows it, and only when its bytes and scope are all
    // zero, exactly as WriteAddress emits it.
    if (family == 0) return noneAllowed && value.IsZero() && value.scope == 0;
    if (family != 4 && family != 6) return false;
    // An IPv4 address fills the first four bytes only; anything after them
    // would be a second meaning of the same request.
    if (family == 4 && std::any_of(value.address.begin() + 4, value.address.end(), [](uint8_t b) { return b; }))
        return false;
    address = value;
    return true;
}

// Bit 0 of a probe's flags byte; DecodeProbes refuses every other bit.
constexpr uint8_t kFlagDontFragment = 0x01;

}  // namespace

// `value` must be one of the enum's seven values, since there is no bounds check on the index.
const PrivilegedClassInfo& InfoOf(PrivilegedClass value) { return kClasses[static_cast<int>(value)]; }

// Linear match of a helper argument against each class's name; for example, "raw-icmp" gives
// kRawIcmp.
bool ClassByName(const std::string& name, PrivilegedClass& value) {
    for (const PrivilegedClassInfo& info : kClasses)
        if (name == info.name) {
            value = info.value;
            return true;
        }
    return false;
}

// Linear search through kOpClasses; the first row with a matching code wins, and no code appears
// twice.
bool ClassOfOp(uint16_t op, PrivilegedClass& value) {
    for (const OpClass& entry : kOpClasses)
        if (static_cast<uint16_t>(entry.op) == op) {
            value = entry.value;
            return true;
        }
    return false;
}

// Body: family byte, the two 16-byte addresses and the two raw ports. A nonzero `netns` selects
// operation 4 and appends the namespace as a trailing u32, while 0 selects operation 1 with no
// trailing field.
std::vector<uint8_t> EncodeCloseConnection(const SocketRow& row) {
    // A connection of another namespace names it after the tuple; one of the
    // helper's own keeps the request it always had.
    CWireWriter writer = Request(row.netns ? PrivilegedOp::kCloseConnectionInNamespace : PrivilegedOp::kCloseConnection);
    writer.U8(row.ipv6 ? 6 : 4);
    writer.Bytes(row.local, sizeof row.local);
    // The port is copied byte for byte instead of through U16, so the sock_diag byte order reaches
    // the helper unchanged.
    writer.Bytes(&row.localPort, 2);  // already in network order
    writer.Bytes(row.remote, sizeof row.remote);
    writer.Bytes(&row.remotePort, 2);
    if (row.netns) writer.U32(row.netns);
    return writer.Frame();
}

namespace {
// Zeroes the row first so that every field not carried on the wire is defined, then reads the
// tuple in the same order EncodeCloseConnection wrote it. A pid of -1 marks the row as not tied to
// any process.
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

// Operation 1: the tuple alone; any trailing bytes such as a namespace make Complete fail.
bool DecodeCloseConnection(CWireReader& body, SocketRow& row) { return DecodeTuple(body, row) && body.Complete(); }

// Operation 4: the tuple followed by a u32 namespace.
bool DecodeCloseConnectionInNamespace(CWireReader& body, SocketRow& row) {
    const bool family = DecodeTuple(body, row);
    row.netns = body.U32();
    // 0 would be the helper's own namespace, which has a request of its own.
    return family && row.netns != 0 && body.Complete();
}

// The pid travels as its unsigned 32-bit pattern.
std::vector<uint8_t> EncodeEndProcess(pid_t pid) {
    CWireWriter writer = Request(PrivilegedOp::kEndProcess);
    writer.U32(static_cast<uint32_t>(pid));
    return writer.Frame();
}

// The top-bit test keeps, for example, 0xFFFFFFFF from being cast to -1. Such a pid is stored as 0
// and the body is refused.
bool DecodeEndProcess(CWireReader& body, pid_t& pid) {
    const uint32_t value = body.U32();
    // A pid is positive; anything with the top bit set would turn negative
    // and address a process group.
    pid = value > 0x7FFFFFFFu ? 0 : static_cast<pid_t>(value);
    return value <= 0x7FFFFFFFu && body.Complete();
}

// Layout per probe: kind, a 21-byte address from WriteAddress, identifier, sequence, TTL, flags,
// data size and time-out, which is 35 bytes per probe after the count byte.
std::vector<uint8_t> EncodeProbes(const std::vector<ProbeRequest>& probes) {
    CWireWriter writer = Request(PrivilegedOp::kSendProbe);
    writer.U8(static_cast<uint8_t>(std::min<size_t>(probes.size(), 255)));
    for (const ProbeRequest& probe : probes) {
        writer.U8(static_cast<uint8_t>(probe.kind));
        WriteAddress(writer, probe.destination);
        writer.U16(probe.identifier);
        writer.U16(probe.sequence);
        writer.U8(probe.ttl);
        writer.U8(probe.dontFragment ? kFlagDontFragment : 0);
        writer.U32(probe.dataSize);
        writer.U32(probe.timeoutMs);
    }
    return writer.Frame();
}

// Only kIcmpEcho is accepted as a kind, and the destination may not be none, since ReadAddress is
// given noneAllowed = false.
bool DecodeProbes(CWireReader& body, std::vector<ProbeRequest>& probes) {
    probes.clear();
    const uint8_t count = body.U8();
    // kMaxProbesPerRequest is 1, so any count other than 1 is malformed.
    if (count == 0 || count > kMaxProbesPerRequest) return false;
    for (uint8_t i = 0; i < count; ++i) {
        ProbeRequest probe;
        const uint8_t kind = body.U8();
        std::optional<CIpAddress> destination;
        const bool address = ReadAddress(body, destination, false);
        probe.identifier = body.U16();
        probe.sequence = body.U16();
        probe.ttl = body.U8();
        const uint8_t flags = body.U8();
        probe.dataSize = body.U32();
        probe.timeoutMs = body.U32();
        // Each field is read before this check so the reader stays aligned. A flags byte of 0x03,
        // for example, fails because bit 1 is set.
        if (kind != static_cast<uint8_t>(ProbeKind::kIcmpEcho) || !address || (flags & ~kFlagDontFragment))
            return false;
        probe.kind = static_cast<ProbeKind>(kind);
        probe.destination = *destination;
        probe.dontFragment = flags & kFlagDontFragment;
        probes.push_back(probe);
    }
    return body.Complete();
}

// The count byte is capped at 255, matching its u8 width.
std::vector<uint8_t> EncodeProbeOutcomes(const std::vector<ProbeOutcome>& outcomes) {
    CWireWriter writer;
    writer.U8(static_cast<uint8_t>(std::min<size_t>(outcomes.size(), 255)));
    for (const ProbeOutcome& outcome : outcomes) {
        writer.U8(static_cast<uint8_t>(outcome.result));
        writer.U8(outcome.icmpType);
        writer.U8(outcome.icmpCode);
        WriteAddress(writer, outcome.from);
        writer.U32(outcome.roundTripMicroseconds);
        writer.U32(static_cast<uint32_t>(outcome.error));
    }
    const std::vector<uint8_t> frame = writer.Frame();
    // Frame prefixes a header; dropping its kFrameHeaderSize bytes leaves the bare result that
    // EncodeAnswer later places inside a framed answer.
    return std::vector<uint8_t>(frame.begin() + kFrameHeaderSize, frame.end());
}

// Reads a result body that DecodeAnswer has already unwrapped; the count rules match DecodeProbes.
bool DecodeProbeOutcomes(const std::vector<uint8_t>& bytes, std::vector<ProbeOutcome>& outcomes) {
    outcomes.clear();
    CWireReader reader(bytes);
    const uint8_t count = reader.U8();
    if (count == 0 || count > kMaxProbesPerRequest) return false;
    for (uint8_t i = 0; i < count; ++i) {
        ProbeOutcome outcome;
        const uint8_t result = reader.U8();
        outcome.icmpType = reader.U8();
        outcome.icmpCode = reader.U8();
        // The answering address may be none (family 0, all zero) for an outcome with no reply.
        const bool address = ReadAddress(reader, outcome.from, true);
        outcome.roundTripMicroseconds = reader.U32();
        const uint32_t error = reader.U32();
        // Results at or above kProbeResultCount and errnos of 4096 or more are refused, the same
        // errno bound DecodeAnswer applies.
        if (result >= kProbeResultCount || !address || error >= 4096) return false;
        outcome.result = static_cast<ProbeResult>(result);
        outcome.error = static_cast<int>(error);
        outcomes.push_back(outcome);
    }
    return reader.Complete();
}

// The IPv4 target is copied raw, 4 bytes in the caller's network order, between two host-value U32
// fields.
std::vector<uint8_t> EncodeDetectHardwareAddress(uint32_t interfaceIndex, uint32_t address, uint32_t timeoutMs) {
    CWireWriter writer = Request(PrivilegedOp::kDetectHardwareAddress);
    writer.U32(interfaceIndex);
    writer.Bytes(&address, 4);  // already in network order
    writer.U32(timeoutMs);
    return writer.Frame();
}

// No range checks here: any index, target or time-out passes as long as the body has exactly these
// 12 bytes.
bool DecodeDetectHardwareAddress(CWireReader& body, uint32_t& interfaceIndex, uint32_t& address,
                                 uint32_t& timeoutMs) {
    interfaceIndex = body.U32();
    address = 0;
    body.Bytes(&address, 4);
    timeoutMs = body.U32();
    return body.Complete();
}

// Only the 16 address bytes travel; no family or scope is written, and the decoder always rebuilds
// the target as IPv6.
std::vector<uint8_t> EncodeDetectIpv6HardwareAddress(uint32_t interfaceIndex, const CIpAddress& target,
                                                     uint32_t timeoutMs) {
    CWireWriter writer = Request(PrivilegedOp::kDetectIpv6HardwareAddress);
    writer.U32(interfaceIndex);
    writer.Bytes(target.address.data(), 16);
    writer.U32(timeoutMs);
    return writer.Frame();
}

// The target is built with FromIpv6 whatever the bytes are; judging what kind of address it is
// falls to the executor.
bool DecodeDetectIpv6HardwareAddress(CWireReader& body, uint32_t& interfaceIndex, CIpAddress& target,
                                     uint32_t& timeoutMs) {
    interfaceIndex = body.U32();
    uint8_t bytes[16] = {};
    body.Bytes(bytes, 16);
    target = CIpAddress::FromIpv6(bytes);
    timeoutMs = body.U32();
    return body.Complete();
}

// Result body of Detect MAC: a length byte of 6 followed by the six bytes, 7 bytes in total.
std::vector<uint8_t> EncodeHardwareAddress(const std::array<uint8_t, 6>& mac) {
    std::vector<uint8_t> bytes{static_cast<uint8_t>(mac.size())};
    bytes.insert(bytes.end(), mac.begin(), mac.end());
    return bytes;
}

// Accepts only exactly 7 bytes whose first byte is 6; anything else, including an empty body, is
// refused.
bool DecodeHardwareAddress(const std::vector<uint8_t>& bytes, std::array<uint8_t, 6>& mac) {
    if (bytes.size() != 1 + mac.size() || bytes[0] != mac.size()) return false;
    std::copy(bytes.begin() + 1, bytes.end(), mac.begin());
    return true;
}

namespace {

// An address as a family byte (0 none, 4, 6) and 16 bytes.
void WriteRouteAddress(CWireWriter& writer, const RouteAddress& address) {
    // Any family other than AF_INET or AF_INET6 is written as 0, meaning none, still followed by
    // all 16 bytes.
    writer.U8(address.family == AF_INET ? 4 : address.family == AF_INET6 ? 6 : 0);
    writer.Bytes(address.bytes.data(), address.bytes.size());
}

// False for an unknown family byte or an IPv4 address with bytes past its four.
bool ReadRouteAddress(CWireReader& body, RouteAddress& address) {
    const uint8_t family = body.U8();
    if (family != 0 && family != 4 && family != 6) return false;
    address.family = family == 4 ? AF_INET : family == 6 ? AF_INET6 : AF_UNSPEC;
    body.Bytes(address.bytes.data(), address.bytes.size());
    // Bytes beyond the family's width must be zero: a family of 4 requires bytes 4-15 to be zero,
    // and a none requires all 16 to be zero.
    const size_t used = family == 6 ? 16 : family == 4 ? 4 : 0;
    return std::all_of(address.bytes.begin() + used, address.bytes.end(), [](uint8_t b) { return b == 0; });
}

}  // namespace

// Body: family, table, destination, prefix length, TOS, metric, preferred source, protocol, type,
// scope, next-hop object, the counted hops, then the u16-prefixed raw metrics bytes.
std::vector<uint8_t> EncodeRoute(PrivilegedOp op, const KernelRoute& route) {
    CWireWriter writer = Request(op);
    writer.U8(route.family == AF_INET6 ? 6 : 4);
    writer.U32(route.table);
    WriteRouteAddress(writer, route.Destination());
    writer.U8(route.prefixLength);
    writer.U8(route.tos);
    writer.U32(route.metric);
    WriteRouteAddress(writer, route.PreferredSource());
    writer.U8(route.protocol);
    writer.U8(route.type);
    writer.U8(route.scope);
    writer.U32(route.nextHopObject);
    // More hops or metrics than a request carries make a body the helper
    // refuses as malformed, never a shortened route.
    writer.U8(static_cast<uint8_t>(std::min<size_t>(route.nextHops.size(), 255)));
    for (const RouteNextHop& hop : route.nextHops) {
        WriteRouteAddress(writer, hop.gateway);
        writer.U32(hop.interfaceIndex);
        writer.U8(hop.flags);
        writer.U8(hop.weight);
        writer.U32(hop.realm);
    }
    writer.U16(static_cast<uint16_t>(std::min<size_t>(route.metrics.size(), 0xffff)));
    writer.Bytes(route.metrics.data(), route.metrics.size());
    return writer.Frame();
}

// Starts from an empty route so no field of a previous use survives a refusal part-way through.
bool DecodeRoute(CWireReader& body, KernelRoute& route) {
    route = {};
    const uint8_t family = body.U8();
    if (family != 4 && family != 6) return false;
    route.family = family == 6 ? AF_INET6 : AF_INET;
    route.table = body.U32();
    RouteAddress destination, source;
    // Addresses of the route's own family, or none for the source.
    if (!ReadRouteAddress(body, destination) || destination.family != route.family) return false;
    route.prefixLength = body.U8();
    route.tos = body.U8();
    route.metric = body.U32();
    if (!ReadRouteAddress(body, source) || (source.IsSet() && source.family != route.family)) return false;
    if (route.family == AF_INET6) {
        route.destination6 = destination.bytes;
        if (source.IsSet()) route.preferredSource6 = source.bytes;
    } else {
        route.destination = destination.Ipv4Value();
        route.preferredSource = source.Ipv4Value();
    }
    route.protocol = body.U8();
    route.type = body.U8();
    route.scope = body.U8();
    route.nextHopObject = body.U32();
    const uint8_t hops = body.U8();
    // The counts are checked only after Ok, so a body that already ran short never drives a loop
    // or an allocation; kMaxNextHops and kMaxRouteMetricsBytes bound both.
    if (!body.Ok() || hops > kMaxNextHops) return false;
    for (uint8_t i = 0; i < hops; ++i) {
        RouteNextHop hop;
        // A gateway may be of either family or none, unlike the destination and source, which must
        // match the route.
        if (!ReadRouteAddress(body, hop.gateway)) return false;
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
    // MaxPrefixLength depends on the route's family, so the prefix check runs last, after the
    // family is known.
    return route.prefixLength <= route.MaxPrefixLength() && body.Complete();
}

// The length is clamped to kMaxHardwareLength, but the whole hardware array is always sent, so the
// body has a fixed size.
std::vector<uint8_t> EncodeNeighbour(PrivilegedOp op, const Ipv4Neighbour& entry) {
    CWireWriter writer = Request(op);
    writer.Bytes(&entry.address, 4);
    writer.U32(entry.interfaceIndex);
    writer.U8(static_cast<uint8_t>(std::min<uint32_t>(entry.hardwareLength, kMaxHardwareLength)));
    writer.Bytes(entry.hardware.data(), entry.hardware.size());
    writer.U32(entry.type);
    return writer.Frame();
}

// Reads the same fixed layout; a length byte above kMaxHardwareLength makes the body malformed.
bool DecodeNeighbour(CWireReader& body, Ipv4Neighbour& entry) {
    entry = {};
    body.Bytes(&entry.address, 4);
    entry.interfaceIndex = body.U32();
    entry.hardwareLength = body.U8();
    body.Bytes(entry.hardware.data(), entry.hardware.size());
    entry.type = body.U32();
    return entry.hardwareLength <= kMaxHardwareLength && body.Complete();
}

// Same layout as the IPv4 entry except the address field, which is 16 raw bytes; no family is
// written.
std::vector<uint8_t> EncodeIpv6Neighbour(PrivilegedOp op, const Neighbour& entry) {
    CWireWriter writer = Request(op);
    writer.Bytes(entry.address.address.data(), 16);
    writer.U32(entry.interfaceIndex);
    writer.U8(static_cast<uint8_t>(std::min<uint32_t>(entry.hardwareLength, kMaxHardwareLength)));
    writer.Bytes(entry.hardware.data(), entry.hardware.size());
    writer.U32(entry.type);
    return writer.Frame();
}

bool DecodeIpv6Neighbour(CWireReader& body, Neighbour& entry) {
    entry = {};
    uint8_t bytes[16] = {};
    body.Bytes(bytes, 16);
    entry.address = CIpAddress::FromIpv6(bytes);
    entry.interfaceIndex = body.U32();
    entry.hardwareLength = body.U8();
    body.Bytes(entry.hardware.data(), entry.hardware.size());
    entry.type = body.U32();
    return entry.hardwareLength <= kMaxHardwareLength && body.Complete();
}

// Body: resolver as a u8, the dnsmasq pid as a u32 pattern, then the unbound configuration path as
// text.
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
    // As in DecodeEndProcess, a pid with the top bit set is stored as 0 and the body is refused.
    // The resolver is cast before it is checked, but a value above Nscd makes the whole result
    // false.
    request.dnsmasqPid = pid > 0x7FFFFFFFu ? 0 : static_cast<pid_t>(pid);
    return resolver <= static_cast<uint8_t>(CachingResolver::Nscd) && pid <= 0x7FFFFFFFu && body.Complete();
}

std::vector<uint8_t> EncodeLinkSetState(uint32_t interfaceIndex, bool up) {
    CWireWriter writer = Request(PrivilegedOp::kLinkSetState);
    writer.U32(interfaceIndex);
    writer.U8(up ? 1 : 0);
    return writer.Frame();
}

// Only 1 means up and 0 means down; a state byte of 2, for example, is refused, as is interface
// index 0.
bool DecodeLinkSetState(CWireReader& body, uint32_t& interfaceIndex, bool& up) {
    interfaceIndex = body.U32();
    const uint8_t state = body.U8();
    up = state == 1;
    return interfaceIndex != 0 && state <= 1 && body.Complete();
}

std::vector<uint8_t> EncodeLinkSetAddress(uint32_t interfaceIndex, const std::vector<uint8_t>& address) {
    CWireWriter writer = Request(PrivilegedOp::kLinkSetAddress);
    writer.U32(interfaceIndex);
    // Longer input is cut to kMaxLinkAddressLength; a 40-byte vector, for example, is sent as its
    // first 32 bytes with a length byte of 32, so the body always matches its own length byte.
    const size_t length = std::min(address.size(), kMaxLinkAddressLength);
    writer.U8(static_cast<uint8_t>(length));
    writer.Bytes(address.data(), length);
    return writer.Frame();
}

bool DecodeLinkSetAddress(CWireReader& body, uint32_t& interfaceIndex, std::vector<uint8_t>& address) {
    interfaceIndex = body.U32();
    const uint8_t length = body.U8();
    // The length is checked before `assign`, so a bad length byte never sizes the vector.
    if (length > kMaxLinkAddressLength) return false;
    address.assign(length, 0);
    body.Bytes(address.data(), length);
    return interfaceIndex != 0 && body.Complete();
}

// The message is cut to 512 bytes and the body to 1024 bytes. The u16 length equals the bytes
// actually written, so a 2000-byte body travels as a length of 1024 followed by 1024 bytes.
std::vector<uint8_t> EncodeAnswer(const PrivilegedResult& result, const std::vector<uint8_t>& body) {
    CWireWriter writer;
    writer.U32(static_cast<uint32_t>(result.error));
    writer.Text(result.message.substr(0, 512));
    writer.U16(static_cast<uint16_t>(std::min<size_t>(body.size(), 1024)));
    writer.Bytes(body.data(), std::min<size_t>(body.size(), 1024));
    return writer.Frame();
}

bool DecodeAnswer(const std::vector<uint8_t>& payload, PrivilegedResult& result, std::vector<uint8_t>& body) {
    CWireReader reader(payload);
    const uint32_t error = reader.U32();
    result.message = reader.Text();
    const uint16_t length = reader.U16();
    // If the reader has already run short, the body stays empty instead of being sized from a
    // length that was never read.
    body.assign(reader.Ok() ? length : 0, 0);
    reader.Bytes(body.data(), body.size());
    // errno values are small positive numbers; anything else is not an answer.
    result.error = error < 4096 ? static_cast<int>(error) : EPROTO;
    return reader.Complete() && error < 4096;
}

// For kRawIcmp this gives "larkspur-helper 2 raw-icmp".
std::string HelperGreeting(PrivilegedClass value) {
    return "larkspur-helper " + std::to_string(kHelperProtocol) + " " + InfoOf(value).name;
}

}  // namespace platform
