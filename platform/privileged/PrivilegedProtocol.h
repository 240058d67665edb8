#pragma once
// Requests and answers on the helper's pipe (frames of Wire.h).
//
// Request payload: u16 operation code, then the operation's body:
//   close connection   u8 family (4 or 6), 16 bytes local address, u16 local
//                      port, 16 bytes remote address, u16 remote port
//                      (addresses and ports in network order, as sock_diag
//                      has them; an IPv4 address fills the first four bytes)
//   end process        u32 pid
//   raw ICMP socket    u8 family (4 or 6)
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
//   ARP socket         u32 interface index (1 ... 2^31 - 1)
//   link state         u32 interface index, u8 1 up / 0 down
//   link address       u32 interface index, u8 length, that many address bytes
//   (addresses always in network order, as the kernel has them)
// Answer payload: u32 errno (0 for success), u8 1 when a descriptor rides
// along (SCM_RIGHTS on the answer's first bytes), u16-prefixed message.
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

inline constexpr int kHelperProtocol = 1;
// The longest hardware address the kernel keeps (MAX_ADDR_LEN).
inline constexpr size_t kMaxLinkAddressLength = 32;

std::vector<uint8_t> EncodeCloseConnection(const SocketRow& row);
std::vector<uint8_t> EncodeEndProcess(pid_t pid);
std::vector<uint8_t> EncodeOpenRawIcmpSocket(bool ipv6);
// `op` is one of the route, neighbour or resolver codes the body belongs to.
std::vector<uint8_t> EncodeRoute(PrivilegedOp op, const Ipv4Route& route);
std::vector<uint8_t> EncodeNeighbour(PrivilegedOp op, const Ipv4Neighbour& entry);
std::vector<uint8_t> EncodeResolverRequest(PrivilegedOp op, const ResolverCacheRequest& request);
std::vector<uint8_t> EncodeOpenArpSocket(uint32_t interfaceIndex);
std::vector<uint8_t> EncodeLinkSetState(uint32_t interfaceIndex, bool up);
std::vector<uint8_t> EncodeLinkSetAddress(uint32_t interfaceIndex, const std::vector<uint8_t>& address);

// Bodies, read after the operation code; false when the body is malformed
// (short, too long, a family other than 4 or 6).
bool DecodeCloseConnection(CWireReader& body, SocketRow& row);
bool DecodeCloseConnectionInNamespace(CWireReader& body, SocketRow& row);
bool DecodeEndProcess(CWireReader& body, pid_t& pid);
bool DecodeOpenRawIcmpSocket(CWireReader& body, bool& ipv6);
// Also false for a prefix longer than 32 bits, more next hops or metric
// bytes than a route may have, a gateway family other than 0, 4 or 6, a hardware length over 8, a
// resolver that is not one of CachingResolver's or a pid with the top bit set.
bool DecodeRoute(CWireReader& body, Ipv4Route& route);
bool DecodeNeighbour(CWireReader& body, Ipv4Neighbour& entry);
bool DecodeResolverRequest(CWireReader& body, ResolverCacheRequest& request);
bool DecodeOpenArpSocket(CWireReader& body, uint32_t& interfaceIndex);
// Index 0 and a state byte other than 0 or 1 are malformed too.
bool DecodeLinkSetState(CWireReader& body, uint32_t& interfaceIndex, bool& up);
// Index 0 and an address longer than a link address can be are malformed too.
bool DecodeLinkSetAddress(CWireReader& body, uint32_t& interfaceIndex, std::vector<uint8_t>& address);

std::vector<uint8_t> EncodeAnswer(const PrivilegedResult& result, bool withDescriptor);
bool DecodeAnswer(const std::vector<uint8_t>& payload, PrivilegedResult& result, bool& withDescriptor);

std::string HelperGreeting(PrivilegedClass value);

}  // namespace platform
