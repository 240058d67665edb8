/*
 * Reads, changes and watches the kernel's routing tables over rtnetlink with libmnl. RouteSocket
 * carries one request and all of its answers. PutRouteRequest, PutNextHops and PutGateway encode a
 * KernelRoute into a route message, and RouteFromMessage, ReadNextHops and ReadMultipath decode
 * the same fields back. NetlinkRouteTable dumps routes and asks for the best interface on one
 * long-lived socket, but hands every change to GetPrivilegedOps. The plain AddKernelRoute to
 * DeleteKernelRoute functions validate through Change on a socket of their own per call.
 * NetlinkRouteChangeMonitor joins the route notification groups and pairs its socket with an
 * eventfd, so Cancel can wake a blocked poll.
 */
#include "platform/route/RouteTable.h"

#include <arpa/inet.h>
#include <libmnl/libmnl.h>
#include <linux/netlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/privileged/PrivilegedOps.h"

namespace platform {
namespace {

// A bound rtnetlink socket. Answers are taken only from the kernel and for
// the request's sequence number (mnl_cb_run checks both).
class RouteSocket {
public:
    RouteSocket() = default;
    // Closes only a socket that Open bound; after a failed bind m_socket is already null again.
    ~RouteSocket() {
        if (m_socket) mnl_socket_close(m_socket);
    }
    // Not copyable: two copies would both close the one socket.
    RouteSocket(const RouteSocket&) = delete;
    RouteSocket& operator=(const RouteSocket&) = delete;

    // Returns 0 at once when a socket is already bound, so Exchange can call it before every
    // request; a failed bind leaves no socket behind, so a later call tries again.
    int Open() {
        if (m_socket) return 0;
        m_socket = mnl_socket_open2(NETLINK_ROUTE, SOCK_CLOEXEC);
        if (!m_socket) return errno;
        if (mnl_socket_bind(m_socket, 0, MNL_SOCKET_AUTOPID) < 0) {
            // Saved before mnl_socket_close, which may overwrite errno.
            const int error = errno;
            mnl_socket_close(m_socket);
            m_socket = nullptr;
            return error;
        }
        // Lets the kernel filter a dump by the table asked for (older kernels ignore it).
        int on = 1;
        // A failure here is ignored: a dump without the kernel's filter still holds every route
        // asked for.
        mnl_socket_setsockopt(m_socket, NETLINK_GET_STRICT_CHK, &on, sizeof on);
        // The port id the kernel gave the autobound socket; mnl_cb_run rejects any answer
        // addressed to another port.
        m_portId = mnl_socket_get_portid(m_socket);
        // Room for one large dump datagram, since each recvfrom takes a single datagram into this
        // buffer.
        m_buffer.resize(256 * 1024);
        return 0;
    }

