#include "platform/route/RouteTable.h"

#include <libmnl/libmnl.h>
#include <linux/netlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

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
    ~RouteSocket() {
        if (m_socket) mnl_socket_close(m_socket);
    }
    RouteSocket(const RouteSocket&) = delete;
    RouteSocket& operator=(const RouteSocket&) = delete;

    int Open() {
        if (m_socket) return 0;
        m_socket = mnl_socket_open2(NETLINK_ROUTE, SOCK_CLOEXEC);
        if (!m_socket) return errno;
        if (mnl_socket_bind(m_socket, 0, MNL_SOCKET_AUTOPID) < 0) {
            const int error = errno;
            mnl_socket_close(m_socket);
            m_socket = nullptr;
            return error;
        }
        // Lets the kernel filter a dump by the table asked for (older kernels ignore it).
        int on = 1;
        mnl_socket_setsockopt(m_socket, NETLINK_GET_STRICT_CHK, &on, sizeof on);
        m_portId = mnl_socket_get_portid(m_socket);
        m_buffer.resize(256 * 1024);
        return 0;
    }

    // Sends `request` and runs `callback` on every answer until the dump ends
    // or the acknowledgement arrives; 0 or the errno.
    int Exchange(nlmsghdr* request, mnl_cb_t callback, void* data) {
        if (int error = Open()) return error;
        request->nlmsg_seq = ++m_sequence;
        if (mnl_socket_sendto(m_socket, request, request->nlmsg_len) < 0) return errno;
        for (;;) {
            const ssize_t length = mnl_socket_recvfrom(m_socket, m_buffer.data(), m_buffer.size());
            if (length < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            const int result = mnl_cb_run(m_buffer.data(), length, m_sequence, m_portId, callback, data);
            if (result < 0) return errno;
            if (result == MNL_CB_STOP) return 0;
        }
    }

private:
    mnl_socket* m_socket = nullptr;
    unsigned m_portId = 0;
    unsigned m_sequence = static_cast<unsigned>(std::time(nullptr));
    std::vector<char> m_buffer;
};

// Builds a route request for the main table.
nlmsghdr* PutRouteRequest(char* buffer, uint16_t type, uint16_t flags, const Ipv4Route& route) {
    nlmsghdr* header = mnl_nlmsg_put_header(buffer);
    header->nlmsg_type = type;
    header->nlmsg_flags = NLM_F_REQUEST | NLM_F_ACK | flags;
    auto* message = static_cast<rtmsg*>(mnl_nlmsg_put_extra_header(header, sizeof(rtmsg)));
    message->rtm_family = AF_INET;
    message->rtm_dst_len = route.prefixLength;
    message->rtm_table = RT_TABLE_MAIN;
    message->rtm_protocol = route.protocol;
    message->rtm_type = route.type;
    message->rtm_scope = route.scope;
    mnl_attr_put_u32(header, RTA_TABLE, RT_TABLE_MAIN);
    if (route.prefixLength > 0) mnl_attr_put_u32(header, RTA_DST, route.destination);
    if (route.gateway) mnl_attr_put_u32(header, RTA_GATEWAY, route.gateway);
    if (route.interfaceIndex) mnl_attr_put_u32(header, RTA_OIF, route.interfaceIndex);
    if (route.metric) mnl_attr_put_u32(header, RTA_PRIORITY, route.metric);
    if (route.preferredSource) mnl_attr_put_u32(header, RTA_PREFSRC, route.preferredSource);
    return header;
}

int Change(RouteSocket& socket, uint16_t type, uint16_t flags, Ipv4Route route) {
    if (route.prefixLength > 32) return EINVAL;
    if (type == RTM_DELROUTE) {
        // A delete matches any protocol, type and scope the route has.
        route.protocol = RTPROT_UNSPEC;
        route.type = RTN_UNSPEC;
        route.scope = RT_SCOPE_NOWHERE;
        route.preferredSource = 0;
    }
    char buffer[MNL_SOCKET_BUFFER_SIZE];
    nlmsghdr* request = PutRouteRequest(buffer, type, flags, route);
    return socket.Exchange(request, nullptr, nullptr);
}

