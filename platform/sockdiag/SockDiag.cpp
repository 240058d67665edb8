#include "platform/sockdiag/SockDiag.h"

#include <linux/inet_diag.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "platform/sockdiag/TcpInfo.h"

namespace platform {
namespace {

bool IsTcp(SocketTableKind kind) { return kind == kTcp4 || kind == kTcp6; }
bool IsIpv6(SocketTableKind kind) { return kind == kTcp6 || kind == kUdp6; }

inet_diag_req_v2 MakeQuery(SocketTableKind kind) {
    inet_diag_req_v2 query{};
    query.sdiag_family = IsIpv6(kind) ? AF_INET6 : AF_INET;
    query.sdiag_protocol = IsTcp(kind) ? IPPROTO_TCP : IPPROTO_UDP;
    query.idiag_ext = 0;  // the fixed part holds everything the table needs
    // TCP: every state but CLOSE and BOUND_INACTIVE, which would add sockets
    // that are merely bound (the text tables do not list them either; kernels
    // from 6.9 dump them for the BOUND_INACTIVE bit, in state CLOSE). UDP:
    // every socket.
    constexpr uint32_t kTcpBoundInactive = 13;  // TCP_BOUND_INACTIVE, newer than some headers
    query.idiag_states = IsTcp(kind) ? ~(1u << TCP_CLOSE | 1u << kTcpBoundInactive) : ~0u;
    return query;
}

// The INET_DIAG_INFO attribute of a dump message, when the kernel sent one
// (it does not for time-wait sockets and half-open requests).
void ReadTraffic(const nlmsghdr& message, SocketTraffic& traffic) {
    const size_t fixed = NLMSG_ALIGN(sizeof(inet_diag_msg));
    if (message.nlmsg_len < NLMSG_LENGTH(fixed)) return;
    ForEachAttribute(static_cast<const char*>(NLMSG_DATA(&message)) + fixed, message.nlmsg_len - NLMSG_LENGTH(fixed),
                     [&](uint16_t type, const void* payload, size_t length) {
                         if (type == INET_DIAG_INFO) ReadTcpInfo(payload, length, traffic);
                     });
}

}  // namespace

int SockDiagRowReader::Dump(SocketTableKind kind, const NetlinkSocket::MessageHandler& onMessage) {
    if (int error = m_socket.Open(NETLINK_SOCK_DIAG)) return error;
    inet_diag_req_v2 query = MakeQuery(kind);
    if (m_trafficWanted && IsTcp(kind)) query.idiag_ext = 1 << (INET_DIAG_INFO - 1);
    NetlinkSocket::Request request(SOCK_DIAG_BY_FAMILY, NLM_F_REQUEST | NLM_F_DUMP, &query, sizeof query);
    return m_socket.Exchange(request.Header(), onMessage);
}

bool SocketRowFromDiagMessage(const nlmsghdr& message, SocketTableKind kind, SocketRow& row) {
    if (message.nlmsg_type != SOCK_DIAG_BY_FAMILY || message.nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
        return false;
    const bool ipv6 = IsIpv6(kind);
    const auto* info = static_cast<const inet_diag_msg*>(NLMSG_DATA(&message));
    if (info->idiag_family != (ipv6 ? AF_INET6 : AF_INET)) return false;
    const size_t addressLength = ipv6 ? 16 : 4;
    std::memset(&row, 0, sizeof row);
    std::memcpy(row.local, info->id.idiag_src, addressLength);
    row.localPort = info->id.idiag_sport;
    row.ipv6 = ipv6;
    row.inode = info->idiag_inode;
    row.pid = -1;
    if (IsTcp(kind)) {
        std::memcpy(row.remote, info->id.idiag_dst, addressLength);
        row.remotePort = info->id.idiag_dport;
        row.state = TcpTableStateFromKernel(info->idiag_state);
    } else {
        row.state = kTcpListen;
    }
    return true;
}

int SockDiagRowReader::ReadRows(SocketTableKind kind, std::vector<SocketRow>& rows) {
    rows.clear();
    SocketRow row;
    int error = Dump(kind, [&](const nlmsghdr& message) {
        if (SocketRowFromDiagMessage(message, kind, row)) {
            if (m_trafficWanted && IsTcp(kind)) ReadTraffic(message, row.traffic);
            rows.push_back(row);
        }
        return true;
    });
    if (error) rows.clear();
    return error;
}

int SockDiagRowReader::DumpOnly(SocketTableKind kind, size_t& messages) {
    messages = 0;
    return Dump(kind, [&](const nlmsghdr& message) {
        if (message.nlmsg_type == SOCK_DIAG_BY_FAMILY) ++messages;
        return true;
    });
}

namespace {

bool SameEndpoints(const inet_diag_sockid& a, const inet_diag_sockid& b, size_t addressLength) {
    return a.idiag_sport == b.idiag_sport && a.idiag_dport == b.idiag_dport &&
           std::memcmp(a.idiag_src, b.idiag_src, addressLength) == 0 &&
           std::memcmp(a.idiag_dst, b.idiag_dst, addressLength) == 0;
}

}  // namespace

int DestroyTcpSocket(const SocketRow& row) {
    NetlinkSocket socket;
    if (int error = socket.Open(NETLINK_SOCK_DIAG)) return error;
    inet_diag_req_v2 query = MakeQuery(row.ipv6 ? kTcp6 : kTcp4);
    query.idiag_states = ~0u;
    const size_t addressLength = row.ipv6 ? 16 : 4;
    std::memcpy(query.id.idiag_src, row.local, addressLength);
    std::memcpy(query.id.idiag_dst, row.remote, addressLength);
    query.id.idiag_sport = row.localPort;
    query.id.idiag_dport = row.remotePort;
    query.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    query.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

    // The kernel's look-up by endpoints falls back to a listener on the local
    // port when the connection itself is gone. Ask for the socket first and
    // destroy it by its cookie only when its endpoints are exactly ours, so a
    // connection that has already closed never takes its listener with it.
    bool found = false;
    NetlinkSocket::Request lookup(SOCK_DIAG_BY_FAMILY, NLM_F_REQUEST, &query, sizeof query);
    int error = socket.Exchange(lookup.Header(), [&](const nlmsghdr& message) {
        if (message.nlmsg_type != SOCK_DIAG_BY_FAMILY || message.nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
            return true;
        const auto* info = static_cast<const inet_diag_msg*>(NLMSG_DATA(&message));
        if (!SameEndpoints(info->id, query.id, addressLength)) return true;
        found = true;
        std::memcpy(query.id.idiag_cookie, info->id.idiag_cookie, sizeof query.id.idiag_cookie);
        return true;
    });
    if (error) return error;
    if (!found) return ENOENT;
    NetlinkSocket::Request destroy(SOCK_DESTROY, NLM_F_REQUEST | NLM_F_ACK, &query, sizeof query);
    return socket.Exchange(destroy.Header(), [](const nlmsghdr&) { return true; });
}

}  // namespace platform