    // Sends `request` and runs `callback` on every answer until the dump ends
    // or the acknowledgement arrives; 0 or the errno.
    int Exchange(nlmsghdr* request, mnl_cb_t callback, void* data) {
        // The socket is opened lazily, on the first exchange.
        if (int error = Open()) return error;
        // Each request gets a fresh number; an answer carrying another number makes mnl_cb_run
        // return an error, which ends the exchange.
        request->nlmsg_seq = ++m_sequence;
        if (mnl_socket_sendto(m_socket, request, request->nlmsg_len) < 0) return errno;
        for (;;) {
            const ssize_t length = mnl_socket_recvfrom(m_socket, m_buffer.data(), m_buffer.size());
            if (length < 0) {
                // Only the receive is retried on a signal; the request is never sent twice.
                if (errno == EINTR) continue;
                return errno;
            }
            // With a null callback (every change) only the control messages count: an error
            // message with code 0 (the acknowledgement) or NLMSG_DONE stops, and a nonzero code
            // fails with that errno.
            const int result = mnl_cb_run(m_buffer.data(), length, m_sequence, m_portId, callback, data);
            // errno holds the kernel's answer here, for example EEXIST for an add with NLM_F_EXCL
            // when the key exists.
            if (result < 0) return errno;
            // MNL_CB_OK: more datagrams of the dump follow, so receive again.
            if (result == MNL_CB_STOP) return 0;
        }
    }

private:
    mnl_socket* m_socket = nullptr;
    unsigned m_portId = 0;
    // Seeded from the clock; Exchange increments first, so the first request carries the seed plus
    // one.
    unsigned m_sequence = static_cast<unsigned>(std::time(nullptr));
    std::vector<char> m_buffer;
};

// A gateway of the route's family goes as RTA_GATEWAY of 4 or 16 bytes, and an IPv6 gateway of an
// IPv4 route goes as RTA_VIA. An unset gateway, or an IPv4 gateway on an IPv6 route, puts nothing.
void PutGateway(nlmsghdr* header, uint8_t routeFamily, const RouteAddress& gateway) {
    if (gateway.family == routeFamily) {
        mnl_attr_put(header, RTA_GATEWAY, gateway.family == AF_INET6 ? 16 : 4, gateway.bytes.data());
    } else if (gateway.family == AF_INET6) {
        // An IPv4 route through an IPv6 next hop names it with RTA_VIA.
        alignas(4) uint8_t via[sizeof(rtvia) + 16];
        auto* value = reinterpret_cast<rtvia*>(via);
        value->rtvia_family = AF_INET6;
        std::memcpy(value->rtvia_addr, gateway.bytes.data(), 16);
        mnl_attr_put(header, RTA_VIA, sizeof via, via);
    }
}

// The next hops of `route` as the kernel takes them: one hop as attributes
// of the message (its onlink flag in rtm_flags), several as RTA_MULTIPATH.
// Only onlink is a flag a user sets; the kernel refuses dead and linkdown.
void PutNextHops(nlmsghdr* header, rtmsg* message, const KernelRoute& route) {
    // A next-hop object stands for every hop: nextHops is not sent at all then.
    if (route.nextHopObject) {
        mnl_attr_put_u32(header, RTA_NH_ID, route.nextHopObject);
        return;
    }
    if (route.nextHops.size() == 1) {
        const RouteNextHop& hop = route.nextHops.front();
        // Only onlink is copied; the weight of a lone hop is not sent.
        message->rtm_flags |= hop.flags & RTNH_F_ONLINK;
        PutGateway(header, route.family, hop.gateway);
        if (hop.interfaceIndex) mnl_attr_put_u32(header, RTA_OIF, hop.interfaceIndex);
        if (hop.realm) mnl_attr_put_u32(header, RTA_FLOW, hop.realm);
        return;
    }
    // No hops (blackhole, unreachable and the like): no gateway, interface or multipath attribute.
    if (route.nextHops.empty()) return;
    // Each rtnexthop header is written in place at the tail, its gateway and flow attributes are
    // appended after it, and then its length is patched to cover both.
    nlattr* multipath = mnl_attr_nest_start(header, RTA_MULTIPATH);
    for (const RouteNextHop& hop : route.nextHops) {
        auto* entry = static_cast<rtnexthop*>(mnl_nlmsg_get_payload_tail(header));
        // Growing nlmsg_len first reserves the header, so the attributes put next land behind it.
        header->nlmsg_len += MNL_ALIGN(sizeof(rtnexthop));
        entry->rtnh_flags = hop.flags & RTNH_F_ONLINK;
        // The kernel keeps weight - 1, and a weight of 0 goes out as 1; for example weight 3 is
        // sent as rtnh_hops 2, which ReadMultipath turns back into 3.
        entry->rtnh_hops = static_cast<uint8_t>(hop.weight > 0 ? hop.weight - 1 : 0);
        entry->rtnh_ifindex = static_cast<int>(hop.interfaceIndex);
        PutGateway(header, route.family, hop.gateway);
        if (hop.realm) mnl_attr_put_u32(header, RTA_FLOW, hop.realm);
        // Measured from the start of the entry to the new tail, so it covers the aligned header
        // and every attribute of this hop.
        entry->rtnh_len = static_cast<unsigned short>(static_cast<char*>(mnl_nlmsg_get_payload_tail(header)) -
                                                      reinterpret_cast<char*>(entry));
    }
    // Sets the RTA_MULTIPATH length to span all hops written since the nest started.
    mnl_attr_nest_end(header, multipath);
}

// Builds a route request. A delete names everything the route was read
// with except its metrics, so the kernel removes that route and no other
// (a kind of 0 would match any kind: local, broadcast, multicast).
nlmsghdr* PutRouteRequest(char* buffer, uint16_t type, uint16_t flags, const KernelRoute& route) {
    // Attributes are put without a size check; the limits Change enforces keep the message inside
    // the caller's buffer.
    nlmsghdr* header = mnl_nlmsg_put_header(buffer);
    header->nlmsg_type = type;
    // NLM_F_ACK makes the kernel answer even a success, and that acknowledgement is what ends
    // Exchange.
    header->nlmsg_flags = NLM_F_REQUEST | NLM_F_ACK | flags;
    auto* message = static_cast<rtmsg*>(mnl_nlmsg_put_extra_header(header, sizeof(rtmsg)));
    message->rtm_family = route.family;
    message->rtm_dst_len = route.prefixLength;
    message->rtm_tos = route.tos;
    // rtm_table holds one byte, so tables 256 and up go as RT_TABLE_UNSPEC there; table 1000, for
    // example, sends rtm_table 0 and an RTA_TABLE of 1000.
    message->rtm_table = route.table < 256 ? static_cast<uint8_t>(route.table) : uint8_t(RT_TABLE_UNSPEC);
    message->rtm_protocol = route.protocol;
    message->rtm_type = route.type;
    message->rtm_scope = route.scope;
    // Sent for every table, so the full number is always the one the kernel uses.
    mnl_attr_put_u32(header, RTA_TABLE, route.table);
    const size_t addressLength = route.family == AF_INET6 ? 16 : 4;
    // A prefix of 0 (a default route) sends no destination.
    if (route.prefixLength > 0) mnl_attr_put(header, RTA_DST, addressLength, route.Destination().bytes.data());
    // Metric 0 and an unset preferred source are left out of the message.
    if (route.metric) mnl_attr_put_u32(header, RTA_PRIORITY, route.metric);
    if (const RouteAddress source = route.PreferredSource(); source.IsSet())
        mnl_attr_put(header, RTA_PREFSRC, addressLength, source.bytes.data());
    PutNextHops(header, message, route);
    if (type != RTM_DELROUTE && !route.metrics.empty())
        mnl_attr_put(header, RTA_METRICS, route.metrics.size(), route.metrics.data());
    return header;
}

// A request of at most kMaxNextHops hops and kMaxRouteMetricsBytes of
// metrics fits the buffer with room to spare.
int Change(RouteSocket& socket, uint16_t type, uint16_t flags, const KernelRoute& route) {
    // EINVAL before anything is built: another family, a prefix longer than 32 or 128, or more
    // hops or metric bytes than the limits.
    if ((route.family != AF_INET && route.family != AF_INET6) || route.prefixLength > route.MaxPrefixLength() ||
        route.nextHops.size() > kMaxNextHops || route.metrics.size() > kMaxRouteMetricsBytes)
        return EINVAL;
    // A default KernelRoute is RTN_UNICAST, so this stops only a record whose kind was read or set
    // as unspecified.
    if (type == RTM_DELROUTE && route.type == RTN_UNSPEC) return EINVAL;
    alignas(4) char buffer[MNL_SOCKET_BUFFER_SIZE];
    nlmsghdr* request = PutRouteRequest(buffer, type, flags, route);
    // No callback: only the acknowledgement or the kernel's error ends the exchange.
    return socket.Exchange(request, nullptr, nullptr);
}

// The payload length must match the family (4 for IPv4, 16 for IPv6); anything else gives an unset
// address. The IPv4 value stays in network order.
RouteAddress ReadGatewayAttribute(const nlattr* attribute, uint8_t family) {
    const size_t length = mnl_attr_get_payload_len(attribute);
    const auto* payload = static_cast<const uint8_t*>(mnl_attr_get_payload(attribute));
    if (family == AF_INET && length == 4) {
        uint32_t value;
        std::memcpy(&value, payload, 4);
        return RouteAddress::Ipv4(value);
    }
    if (family == AF_INET6 && length == 16) return RouteAddress::Ipv6(payload);
    return {};
}

// Payload is the rtvia family followed by the address; shorter than rtvia, or an address length
// other than 4 or 16 for its family, gives an unset address.
RouteAddress ReadVia(const nlattr* attribute) {
    const size_t length = mnl_attr_get_payload_len(attribute);
    if (length < sizeof(rtvia)) return {};
    const auto* payload = static_cast<const uint8_t*>(mnl_attr_get_payload(attribute));
    uint16_t family = 0;
    // Copied out because the payload need not be aligned for a 16-bit read.
    std::memcpy(&family, payload, sizeof family);
    const uint8_t* address = payload + sizeof(rtvia);
    const size_t addressLength = length - sizeof(rtvia);
    if (family == AF_INET && addressLength == 4) {
        uint32_t value;
        std::memcpy(&value, address, 4);
        return RouteAddress::Ipv4(value);
    }
    if (family == AF_INET6 && addressLength == 16) return RouteAddress::Ipv6(address);
    return {};
}

// Calls `onAttribute` for every attribute in [begin, end).
template <typename Visit>
void ForEachAttributeIn(const char* begin, const char* end, Visit onAttribute) {
    // mnl_attr_ok requires the attribute header and its own stated length to fit in what is left,
    // so the walk stops at the end or at the first malformed attribute.
    for (auto* attribute = reinterpret_cast<const nlattr*>(begin);
         mnl_attr_ok(attribute, static_cast<int>(end - reinterpret_cast<const char*>(attribute)));
         attribute = mnl_attr_next(attribute))
        onAttribute(attribute);
}

// Calls `onAttribute` for every attribute after a route message's header.
template <typename Visit>
void ForEachRouteAttribute(const nlmsghdr* header, Visit onAttribute) {
    // Attributes start after the aligned rtmsg and end at the message's tail.
    ForEachAttributeIn(static_cast<const char*>(mnl_nlmsg_get_payload_offset(header, sizeof(rtmsg))),
                       static_cast<const char*>(mnl_nlmsg_get_payload_tail(header)), onAttribute);
}

// Every hop of an RTA_MULTIPATH attribute; a hop whose length runs past the
// attribute ends the walk.
void ReadMultipath(const nlattr* multipath, uint8_t family, std::vector<RouteNextHop>& hops) {
    // Appends to `hops`; hops already there stay.
    const char* at = static_cast<const char*>(mnl_attr_get_payload(multipath));
    const char* end = at + mnl_attr_get_payload_len(multipath);
    // A full rtnexthop header must remain before one is read.
    while (static_cast<size_t>(end - at) >= sizeof(rtnexthop)) {
        rtnexthop entry;
        // Copied because an entry inside the attribute need not be aligned.
        std::memcpy(&entry, at, sizeof entry);
        // A length below the header or beyond what remains stops the walk; hops read so far are
        // kept.
        if (entry.rtnh_len < sizeof(rtnexthop) || entry.rtnh_len > static_cast<size_t>(end - at)) break;
        RouteNextHop hop;
        hop.interfaceIndex = static_cast<uint32_t>(entry.rtnh_ifindex);
        hop.flags = entry.rtnh_flags;
        hop.weight = static_cast<uint8_t>(entry.rtnh_hops + 1);
        // The hop's own attributes lie between its aligned header and its rtnh_len; when both
        // RTA_GATEWAY and RTA_VIA appear, the later one wins.
        ForEachAttributeIn(at + RTNH_ALIGN(sizeof(rtnexthop)), at + entry.rtnh_len, [&](const nlattr* attribute) {
            switch (mnl_attr_get_type(attribute)) {
            case RTA_GATEWAY: hop.gateway = ReadGatewayAttribute(attribute, family); break;
            case RTA_VIA: hop.gateway = ReadVia(attribute); break;
            case RTA_FLOW:
                if (mnl_attr_get_payload_len(attribute) == 4) hop.realm = mnl_attr_get_u32(attribute);
                break;
            default: break;
            }
        });
        hops.push_back(hop);
        // Ends when the aligned length reaches the remaining bytes, so `at` never passes `end`;
        // with 20 bytes left, a length of 18 aligns to 20 and this hop is the last.
        if (static_cast<size_t>(RTNH_ALIGN(entry.rtnh_len)) >= static_cast<size_t>(end - at)) break;
        at += RTNH_ALIGN(entry.rtnh_len);
    }
}

// The next hops of a route message whose fixed part is known to be there.
std::vector<RouteNextHop> ReadNextHops(const nlmsghdr& header, const rtmsg& message) {
    // Top-level hop attributes gather in `single`, while RTA_MULTIPATH fills `hops`; once any
    // multipath hop is read, `single` is dropped.
    std::vector<RouteNextHop> hops;
    RouteNextHop single;
    bool haveSingle = false;
    ForEachRouteAttribute(&header, [&](const nlattr* attribute) {
        switch (mnl_attr_get_type(attribute)) {
        case RTA_GATEWAY:
            single.gateway = ReadGatewayAttribute(attribute, message.rtm_family);
            // An unreadable gateway does not make a hop by itself, but a hop found earlier is not
            // undone.
            haveSingle = haveSingle || single.gateway.IsSet();
            break;
        case RTA_VIA:
            single.gateway = ReadVia(attribute);
            haveSingle = haveSingle || single.gateway.IsSet();
            break;
        case RTA_OIF:
            if (mnl_attr_get_payload_len(attribute) == 4) {
                single.interfaceIndex = mnl_attr_get_u32(attribute);
                // An interface alone makes a hop: a route on the link with no gateway.
                haveSingle = true;
            }
            break;
        case RTA_FLOW:
            if (mnl_attr_get_payload_len(attribute) == 4) single.realm = mnl_attr_get_u32(attribute);
            break;
        case RTA_MULTIPATH: ReadMultipath(attribute, message.rtm_family, hops); break;
        default: break;
        }
    });
    // A route with neither gateway nor interface (blackhole and the like) gets no hop.
    if (hops.empty() && haveSingle) {
        // The hop's flags of a single-path route travel in rtm_flags.
        single.flags = static_cast<uint8_t>(message.rtm_flags & 0xff);
        hops.push_back(single);
    }
    return hops;
}

}  // namespace

// The four bytes are copied as given, with no byte-order change; the other twelve stay zero.
RouteAddress RouteAddress::Ipv4(uint32_t networkOrder) {
    RouteAddress address;
    address.family = AF_INET;
    std::memcpy(address.bytes.data(), &networkOrder, 4);
    return address;
}

// Reads exactly 16 bytes from `bytes`.
RouteAddress RouteAddress::Ipv6(const uint8_t bytes[16]) {
    RouteAddress address;
    address.family = AF_INET6;
    std::memcpy(address.bytes.data(), bytes, 16);
    return address;
}

uint32_t RouteAddress::Ipv4Value() const {
    if (family != AF_INET) return 0;
    uint32_t value;
    std::memcpy(&value, bytes.data(), 4);
    return value;
}

// INET6_ADDRSTRLEN holds the longest text of either family.
std::string RouteAddress::Text() const {
    if (!IsSet()) return {};
    char text[INET6_ADDRSTRLEN] = {};
    inet_ntop(family, bytes.data(), text, sizeof text);
    return text;
}

// Only the family's bytes are compared (4 for IPv4), so bytes past the fourth never matter; two
// unset addresses compare equal.
bool RouteAddress::operator==(const RouteAddress& other) const {
    if (family != other.family) return false;
    const size_t length = family == AF_INET ? 4 : family == AF_INET6 ? 16 : 0;
    return std::memcmp(bytes.data(), other.bytes.data(), length) == 0;
}

// Of the flags only onlink counts, so dead or linkdown set by the kernel does not make hops
// differ.
bool RouteNextHop::operator==(const RouteNextHop& other) const {
    return gateway == other.gateway && interfaceIndex == other.interfaceIndex &&
           (flags & RTNH_F_ONLINK) == (other.flags & RTNH_F_ONLINK) && weight == other.weight && realm == other.realm;
}

// An IPv6 gateway yields 0 here through Ipv4Value.
uint32_t KernelRoute::FirstGateway() const { return nextHops.empty() ? 0 : nextHops.front().gateway.Ipv4Value(); }
uint32_t KernelRoute::FirstInterface() const { return nextHops.empty() ? 0 : nextHops.front().interfaceIndex; }

// Any family other than AF_INET6 is read from the 32-bit field.
RouteAddress KernelRoute::Destination() const {
    return family == AF_INET6 ? RouteAddress::Ipv6(destination6.data()) : RouteAddress::Ipv4(destination);
}

// An all-zero IPv6 source or an IPv4 source of 0 means none, so the result is unset.
RouteAddress KernelRoute::PreferredSource() const {
    if (family == AF_INET6) {
        const bool none = std::all_of(preferredSource6.begin(), preferredSource6.end(), [](uint8_t b) { return b == 0; });
        return none ? RouteAddress{} : RouteAddress::Ipv6(preferredSource6.data());
    }
    return preferredSource ? RouteAddress::Ipv4(preferredSource) : RouteAddress{};
}

// Destination compares only the family's bytes, so an IPv4 route's destination6 never matters.
bool SameRouteKey(const KernelRoute& a, const KernelRoute& b) {
    return a.family == b.family && a.table == b.table && a.Destination() == b.Destination() &&
           a.prefixLength == b.prefixLength && a.tos == b.tos && a.metric == b.metric;
}

bool SameRoute(const KernelRoute& a, const KernelRoute& b) {
    // Hops compare in order, so the same multipath hops listed in another order are another route.
    return SameRouteKey(a, b) && a.type == b.type && a.nextHops == b.nextHops && a.nextHopObject == b.nextHopObject;
}

// The length check comes before the rtmsg is read; unlike RouteFromMessage, no family is checked.
std::vector<RouteNextHop> NextHopsFromMessage(const nlmsghdr& header) {
    if (header.nlmsg_type != RTM_NEWROUTE || header.nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg))) return {};
    const auto* message = static_cast<const rtmsg*>(mnl_nlmsg_get_payload(&header));
    return ReadNextHops(header, *message);
}

