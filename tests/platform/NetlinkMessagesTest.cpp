// The readers of single rtnetlink and sock_diag dump messages: a message as
// the kernel sends it is read into its row, and a message that ends inside
// its fixed header is refused by every reader.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <array>
#include <libmnl/libmnl.h>
#include <linux/if_addr.h>
#include <linux/if_link.h>
#include <linux/inet_diag.h>
#include <linux/neighbour.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <netinet/tcp.h>

#include <cstring>
#include <functional>
#include <string>

#include "platform/AddressTable.h"
#include "platform/link/LinkTable.h"
#include "platform/neighbour/NeighbourTable.h"
#include "platform/route/RouteTable.h"
#include "platform/route/RuleTable.h"
#include "platform/sockdiag/SockDiag.h"

namespace {

// One message: header, fixed part, attributes.
class Message {
public:
    // Puts the header at the start of the buffer and copies the fixed part right after it, growing
    // nlmsg_len. Each helper below appends an attribute and grows nlmsg_len further. Flags,
    // sequence and port stay 0.
    template <typename Fixed>
    Message(uint16_t type, const Fixed& fixed) {
        m_header = mnl_nlmsg_put_header(m_bytes);
        m_header->nlmsg_type = type;
        std::memcpy(mnl_nlmsg_put_extra_header(m_header, sizeof fixed), &fixed, sizeof fixed);
    }
    Message& U32(uint16_t type, uint32_t value) {
        mnl_attr_put_u32(m_header, type, value);
        return *this;
    }
    Message& Bytes(uint16_t type, const void* data, size_t length) {
        mnl_attr_put(m_header, type, length, data);
        return *this;
    }
    Message& Text(uint16_t type, const char* text) {
        // The attribute holds the string with its terminating NUL.
        mnl_attr_put_strz(m_header, type, text);
        return *this;
    }
    // The reference lives only as long as the Message. In the tests the temporary lasts to the end
    // of the full expression that reads it.
    const nlmsghdr& Header() const { return *m_header; }
    // For nests the helpers above do not make.
    nlmsghdr* Writable() { return m_header; }

private:
    // Every message built here, with its attributes, must fit in 1024 bytes.
    alignas(4) uint8_t m_bytes[1024] = {};
    nlmsghdr* m_header;
};

// Network byte order, the form the messages carry and the rows are compared in.
uint32_t Ipv4(const char* text) {
    uint32_t address;
    inet_pton(AF_INET, text, &address);
    return address;
}

TEST(NetlinkMessages, MessagesAsTheKernelSendsThemAreRead) {
    ifaddrmsg address{};
    address.ifa_family = AF_INET;
    address.ifa_prefixlen = 24;
    address.ifa_index = 3;
    platform::Ipv4AddressRow addressRow;
    ASSERT_TRUE(platform::Ipv4AddressRowFromMessage(
        Message(RTM_NEWADDR, address).U32(IFA_ADDRESS, Ipv4("192.0.2.9")).U32(IFA_LOCAL, Ipv4("192.0.2.1")).Header(),
        addressRow));
    EXPECT_EQ(addressRow.address, Ipv4("192.0.2.1"));
    EXPECT_EQ(addressRow.mask, Ipv4("255.255.255.0"));

    rtmsg route{};
    route.rtm_family = AF_INET;
    route.rtm_dst_len = 24;
    route.rtm_table = RT_TABLE_MAIN;
    platform::KernelRoute routeRow;
    ASSERT_TRUE(platform::RouteFromMessage(
        Message(RTM_NEWROUTE, route).U32(RTA_DST, Ipv4("198.51.100.0")).U32(RTA_GATEWAY, Ipv4("192.0.2.2")).Header(),
        routeRow));
    EXPECT_EQ(routeRow.destination, Ipv4("198.51.100.0"));
    EXPECT_EQ(routeRow.FirstGateway(), Ipv4("192.0.2.2"));

    ndmsg neighbour{};
    neighbour.ndm_family = AF_INET;
    neighbour.ndm_ifindex = 3;
    // A permanent neighbour is reported as static.
    neighbour.ndm_state = NUD_PERMANENT;
    const uint8_t mac[6] = {2, 0, 0, 0, 0, 5};
    platform::Neighbour neighbourRow;
    ASSERT_TRUE(platform::NeighbourFromMessage(
        Message(RTM_NEWNEIGH, neighbour).U32(NDA_DST, Ipv4("192.0.2.5")).Bytes(NDA_LLADDR, mac, 6).Header(),
        neighbourRow));
    EXPECT_EQ(neighbourRow.hardwareLength, 6u);
    EXPECT_EQ(neighbourRow.type, platform::kNeighbourTypeStatic);

    ifinfomsg link{};
    link.ifi_index = 3;
    platform::LinkRow linkRow;
    ASSERT_TRUE(platform::LinkFromMessage(Message(RTM_NEWLINK, link).Text(IFLA_IFNAME, "fz0").U32(IFLA_MTU, 1500).Header(),
                                          linkRow));
    EXPECT_EQ(linkRow.name, "fz0");
    EXPECT_EQ(linkRow.mtu, 1500u);

    // The same fixed part, now as IPv6, with a 16-byte address attribute.
    address.ifa_family = AF_INET6;
    uint8_t ipv6[16] = {0x20, 0x01, 0x0d, 0xb8};
    ipv6[15] = 1;
    platform::LinkAddress linkAddress;
    ASSERT_TRUE(platform::LinkAddressFromMessage(Message(RTM_NEWADDR, address).Bytes(IFA_ADDRESS, ipv6, 16).Header(),
                                                 linkAddress));
    EXPECT_TRUE(linkAddress.ipv6);
    EXPECT_EQ(linkAddress.address[15], 1);

    // A default route (prefix 0) of unicast type yields a gateway, with RTA_OIF as its interface
    // index.
    route.rtm_dst_len = 0;
    route.rtm_type = RTN_UNICAST;
    std::vector<platform::LinkGateway> gateways;
    ASSERT_TRUE(platform::GatewaysFromMessage(
        Message(RTM_NEWROUTE, route).U32(RTA_GATEWAY, Ipv4("192.0.2.254")).U32(RTA_OIF, 3).Header(), gateways));
    ASSERT_EQ(gateways.size(), 1u);
    EXPECT_EQ(gateways[0].interfaceIndex, 3u);

    inet_diag_msg socket{};
    socket.idiag_family = AF_INET;
    socket.idiag_state = TCP_ESTABLISHED;
    socket.id.idiag_sport = htons(8080);
    socket.idiag_inode = 77;
    platform::SocketRow socketRow;
    ASSERT_TRUE(platform::SocketRowFromDiagMessage(Message(SOCK_DIAG_BY_FAMILY, socket).Header(), platform::kTcp4,
                                                   socketRow));
    EXPECT_EQ(socketRow.state, platform::kTcpEstablished);
    EXPECT_EQ(socketRow.inode, 77u);
    // The message's family is AF_INET, so it does not fit the TCP IPv6 table and is refused.
    EXPECT_FALSE(platform::SocketRowFromDiagMessage(Message(SOCK_DIAG_BY_FAMILY, socket).Header(), platform::kTcp6,
                                                    socketRow));
}

// A route of two next hops, one through an IPv6 address (RTA_VIA), as the
// kernel dumps `ip route add 10.60.0.0/16 metric 20 nexthop via 192.0.2.1
// dev if3 weight 2 onlink nexthop via inet6 fe80::1 dev if4`, and a single
// next hop through IPv6: every hop is read with its flags and weight, and the
// adapters' gateway list gets both hops of a multipath default route.
TEST(NetlinkMessages, MultipathAndIpv6NextHopsAreReadWhole) {
    rtmsg header{};
    header.rtm_family = AF_INET;
    header.rtm_dst_len = 16;
    header.rtm_table = RT_TABLE_MAIN;
    header.rtm_protocol = RTPROT_STATIC;
    header.rtm_type = RTN_UNICAST;
    Message message(RTM_NEWROUTE, header);
    message.U32(RTA_TABLE, RT_TABLE_MAIN).U32(RTA_DST, Ipv4("10.60.0.0")).U32(RTA_PRIORITY, 20);
    nlmsghdr* raw = message.Writable();
    nlattr* multipath = mnl_attr_nest_start(raw, RTA_MULTIPATH);
    // Reserves room for an rtnexthop at the message's tail and appends the hop's own attributes.
    // Only then does it write the rtnexthop, because rtnh_len must span the struct plus those
    // attributes. rtnh_hops holds weight minus one: 1 reads as weight 2, 0 as weight 1.
    const auto putHop = [&](uint8_t flags, uint8_t hops, int index, const std::function<void()>& attributes) {
        auto* hop = static_cast<rtnexthop*>(mnl_nlmsg_get_payload_tail(raw));
        raw->nlmsg_len += MNL_ALIGN(sizeof(rtnexthop));
        attributes();
        *hop = {static_cast<unsigned short>(static_cast<char*>(mnl_nlmsg_get_payload_tail(raw)) - reinterpret_cast<char*>(hop)),
                flags, hops, index};
    };
    const uint8_t linkLocal[16] = {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    // An rtvia is the address family followed by the 16 address bytes.
    alignas(4) uint8_t via[sizeof(rtvia) + 16];
    reinterpret_cast<rtvia*>(via)->rtvia_family = AF_INET6;
    std::memcpy(via + sizeof(rtvia), linkLocal, 16);
    putHop(RTNH_F_ONLINK, 1, 3, [&] { mnl_attr_put_u32(raw, RTA_GATEWAY, Ipv4("192.0.2.1")); });
    putHop(0, 0, 4, [&] { mnl_attr_put(raw, RTA_VIA, sizeof via, via); });
    // Sets the nest's length to cover both hops.
    mnl_attr_nest_end(raw, multipath);

    platform::KernelRoute route;
    ASSERT_TRUE(platform::RouteFromMessage(message.Header(), route));
    EXPECT_EQ(route.destination, Ipv4("10.60.0.0"));
    EXPECT_EQ(route.metric, 20u);
    EXPECT_EQ(route.protocol, RTPROT_STATIC);
    ASSERT_EQ(route.nextHops.size(), 2u);
    EXPECT_EQ(route.nextHops[0].gateway.Text(), "192.0.2.1");
    EXPECT_EQ(route.nextHops[0].interfaceIndex, 3u);
    EXPECT_EQ(route.nextHops[0].flags, RTNH_F_ONLINK);
    EXPECT_EQ(route.nextHops[0].weight, 2);
    EXPECT_EQ(route.nextHops[1].gateway.Text(), "fe80::1");
    EXPECT_EQ(route.nextHops[1].interfaceIndex, 4u);
    EXPECT_EQ(route.nextHops[1].weight, 1);
    EXPECT_FALSE(route.incomplete);

    // The route's own rtm_flags become the flags of its single next hop.
    header.rtm_flags = RTNH_F_ONLINK;
    platform::KernelRoute single;
    ASSERT_TRUE(platform::RouteFromMessage(
        Message(RTM_NEWROUTE, header).U32(RTA_DST, Ipv4("10.61.0.0")).Bytes(RTA_VIA, via, sizeof via).U32(RTA_OIF, 5).Header(),
        single));
    ASSERT_EQ(single.nextHops.size(), 1u);
    EXPECT_EQ(single.nextHops[0].gateway.Text(), "fe80::1");
    EXPECT_EQ(single.nextHops[0].interfaceIndex, 5u);
    EXPECT_EQ(single.nextHops[0].flags, RTNH_F_ONLINK);
    // The only hop is IPv6, so FirstGateway returns 0.
    EXPECT_EQ(single.FirstGateway(), 0u);  // no IPv4 gateway to show as one

    header.rtm_dst_len = 0;
    header.rtm_flags = 0;
    Message defaultRoute(RTM_NEWROUTE, header);
    raw = defaultRoute.Writable();
    // A default route whose two hops are both IPv4: the gateway list gets one entry per hop, in
    // order.
    multipath = mnl_attr_nest_start(raw, RTA_MULTIPATH);
    putHop(0, 0, 3, [&] { mnl_attr_put_u32(raw, RTA_GATEWAY, Ipv4("192.0.2.1")); });
    putHop(0, 0, 4, [&] { mnl_attr_put_u32(raw, RTA_GATEWAY, Ipv4("198.51.100.1")); });
    mnl_attr_nest_end(raw, multipath);
    std::vector<platform::LinkGateway> gateways;
    ASSERT_TRUE(platform::GatewaysFromMessage(defaultRoute.Header(), gateways));
    ASSERT_EQ(gateways.size(), 2u);
    EXPECT_EQ(gateways[1].interfaceIndex, 4u);
    // 198 is the first byte of 198.51.100.1.
    EXPECT_EQ(gateways[1].address[0], 198);
}

// An IPv6 route of a numbered table as the kernel dumps `ip -6 route add
// fd00:5::/64 via fe80::1 dev if3 src fd00::9 table 100`: read with its
// 16-byte destination, gateway and source; a prefix longer than 128 bits or
// an address of the wrong length is no route.
TEST(NetlinkMessages, Ipv6RoutesOfAnyTableAreRead) {
    const auto ipv6 = [](const char* text) {
        std::array<uint8_t, 16> bytes{};
        inet_pton(AF_INET6, text, bytes.data());
        return bytes;
    };
    rtmsg header{};
    header.rtm_family = AF_INET6;
    header.rtm_dst_len = 64;
    header.rtm_table = 100;
    header.rtm_type = RTN_UNICAST;
    const auto destination = ipv6("fd00:5::");
    const auto gateway = ipv6("fe80::1");
    const auto source = ipv6("fd00::9");
    platform::KernelRoute route;
    // The table, 100, does not fit rtm_table's 8 bits on every kernel, so RTA_TABLE also carries
    // it here. It is read as a full number.
    ASSERT_TRUE(platform::RouteFromMessage(Message(RTM_NEWROUTE, header)
                                               .U32(RTA_TABLE, 100)
                                               .Bytes(RTA_DST, destination.data(), 16)
                                               .Bytes(RTA_GATEWAY, gateway.data(), 16)
                                               .U32(RTA_OIF, 3)
                                               .Bytes(RTA_PREFSRC, source.data(), 16)
                                               .U32(RTA_PRIORITY, 1024)
                                               .Header(),
                                           route));
    EXPECT_EQ(route.family, AF_INET6);
    EXPECT_EQ(route.table, 100u);
    EXPECT_EQ(route.Destination().Text(), "fd00:5::");
    EXPECT_EQ(route.PreferredSource().Text(), "fd00::9");
    EXPECT_EQ(route.prefixLength, 64);
    EXPECT_EQ(route.metric, 1024u);
    ASSERT_EQ(route.nextHops.size(), 1u);
    EXPECT_EQ(route.nextHops[0].gateway.Text(), "fe80::1");
    EXPECT_EQ(route.nextHops[0].interfaceIndex, 3u);

    // A four-byte destination in an IPv6 route is no destination.
    ASSERT_TRUE(platform::RouteFromMessage(Message(RTM_NEWROUTE, header).U32(RTA_DST, Ipv4("10.0.0.0")).Header(), route));
    EXPECT_EQ(route.Destination().Text(), "::");
    // Prefix lengths past the family's address size (128 for IPv6, 32 for IPv4) make the message
    // no route.
    header.rtm_dst_len = 129;
    EXPECT_FALSE(platform::RouteFromMessage(Message(RTM_NEWROUTE, header).Header(), route));
    header.rtm_family = AF_INET;
    header.rtm_dst_len = 33;
    EXPECT_FALSE(platform::RouteFromMessage(Message(RTM_NEWROUTE, header).Header(), route));
    header.rtm_family = 128;  // RTNL_FAMILY_IPMR: multicast forwarding, no route of these tables
    header.rtm_dst_len = 32;
    EXPECT_FALSE(platform::RouteFromMessage(Message(RTM_NEWROUTE, header).Header(), route));
}

// Each reader gets a message of its own type whose length ends inside the
// fixed part (the bytes after it belong to no message).
TEST(NetlinkMessages, AMessageShorterThanItsFixedPartIsRefused) {
    // Each entry pairs a reader with a message type of its own.
    const struct {
        const char* reader;
        uint16_t type;
        std::function<bool(const nlmsghdr&)> read;
    } readers[] = {
        {"IPv4 address", RTM_NEWADDR, [](const nlmsghdr& m) { platform::Ipv4AddressRow r; return platform::Ipv4AddressRowFromMessage(m, r); }},
        {"route", RTM_NEWROUTE, [](const nlmsghdr& m) { platform::KernelRoute r; return platform::RouteFromMessage(m, r); }},
        {"rule", RTM_NEWRULE, [](const nlmsghdr& m) { platform::RoutingRule r; return platform::RuleFromMessage(m, r); }},
        {"neighbour", RTM_NEWNEIGH, [](const nlmsghdr& m) { platform::Neighbour r; return platform::NeighbourFromMessage(m, r); }},
        {"link", RTM_NEWLINK, [](const nlmsghdr& m) { platform::LinkRow r; return platform::LinkFromMessage(m, r); }},
        {"link address", RTM_NEWADDR, [](const nlmsghdr& m) { platform::LinkAddress r; return platform::LinkAddressFromMessage(m, r); }},
        {"gateway", RTM_NEWROUTE, [](const nlmsghdr& m) { std::vector<platform::LinkGateway> r; return platform::GatewaysFromMessage(m, r); }},
        {"socket", SOCK_DIAG_BY_FAMILY, [](const nlmsghdr& m) { platform::SocketRow r; return platform::SocketRowFromDiagMessage(m, platform::kTcp4, r); }},
    };
    // What follows the cut would read as a valid IPv4 default route, address,
    // link or socket if a reader went past the message's end.
    struct {
        // A header followed by 128 bytes that lie outside the message once nlmsg_len is cut.
        nlmsghdr header;
        uint8_t after[128];
    } bytes{};
    // Bytes 0, 4 and 7 are rtm_family, rtm_table and rtm_type in an rtmsg, with a prefix length of
    // 0. Read as a route, they are an IPv4 main-table unicast default route. Byte 0 is also the
    // family in the other fixed parts.
    bytes.after[0] = AF_INET;
    bytes.after[4] = RT_TABLE_MAIN;
    bytes.after[7] = RTN_UNICAST;
    for (const auto& reader : readers) {
        bytes.header.nlmsg_type = reader.type;
        // Only 2 bytes of the fixed part lie inside the message. Every fixed part used here is
        // longer, so each reader must return false.
        bytes.header.nlmsg_len = NLMSG_HDRLEN + 2;
        EXPECT_FALSE(reader.read(bytes.header)) << reader.reader;
    }
}

}  // namespace