// The first next hop of a multipath route.
void ReadFirstNextHop(const nlattr* multipath, Ipv4Route& route) {
    if (mnl_attr_get_payload_len(multipath) < sizeof(rtnexthop)) return;
    const auto* hop = static_cast<const rtnexthop*>(mnl_attr_get_payload(multipath));
    if (hop->rtnh_len < sizeof(rtnexthop) || hop->rtnh_len > mnl_attr_get_payload_len(multipath)) return;
    route.interfaceIndex = static_cast<uint32_t>(hop->rtnh_ifindex);
    const nlattr* attribute;
    const char* begin = reinterpret_cast<const char*>(hop) + RTNH_ALIGN(sizeof(rtnexthop));
    const char* end = reinterpret_cast<const char*>(hop) + hop->rtnh_len;
    for (attribute = reinterpret_cast<const nlattr*>(begin);
         mnl_attr_ok(attribute, static_cast<int>(end - reinterpret_cast<const char*>(attribute)));
         attribute = mnl_attr_next(attribute)) {
        if (mnl_attr_get_type(attribute) == RTA_GATEWAY && mnl_attr_get_payload_len(attribute) == 4)
            route.gateway = mnl_attr_get_u32(attribute);
    }
}

// Calls `onAttribute` for every attribute after a route message's header.
template <typename Visit>
void ForEachRouteAttribute(const nlmsghdr* header, Visit onAttribute) {
    const char* tail = static_cast<const char*>(mnl_nlmsg_get_payload_tail(header));
    for (auto* attribute = static_cast<const nlattr*>(mnl_nlmsg_get_payload_offset(header, sizeof(rtmsg)));
         mnl_attr_ok(attribute, static_cast<int>(tail - reinterpret_cast<const char*>(attribute)));
         attribute = mnl_attr_next(attribute))
        onAttribute(attribute);
}

}  // namespace

bool RouteFromMessage(const nlmsghdr& header, Ipv4Route& route) {
    if (header.nlmsg_type != RTM_NEWROUTE || header.nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg))) return false;
    const auto* message = static_cast<const rtmsg*>(mnl_nlmsg_get_payload(&header));
    if (message->rtm_family != AF_INET || (message->rtm_flags & RTM_F_CLONED)) return false;
    route = {};
    route.prefixLength = message->rtm_dst_len;
    route.protocol = message->rtm_protocol;
    route.type = message->rtm_type;
    route.scope = message->rtm_scope;
    uint32_t table = message->rtm_table;
    ForEachRouteAttribute(&header, [&](const nlattr* attribute) {
        const bool isU32 = mnl_attr_get_payload_len(attribute) == 4;
        switch (mnl_attr_get_type(attribute)) {
        case RTA_TABLE: if (isU32) table = mnl_attr_get_u32(attribute); break;
        case RTA_DST: if (isU32) route.destination = mnl_attr_get_u32(attribute); break;
        case RTA_GATEWAY: if (isU32) route.gateway = mnl_attr_get_u32(attribute); break;
        case RTA_OIF: if (isU32) route.interfaceIndex = mnl_attr_get_u32(attribute); break;
        case RTA_PRIORITY: if (isU32) route.metric = mnl_attr_get_u32(attribute); break;
        case RTA_PREFSRC: if (isU32) route.preferredSource = mnl_attr_get_u32(attribute); break;
        case RTA_MULTIPATH: ReadFirstNextHop(attribute, route); break;
        default: break;
        }
    });
    return table == RT_TABLE_MAIN;
}

namespace {

int OnRoute(const nlmsghdr* header, void* data) {
    Ipv4Route route;
    if (RouteFromMessage(*header, route)) static_cast<std::vector<Ipv4Route>*>(data)->push_back(route);
    return MNL_CB_OK;
}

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
    int Read(std::vector<Ipv4Route>& routes) override {
        char buffer[MNL_SOCKET_BUFFER_SIZE];
        nlmsghdr* request = mnl_nlmsg_put_header(buffer);
        request->nlmsg_type = RTM_GETROUTE;
        request->nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
        auto* message = static_cast<rtmsg*>(mnl_nlmsg_put_extra_header(request, sizeof(rtmsg)));
        message->rtm_family = AF_INET;
        message->rtm_table = RT_TABLE_MAIN;
        std::vector<Ipv4Route> found;
        found.reserve(routes.size());
        if (int error = m_socket.Exchange(request, OnRoute, &found)) return error;
        routes = std::move(found);
        return 0;
    }
    // Changes need CAP_NET_ADMIN: they run here when the process holds it,
    // else through the privileged helper.
    int Add(const Ipv4Route& route) override { return GetPrivilegedOps().AddRoute(route).error; }
    int Replace(const Ipv4Route& route) override { return GetPrivilegedOps().ReplaceRoute(route).error; }
    int Delete(const Ipv4Route& route) override { return GetPrivilegedOps().DeleteRoute(route).error; }