bool RouteFromMessage(const nlmsghdr& header, KernelRoute& route) {
    // On these failures `route` is untouched; it is reset only once type, length, family and the
    // cached flag pass.
    if (header.nlmsg_type != RTM_NEWROUTE || header.nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg))) return false;
    const auto* message = static_cast<const rtmsg*>(mnl_nlmsg_get_payload(&header));
    const uint8_t family = message->rtm_family;
    // Cached routes (RTM_F_CLONED) are not routes of a table and are skipped.
    if ((family != AF_INET && family != AF_INET6) || (message->rtm_flags & RTM_F_CLONED)) return false;
    const size_t addressLength = family == AF_INET6 ? 16 : 4;
    route = {};
    route.family = family;
    // The one-byte table first; an RTA_TABLE attribute then replaces it with the full number.
    route.table = message->rtm_table;
    route.prefixLength = message->rtm_dst_len;
    route.tos = message->rtm_tos;
    route.protocol = message->rtm_protocol;
    route.type = message->rtm_type;
    route.scope = message->rtm_scope;
    ForEachRouteAttribute(&header, [&](const nlattr* attribute) {
        const bool isU32 = mnl_attr_get_payload_len(attribute) == 4;
        switch (mnl_attr_get_type(attribute)) {
        case RTA_TABLE: if (isU32) route.table = mnl_attr_get_u32(attribute); break;
        case RTA_DST:
        case RTA_PREFSRC: {
            // An address of the wrong length is ignored, leaving the field zero.
            if (mnl_attr_get_payload_len(attribute) != addressLength) break;
            const bool isDestination = mnl_attr_get_type(attribute) == RTA_DST;
            if (family == AF_INET6)
                std::memcpy(isDestination ? route.destination6.data() : route.preferredSource6.data(),
                            mnl_attr_get_payload(attribute), 16);
            else
                (isDestination ? route.destination : route.preferredSource) = mnl_attr_get_u32(attribute);
            break;
        }
        case RTA_PRIORITY: if (isU32) route.metric = mnl_attr_get_u32(attribute); break;
        case RTA_NH_ID: if (isU32) route.nextHopObject = mnl_attr_get_u32(attribute); break;
        // A lightweight tunnel is not kept, so the route cannot be put back exactly.
        case RTA_ENCAP: route.incomplete = true; break;
        case RTA_METRICS: {
            const auto* bytes = static_cast<const uint8_t*>(mnl_attr_get_payload(attribute));
            const size_t length = mnl_attr_get_payload_len(attribute);
            // Metrics over the limit are dropped whole and mark the route incomplete.
            if (length <= kMaxRouteMetricsBytes)
                route.metrics.assign(bytes, bytes + length);
            else
                route.incomplete = true;
            break;
        }
        default: break;
        }
    });
    // The hops come from a second pass over the same attributes.
    route.nextHops = ReadNextHops(header, *message);
    // Too many hops still returns the route, marked incomplete; Change would refuse it with
    // EINVAL.
    if (route.nextHops.size() > kMaxNextHops) route.incomplete = true;
    // Checked last: a prefix too long returns false with `route` already filled.
    return route.prefixLength <= route.MaxPrefixLength();
}

