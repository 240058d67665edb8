/*
 * Counts the entries of the kernel's socket, link, address and main-table route tables without
 * keeping rows, and fills a TableSizes through the ITableSizeSource interface. The socket counts
 * come from sock_diag dumps through a SockDiagRowReader. The link, address and route counts come
 * from rtnetlink dumps over one NetlinkSocket, which Open leaves as it is when it is already open.
 * Each count is stored only when its dump succeeded, so a table that could not be read stays unset
 * rather than showing zero.
 */
#include "platform/netlink/TableSizes.h"

#include <linux/if_addr.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <cstring>
#include <set>

#include "platform/netlink/NetlinkSocket.h"
#include "platform/sockdiag/SockDiag.h"

namespace platform {
namespace {

class KernelTableSizes final : public ITableSizeSource {
public:
    void Read(TableSizes& sizes) override {
        // Clearing first means a count from an earlier read never survives a dump that fails now.
        sizes = {};
        size_t tcp4 = 0, tcp6 = 0, count = 0;
        // TCP is stored only when both the IPv4 and IPv6 dumps succeed, so one failing leaves the
        // total unset instead of reporting half of it.
        if (m_sockets.DumpOnly(kTcp4, tcp4) == 0 && m_sockets.DumpOnly(kTcp6, tcp6) == 0) sizes.tcpSockets = tcp4 + tcp6;
        // Each UDP family is stored on its own, so IPv6 can be known while IPv4 is not.
        if (m_sockets.DumpOnly(kUdp4, count) == 0) sizes.udpSockets[0] = count;
        if (m_sockets.DumpOnly(kUdp6, count) == 0) sizes.udpSockets[1] = count;
        // Without an rtnetlink socket, the link, address and route counts stay unset, while the
        // socket counts already read are kept.
        if (m_netlink.Open(NETLINK_ROUTE) != 0) return;
        CountLinks(sizes);
        CountAddresses(sizes);
        CountRoutes(AF_INET, sizes.routes[0]);
        CountRoutes(AF_INET6, sizes.routes[1]);
    }

private:
    void CountLinks(TableSizes& sizes) {
        ifinfomsg query{};
        NetlinkSocket::Request request(RTM_GETLINK, NLM_F_REQUEST | NLM_F_DUMP, &query, sizeof query);
        uint64_t links = 0;
        if (m_netlink.Exchange(request.Header(), [&](const nlmsghdr& message) {
                links += message.nlmsg_type == RTM_NEWLINK ? 1 : 0;
                return true;
            }) == 0)
            sizes.links = links;
    }

    void CountAddresses(TableSizes& sizes) {
        ifaddrmsg query{};
        NetlinkSocket::Request request(RTM_GETADDR, NLM_F_REQUEST | NLM_F_DUMP, &query, sizeof query);
        uint64_t found[2] = {0, 0};
        // The set keeps distinct interface indexes: a link with three IPv6 addresses adds three to
        // addresses[1] but only one to ipv6Links.
        std::set<int> ipv6Links;
        const int error = m_netlink.Exchange(request.Header(), [&](const nlmsghdr& message) {
            // A message too short to hold an ifaddrmsg is skipped, so its family and index are
            // never read past its end.
            if (message.nlmsg_type != RTM_NEWADDR || message.nlmsg_len < NLMSG_LENGTH(sizeof(ifaddrmsg))) return true;
            const auto* address = static_cast<const ifaddrmsg*>(NLMSG_DATA(&message));
            if (address->ifa_family == AF_INET) ++found[0];
            if (address->ifa_family == AF_INET6) {
                ++found[1];
                ipv6Links.insert(static_cast<int>(address->ifa_index));
            }
            return true;
        });
        // Any error leaves all three address counts unset together.
        if (error) return;
        sizes.addresses[0] = found[0];
        sizes.addresses[1] = found[1];
        sizes.ipv6Links = ipv6Links.size();
    }

    void CountRoutes(unsigned char family, std::optional<uint64_t>& routes) {
        rtmsg query{};
        query.rtm_family = family;
        query.rtm_table = RT_TABLE_MAIN;
        NetlinkSocket::Request request(RTM_GETROUTE, NLM_F_REQUEST | NLM_F_DUMP, &query, sizeof query);
        uint64_t count = 0;
        const int error = m_netlink.Exchange(request.Header(), [&](const nlmsghdr& message) {
            if (message.nlmsg_type != RTM_NEWROUTE || message.nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg))) return true;
            const auto* route = static_cast<const rtmsg*>(NLMSG_DATA(&message));
            // Older kernels ignore the table of a dump request: count the main table's own.
            uint32_t table = route->rtm_table;
            // An RTA_TABLE attribute with a 4-byte payload replaces the 8-bit rtm_table, which
            // cannot hold a table id of 256 or more.
            ForEachAttribute(RTM_RTA(route), RTM_PAYLOAD(&message), [&](uint16_t type, const void* data, size_t length) {
                if (type == RTA_TABLE && length == 4) std::memcpy(&table, data, 4);
            });
            // The family is checked on each route, as well as asked for in the request, and routes
            // flagged RTM_F_CLONED are not counted.
            if (route->rtm_family == family && table == RT_TABLE_MAIN && !(route->rtm_flags & RTM_F_CLONED)) ++count;
            return true;
        });
        if (!error) routes = count;
    }

    SockDiagRowReader m_sockets;
    NetlinkSocket m_netlink;
};

}  // namespace

std::unique_ptr<ITableSizeSource> CreateTableSizeSource() { return std::make_unique<KernelTableSizes>(); }

}  // namespace platform
