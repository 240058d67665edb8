#pragma once
// Requests and answers on the helper's pipe (frames of Wire.h).
//
// Request payload: u16 operation code, then the operation's body:
//   close connection   u8 family (4 or 6), 16 bytes local address, u16 local
//                      port, 16 bytes remote address, u16 remote port
//                      (addresses and ports in network order, as sock_diag
//                      has them; an IPv4 address fills the first four bytes)
//   end process        u32 pid
//   probe              u8 count (1 ... kMaxProbesPerRequest), then per probe:
//                      u8 kind (ProbeKind), u8 family (4 or 6), 16 bytes
//                      destination, u32 scope (IPv6 link-local; else 0),
//                      u16 identifier, u16 sequence, u8 TTL or hop limit,
//                      u8 flags (bit 0: don't fragment; no others), u32 data
//                      size, u32 time-out in ms
//                      (a later kind adds its own fields after these)
//   route add, append, replace, delete
//                      u32 table, 4 bytes destination, u8 prefix length,
//                      u8 TOS, u32 metric, 4 bytes preferred source, u8
//                      protocol, u8 type, u8 scope, u32 next-hop object,
//                      u8 next-hop count (at most kMaxNextHops), per hop: u8
//                      gateway family (0 none, 4, 6), 16 gateway bytes, u32
//                      interface index, u8 flags, u8 weight, u32 realm; then
//                      u16-prefixed route metrics (at most kMaxRouteMetricsBytes)
//   neighbour set, delete
//                      4 bytes address, u32 interface index, u8 hardware
//                      length (0-8), 8 hardware bytes, u32 type
//   resolver flush, reload
//                      u8 resolver, u32 dnsmasq pid, u16-prefixed unbound
//                      configuration path
//   detect hardware address
//                      u32 interface index, 4 bytes target, u32 time-out in ms
//   link state         u32 interface index, u8 1 up / 0 down
//   link address       u32 interface index, u8 length, that many address bytes
//   (addresses always in network order, as the kernel has them)
// Answer payload: u32 errno (0 for success), u16-prefixed message,
// u16-prefixed result (empty but for these):
//   probe              u8 count, then per outcome: u8 result (ProbeResult),
//                      u8 ICMP type, u8 ICMP code, u8 family of the answering
//                      address (0 none, 4, 6), 16 bytes address, u32 scope,
//                      u32 round trip in microseconds, u32 errno
//   detect hardware address
//                      u8 length (6), the hardware address
// Nothing else ever travels: no descriptor, no file.
// The helper's first answer, before any request, is its greeting: errno 0
// and "larkspur-helper <protocol> <class>".
#include <cstdint>
#include <string>
#include <vector>

#include "platform/SocketTable.h"
#include "platform/dnscache/ResolverCache.h"
#include "platform/neighbour/NeighbourTable.h"
#include "platform/privileged/PrivilegedOps.h"
#include "platform/privileged/Wire.h"
#include "platform/route/RouteTable.h"

namespace platform {

// 2: probes and Detect MAC run in the helper; answers carry a result, never a descriptor.
inline constexpr int kHelperProtocol = 2;
// Probes one request may carry (one for now; the format leaves room for more).
inline constexpr size_t kMaxProbesPerRequest = 1;
// The longest hardware address the kernel keeps (MAX_ADDR_LEN).
inline constexpr size_t kMaxLinkAddressLength = 32;

std::vector<uint8_t> EncodeCloseConnection(const SocketRow& row);
std::vector<uint8_t> EncodeEndProcess(pid_t pid);
std::vector<uint8_t> EncodeProbes(const std::vector<ProbeRequest>& probes);
// `op` is one of the route, neighbour or resolver codes the body belongs to.
std::vector<uint8_t> EncodeRoute(PrivilegedOp op, const KernelRoute& route);
std::vector<uint8_t> EncodeNeighbour(PrivilegedOp op, const Ipv4Neighbour& entry);
std::vector<uint8_t> EncodeIpv6Neighbour(PrivilegedOp op, const Neighbour& entry);
std::vector<uint8_t> EncodeResolverRequest(PrivilegedOp op, const ResolverCacheRequest& request);
std::vector<uint8_t> EncodeDetectHardwareAddress(uint32_t interfaceIndex, uint32_t address, uint32_t timeoutMs);
std::vector<uint8_t> EncodeDetectIpv6HardwareAddress(uint32_t interfaceIndex, const CIpAddress& target,
                                                     uint32_t timeoutMs);
std::vector<uint8_t> EncodeLinkSetState(uint32_t interfaceIndex, bool up);
std::vector<uint8_t> EncodeLinkSetAddress(uint32_t interfaceIndex, const std::vector<uint8_t>& address);

// Bodies, read after the operation code; false when the body is malformed
// (short, too long, a family other than 4 or 6).
bool DecodeCloseConnection(CWireReader& body, SocketRow& row);
bool DecodeCloseConnectionInNamespace(CWireReader& body, SocketRow& row);
bool DecodeEndProcess(CWireReader& body, pid_t& pid);
// Also false for a count of 0 or over kMaxProbesPerRequest, an unknown
// kind, flags beyond bit 0, an IPv4 destination with bytes past the fourth.
bool DecodeProbes(CWireReader& body, std::vector<ProbeRequest>& probes);
// Also false for a prefix longer than 32 bits, more next hops or metric
// bytes than a route may have, a gateway family other than 0, 4 or 6, a hardware length over 8, a
// resolver that is not one of CachingResolver's or a pid with the top bit set.
bool DecodeRoute(CWireReader& body, KernelRoute& route);
bool DecodeNeighbour(CWireReader& body, Ipv4Neighbour& entry);
// The address is always read as IPv6 (16 bytes); the checks of its kind are
// the executor's (DirectOps).
bool DecodeIpv6Neighbour(CWireReader& body, Neighbour& entry);
bool DecodeResolverRequest(CWireReader& body, ResolverCacheRequest& request);
bool DecodeDetectHardwareAddress(CWireReader& body, uint32_t& interfaceIndex, uint32_t& address,
                                 uint32_t& timeoutMs);
bool DecodeDetectIpv6HardwareAddress(CWireReader& body, uint32_t& interfaceIndex, CIpAddress& target,
                                     uint32_t& timeoutMs);
// Index 0 and a state byte other than 0 or 1 are malformed too.
bool DecodeLinkSetState(CWireReader& body, uint32_t& interfaceIndex, bool& up);
// Index 0 and an address longer than a link address can be are malformed too.
bool DecodeLinkSetAddress(CWireReader& body, uint32_t& interfaceIndex, std::vector<uint8_t>& address);

// Results carried by an answer (bytes without frame header).
std::vector<uint8_t> EncodeProbeOutcomes(const std::vector<ProbeOutcome>& outcomes);
bool DecodeProbeOutcomes(const std::vector<uint8_t>& bytes, std::vector<ProbeOutcome>& outcomes);
std::vector<uint8_t> EncodeHardwareAddress(const std::array<uint8_t, 6>& mac);
bool DecodeHardwareAddress(const std::vector<uint8_t>& bytes, std::array<uint8_t, 6>& mac);

std::vector<uint8_t> EncodeAnswer(const PrivilegedResult& result, const std::vector<uint8_t>& body = {});
bool DecodeAnswer(const std::vector<uint8_t>& payload, PrivilegedResult& result, std::vector<uint8_t>& body);

std::string HelperGreeting(PrivilegedClass value);

}  // namespace platform