namespace {

// Messages that are no route are skipped and the dump goes on; NLMSG_DONE then ends it inside
// mnl_cb_run.
int OnRoute(const nlmsghdr* header, void* data) {
    KernelRoute route;
    if (RouteFromMessage(*header, route)) static_cast<std::vector<KernelRoute>*>(data)->push_back(std::move(route));
    return MNL_CB_OK;
}

// The last RTA_OIF seen wins; an answer with no top-level RTA_OIF (a multipath route) leaves 0.
int OnBestRoute(const nlmsghdr* header, void* data) {
    if (header->nlmsg_type != RTM_NEWROUTE) return MNL_CB_OK;
    ForEachRouteAttribute(header, [&](const nlattr* attribute) {
        if (mnl_attr_get_type(attribute) == RTA_OIF && mnl_attr_get_payload_len(attribute) == 4)
            *static_cast<uint32_t*>(data) = mnl_attr_get_u32(attribute);
    });
    return MNL_CB_OK;
}

class NetlinkRouteTable final : public IRouteTable {
public:
    // AF_UNSPEC asks the kernel for both families.
    int Read(std::vector<KernelRoute>& routes) override { return ReadFamily(AF_UNSPEC, routes); }
    int ReadFamily(uint8_t family, std::vector<KernelRoute>& routes) override {
        char buffer[MNL_SOCKET_BUFFER_SIZE];
        nlmsghdr* request = mnl_nlmsg_put_header(buffer);
        request->nlmsg_type = RTM_GETROUTE;
        // A dump without NLM_F_ACK ends with NLMSG_DONE, which stops the exchange.
        request->nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
        auto* message = static_cast<rtmsg*>(mnl_nlmsg_put_extra_header(request, sizeof(rtmsg)));
        // Every table: the route engines pick what they show.
        message->rtm_family = family;
        message->rtm_table = RT_TABLE_UNSPEC;
        // The caller's capacity is its guess of the count (the last read's).
        std::vector<KernelRoute> found;
        // Reserved to the larger of the caller's size and capacity, so a repeated read rarely
        // reallocates.
        found.reserve(std::max(routes.size(), routes.capacity()));
        // On failure `routes` is left as it was and the partial dump is discarded.
        if (int error = m_socket.Exchange(request, OnRoute, &found)) return error;
        routes = std::move(found);
        return 0;
    }
    // Changes need CAP_NET_ADMIN: they run here when the process holds it,
    // else through the privileged helper.
    int Add(const KernelRoute& route) override { return GetPrivilegedOps().AddRoute(route).error; }
    int Append(const KernelRoute& route) override { return GetPrivilegedOps().AppendRoute(route).error; }
    int Replace(const KernelRoute& route) override { return GetPrivilegedOps().ReplaceRoute(route).error; }
    int Delete(const KernelRoute& route) override { return GetPrivilegedOps().DeleteRoute(route).error; }

