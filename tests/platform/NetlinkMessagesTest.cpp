// The readers of single rtnetlink and sock_diag dump messages: a message as
// the kernel sends it is read into its row, and a message that ends inside
// its fixed header is refused by every reader.
#include <gtest/gtest.h>

#include <arpa/inet.h>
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
#include "platform/sockdiag/SockDiag.h"

namespace {

// One message: header, fixed part, attributes.
class Message {
public:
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
        mnl_attr_put_strz(m_header, type, text);
        return *this;
    }
    const nlmsghdr& Header() const { return *m_header; }

private:
    alignas(4) uint8_t m_bytes[1024] = {};
    nlmsghdr* m_header;
};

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
    platform::Ipv4Route routeRow;
    ASSERT_TRUE(platform::RouteFromMessage(
        Message(RTM_NEWROUTE, route).U32(RTA_DST, Ipv4("198.51.100.0")).U32(RTA_GATEWAY, Ipv4("192.0.2.2")).Header(),
        routeRow));
    EXPECT_EQ(routeRow.destination, Ipv4("198.51.100.0"));
    EXPECT_EQ(routeRow.gateway, Ipv4("192.0.2.2"));

    ndmsg neighbour{};
    neighbour.ndm_family = AF_INET;
    neighbour.ndm_ifindex = 3;
    neighbour.ndm_state = NUD_PERMANENT;
    const uint8_t mac[6] = {2, 0, 0, 0, 0, 5};
    platform::Ipv4Neighbour neighbourRow;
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

    address.ifa_family = AF_INET6;
    uint8_t ipv6[16] = {0x20, 0x01, 0x0d, 0xb8};
    ipv6[15] = 1;
    platform::LinkAddress linkAddress;
    ASSERT_TRUE(platform::LinkAddressFromMessage(Message(RTM_NEWADDR, address).Bytes(IFA_ADDRESS, ipv6, 16).Header(),
                                                 linkAddress));
    EXPECT_TRUE(linkAddress.ipv6);
    EXPECT_EQ(linkAddress.address[15], 1);

    route.rtm_dst_len = 0;
    route.rtm_type = RTN_UNICAST;
    platform::LinkGateway gateway;
    ASSERT_TRUE(platform::GatewayFromMessage(
        Message(RTM_NEWROUTE, route).U32(RTA_GATEWAY, Ipv4("192.0.2.254")).U32(RTA_OIF, 3).Header(), gateway));
    EXPECT_EQ(gateway.interfaceIndex, 3u);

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
    EXPECT_FALSE(platform::SocketRowFromDiagMessage(Message(SOCK_DIAG_BY_FAMILY, socket).Header(), platform::kTcp6,
                                                    socketRow));
}

// Each reader gets a message of its own type whose length ends inside the
// fixed part (the bytes after it belong to no message).
TEST(NetlinkMessages, AMessageShorterThanItsFixedPartIsRefused) {
    const struct {
        const char* reader;
        uint16_t type;
        std::function<bool(const nlmsghdr&)> read;
    } readers[] = {
        {"IPv4 address", RTM_NEWADDR, [](const nlmsghdr& m) { platform::Ipv4AddressRow r; return platform::Ipv4AddressRowFromMessage(m, r); }},
        {"route", RTM_NEWROUTE, [](const nlmsghdr& m) { platform::Ipv4Route r; return platform::RouteFromMessage(m, r); }},
        {"neighbour", RTM_NEWNEIGH, [](const nlmsghdr& m) { platform::Ipv4Neighbour r; return platform::NeighbourFromMessage(m, r); }},
        {"link", RTM_NEWLINK, [](const nlmsghdr& m) { platform::LinkRow r; return platform::LinkFromMessage(m, r); }},
        {"link address", RTM_NEWADDR, [](const nlmsghdr& m) { platform::LinkAddress r; return platform::LinkAddressFromMessage(m, r); }},
        {"gateway", RTM_NEWROUTE, [](const nlmsghdr& m) { platform::LinkGateway r; return platform::GatewayFromMessage(m, r); }},
        {"socket", SOCK_DIAG_BY_FAMILY, [](const nlmsghdr& m) { platform::SocketRow r; return platform::SocketRowFromDiagMessage(m, platform::kTcp4, r); }},
    };
    // What follows the cut would read as a valid IPv4 default route, address,
    // link or socket if a reader went past the message's end.
    struct {
        nlmsghdr header;
        uint8_t after[128];
    } bytes{};
    bytes.after[0] = AF_INET;
    bytes.after[4] = RT_TABLE_MAIN;
    bytes.after[7] = RTN_UNICAST;
    for (const auto& reader : readers) {
        bytes.header.nlmsg_type = reader.type;
        bytes.header.nlmsg_len = NLMSG_HDRLEN + 2;
        EXPECT_FALSE(reader.read(bytes.header)) << reader.reader;
    }
}

}  // namespace