    int BestInterface(uint32_t destination, uint32_t& interfaceIndex) override {
        char buffer[MNL_SOCKET_BUFFER_SIZE];
        nlmsghdr* request = mnl_nlmsg_put_header(buffer);
        request->nlmsg_type = RTM_GETROUTE;
        // The answer is one message, not a dump: without the acknowledgement
        // that follows it, Exchange would wait for an end that never comes.
        request->nlmsg_flags = NLM_F_REQUEST | NLM_F_ACK;
        auto* message = static_cast<rtmsg*>(mnl_nlmsg_put_extra_header(request, sizeof(rtmsg)));
        message->rtm_family = AF_INET;
        message->rtm_dst_len = 32;
        mnl_attr_put_u32(request, RTA_DST, destination);
        uint32_t found = 0;
        if (int error = m_socket.Exchange(request, OnBestRoute, &found)) return error;
        if (found == 0) return ENETUNREACH;
        interfaceIndex = found;
        return 0;
    }

private:
    RouteSocket m_socket;
};

class NetlinkRouteChangeMonitor final : public IRouteChangeMonitor {
public:
    ~NetlinkRouteChangeMonitor() override {
        if (m_socket) mnl_socket_close(m_socket);
        if (m_cancel >= 0) close(m_cancel);
    }

    int Open() override {
        if (m_socket) return 0;
        m_cancel = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (m_cancel < 0) return errno;
        m_socket = mnl_socket_open2(NETLINK_ROUTE, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (!m_socket) return errno;
        if (mnl_socket_bind(m_socket, 0, MNL_SOCKET_AUTOPID) < 0) return errno;
        int group = RTNLGRP_IPV4_ROUTE;
        if (mnl_socket_setsockopt(m_socket, NETLINK_ADD_MEMBERSHIP, &group, sizeof group) < 0) return errno;
        return 0;
    }

    int WaitForChange() override {
        if (!m_socket || m_cancel < 0) return EBADF;
        pollfd waits[2] = {{mnl_socket_get_fd(m_socket), POLLIN, 0}, {m_cancel, POLLIN, 0}};
        for (;;) {
            if (m_cancelled.load()) return ECANCELED;
            if (poll(waits, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            if (waits[1].revents) return ECANCELED;
            if (waits[0].revents & (POLLERR | POLLNVAL)) return EIO;
            if (!(waits[0].revents & POLLIN)) continue;
            // Every notification of the group is a change; a burst (a batch
            // of thousands of routes) is drained and counts as one. A full
            // receive queue (ENOBUFS) lost some of them: still a change.
            char buffer[MNL_SOCKET_BUFFER_SIZE];
            bool changed = false;
            for (;;) {
                const ssize_t length = mnl_socket_recvfrom(m_socket, buffer, sizeof buffer);
                if (length > 0 || (length < 0 && errno == ENOBUFS)) {
                    changed = true;
                    continue;
                }
                if (length < 0 && errno == EINTR) continue;
                break;
            }
            if (changed) return 0;
        }
    }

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

int AddIpv4Route(const Ipv4Route& route) {
    RouteSocket socket;
    return Change(socket, RTM_NEWROUTE, NLM_F_CREATE | NLM_F_EXCL, route);
}

int ReplaceIpv4Route(const Ipv4Route& route) {
    RouteSocket socket;
    return Change(socket, RTM_NEWROUTE, NLM_F_CREATE | NLM_F_REPLACE, route);
}

int DeleteIpv4Route(const Ipv4Route& route) {
    RouteSocket socket;
    return Change(socket, RTM_DELROUTE, 0, route);
}

std::unique_ptr<IRouteTable> CreateRouteTable() { return std::make_unique<NetlinkRouteTable>(); }

std::unique_ptr<IRouteChangeMonitor> CreateRouteChangeMonitor() {
    return std::make_unique<NetlinkRouteChangeMonitor>();
}

}  // namespace platform