    // RTA_DST is written as given, so `destination` must already be in network order, like
    // KernelRoute's addresses.
    int BestInterface(uint32_t destination, uint32_t& interfaceIndex) override {
        char buffer[MNL_SOCKET_BUFFER_SIZE];
        nlmsghdr* request = mnl_nlmsg_put_header(buffer);
        request->nlmsg_type = RTM_GETROUTE;
        // The answer is one message, not a dump: without the acknowledgement
        // that follows it, Exchange would wait for an end that never comes.
        request->nlmsg_flags = NLM_F_REQUEST | NLM_F_ACK;
        auto* message = static_cast<rtmsg*>(mnl_nlmsg_put_extra_header(request, sizeof(rtmsg)));
        message->rtm_family = AF_INET;
        // A /32 asks for the route of that one address.
        message->rtm_dst_len = 32;
        mnl_attr_put_u32(request, RTA_DST, destination);
        uint32_t found = 0;
        if (int error = m_socket.Exchange(request, OnBestRoute, &found)) return error;
        // An answer without an interface counts as no route: ENETUNREACH.
        if (found == 0) return ENETUNREACH;
        interfaceIndex = found;
        return 0;
    }

private:
    RouteSocket m_socket;
};

class NetlinkRouteChangeMonitor final : public IRouteChangeMonitor {
public:
    // Closes only what Open created.
    ~NetlinkRouteChangeMonitor() override {
        if (m_socket) mnl_socket_close(m_socket);
        if (m_cancel >= 0) close(m_cancel);
    }

    // The eventfd comes first; the socket is nonblocking so the drain below ends once the queue is
    // empty.
    int Open() override {
        if (m_socket) return 0;
        m_cancel = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (m_cancel < 0) return errno;
        m_socket = mnl_socket_open2(NETLINK_ROUTE, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (!m_socket) return errno;
        if (mnl_socket_bind(m_socket, 0, MNL_SOCKET_AUTOPID) < 0) return errno;
        // Groups are joined by number with NETLINK_ADD_MEMBERSHIP, not through the bind mask.
        for (int group : {RTNLGRP_IPV4_ROUTE, RTNLGRP_IPV6_ROUTE})
            if (mnl_socket_setsockopt(m_socket, NETLINK_ADD_MEMBERSHIP, &group, sizeof group) < 0) return errno;
        return 0;
    }

    int WaitForChange() override {
        // EBADF until Open has succeeded.
        if (!m_socket || m_cancel < 0) return EBADF;
        pollfd waits[2] = {{mnl_socket_get_fd(m_socket), POLLIN, 0}, {m_cancel, POLLIN, 0}};
        for (;;) {
            // Checked on every pass, so a Cancel before the wait returns at once.
            if (m_cancelled.load()) return ECANCELED;
            if (poll(waits, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            // The eventfd is never read, so once written it stays readable and every later wait
            // returns ECANCELED at once.
            if (waits[1].revents) return ECANCELED;
            // A socket error ends the wait with EIO.
            if (waits[0].revents & (POLLERR | POLLNVAL)) return EIO;
            if (!(waits[0].revents & POLLIN)) continue;
            // Every notification of the group is a change; a burst (a batch
            // of thousands of routes) is drained and counts as one. A full
            // receive queue (ENOBUFS) lost some of them: still a change.
            char buffer[MNL_SOCKET_BUFFER_SIZE];
            bool changed = false;
            for (;;) {
                const ssize_t length = mnl_socket_recvfrom(m_socket, buffer, sizeof buffer);
                // The loop ends when the nonblocking socket has nothing left (EAGAIN) or returns
                // 0.
                if (length > 0 || (length < 0 && errno == ENOBUFS)) {
                    changed = true;
                    continue;
                }
                if (length < 0 && errno == EINTR) continue;
                break;
            }
            // Woken with nothing drained: poll again.
            if (changed) return 0;
        }
    }

    // The flag is set before the write, so a waiter sees either one.
    void Cancel() override {
        m_cancelled.store(true);
        if (m_cancel >= 0) {
            const uint64_t one = 1;
            [[maybe_unused]] ssize_t written = write(m_cancel, &one, sizeof one);
        }
    }

private:
    mnl_socket* m_socket = nullptr;
    int m_cancel = -1;
    std::atomic<bool> m_cancelled{false};
};

}  // namespace

// NLM_F_EXCL: EEXIST when a route of the same key exists. Each of these opens and closes a socket
// of its own.
int AddKernelRoute(const KernelRoute& route) {
    RouteSocket socket;
    return Change(socket, RTM_NEWROUTE, NLM_F_CREATE | NLM_F_EXCL, route);
}

int AppendKernelRoute(const KernelRoute& route) {
    RouteSocket socket;
    return Change(socket, RTM_NEWROUTE, NLM_F_CREATE | NLM_F_APPEND, route);
}

// NLM_F_REPLACE with NLM_F_CREATE: replaces a route of the key, or creates one when there is none.
int ReplaceKernelRoute(const KernelRoute& route) {
    RouteSocket socket;
    return Change(socket, RTM_NEWROUTE, NLM_F_CREATE | NLM_F_REPLACE, route);
}

// No create flags; Change refuses a delete of unspecified kind before sending.
int DeleteKernelRoute(const KernelRoute& route) {
    RouteSocket socket;
    return Change(socket, RTM_DELROUTE, 0, route);
}

// Every table object holds a socket of its own, opened on first use.
std::unique_ptr<IRouteTable> CreateRouteTable() { return std::make_unique<NetlinkRouteTable>(); }

std::unique_ptr<IRouteChangeMonitor> CreateRouteChangeMonitor() {
    return std::make_unique<NetlinkRouteChangeMonitor>();
}

}  // namespace platform
