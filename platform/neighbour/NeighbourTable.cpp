#include "platform/neighbour/NeighbourTable.h"

#include <libmnl/libmnl.h>
#include <linux/neighbour.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "platform/netlink/NetlinkSocket.h"
#include "platform/privileged/PrivilegedOps.h"
#include "platform/route/RouteTable.h"

namespace platform {

uint32_t NeighbourTypeOfState(uint16_t state) {
    if (state & NUD_PERMANENT) return kNeighbourTypeStatic;
    if (state & (NUD_REACHABLE | NUD_STALE | NUD_DELAY | NUD_PROBE)) return kNeighbourTypeDynamic;
    if (state & (NUD_FAILED | NUD_INCOMPLETE)) return kNeighbourTypeInvalid;
    return kNeighbourTypeOther;
}

bool NeighbourFromMessage(const nlmsghdr& header, Ipv4Neighbour& row) {
    if (header.nlmsg_type != RTM_NEWNEIGH || header.nlmsg_len < NLMSG_LENGTH(sizeof(ndmsg))) return false;
    const auto* message = static_cast<const ndmsg*>(mnl_nlmsg_get_payload(&header));
    // Proxy entries answer for others; they are no cache entries.
    if (message->ndm_family != AF_INET || (message->ndm_flags & NTF_PROXY)) return false;
    row = {};
    row.interfaceIndex = static_cast<uint32_t>(message->ndm_ifindex);
    row.type = NeighbourTypeOfState(message->ndm_state);
    bool hasAddress = false;
    const char* tail = static_cast<const char*>(mnl_nlmsg_get_payload_tail(&header));
    for (auto* attribute = static_cast<const nlattr*>(mnl_nlmsg_get_payload_offset(&header, sizeof(ndmsg)));
         mnl_attr_ok(attribute, static_cast<int>(tail - reinterpret_cast<const char*>(attribute)));
         attribute = mnl_attr_next(attribute)) {
        const uint16_t length = mnl_attr_get_payload_len(attribute);
        switch (mnl_attr_get_type(attribute)) {
        case NDA_DST:
            if (length == 4) {
                row.address = mnl_attr_get_u32(attribute);
                hasAddress = true;
            }
            break;
        case NDA_LLADDR:
            if (length <= kMaxHardwareLength) {
                row.hardwareLength = length;
                std::memcpy(row.hardware.data(), mnl_attr_get_payload(attribute), length);
            }
            break;
        default: break;
        }
    }
    return hasAddress;
}

namespace {

// Builds a neighbour request for one entry; `state` 0 for a delete.
nlmsghdr* PutNeighbourRequest(char* buffer, uint16_t type, uint16_t flags, const Ipv4Neighbour& entry,
                              uint16_t state) {
    nlmsghdr* header = mnl_nlmsg_put_header(buffer);
    header->nlmsg_type = type;
    header->nlmsg_flags = NLM_F_REQUEST | NLM_F_ACK | flags;
    auto* message = static_cast<ndmsg*>(mnl_nlmsg_put_extra_header(header, sizeof(ndmsg)));
    message->ndm_family = AF_INET;
    message->ndm_ifindex = static_cast<int>(entry.interfaceIndex);
    message->ndm_state = state;
    mnl_attr_put_u32(header, NDA_DST, entry.address);
    if (type == RTM_NEWNEIGH)
        mnl_attr_put(header, NDA_LLADDR, entry.hardwareLength, entry.hardware.data());
    return header;
}

int Send(NetlinkSocket& socket, nlmsghdr* request) {
    if (int error = socket.Open(NETLINK_ROUTE)) return error;
    return socket.Exchange(request, [](const nlmsghdr&) { return true; });
}

int SetEntry(NetlinkSocket& socket, const Ipv4Neighbour& entry) {
    // The kernel takes any length; an Ethernet cache entry has six bytes.
    if (entry.interfaceIndex == 0 || entry.address == 0 || entry.hardwareLength != 6) return EINVAL;
    const uint16_t state = entry.type == kNeighbourTypeStatic ? NUD_PERMANENT : NUD_REACHABLE;
    char buffer[MNL_SOCKET_BUFFER_SIZE];
    return Send(socket, PutNeighbourRequest(buffer, RTM_NEWNEIGH, NLM_F_CREATE | NLM_F_REPLACE, entry, state));
}

int DeleteEntry(NetlinkSocket& socket, const Ipv4Neighbour& entry) {
    if (entry.interfaceIndex == 0 || entry.address == 0) return EINVAL;
    char buffer[MNL_SOCKET_BUFFER_SIZE];
    return Send(socket, PutNeighbourRequest(buffer, RTM_DELNEIGH, 0, entry, 0));
}

class NetlinkNeighbourTable final : public INeighbourTable {
public:
    int Read(std::vector<Ipv4Neighbour>& rows) override {
        if (int error = m_socket.Open(NETLINK_ROUTE)) return error;
        char buffer[MNL_SOCKET_BUFFER_SIZE];
        nlmsghdr* request = mnl_nlmsg_put_header(buffer);
        request->nlmsg_type = RTM_GETNEIGH;
        request->nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
        auto* message = static_cast<ndmsg*>(mnl_nlmsg_put_extra_header(request, sizeof(ndmsg)));
        message->ndm_family = AF_INET;
        std::vector<Ipv4Neighbour> found;
        found.reserve(rows.size());
        const int error = m_socket.Exchange(request, [&found](const nlmsghdr& header) {
            Ipv4Neighbour row;
            if (NeighbourFromMessage(header, row)) found.push_back(row);
            return true;
        });
        if (error) return error;
        rows = std::move(found);
        return 0;
    }
    // Changes need CAP_NET_ADMIN: they run here when the process holds it,
    // else through the privileged helper.
    int Set(const Ipv4Neighbour& entry) override { return GetPrivilegedOps().SetNeighbour(entry).error; }
    int Delete(const Ipv4Neighbour& entry) override { return GetPrivilegedOps().DeleteNeighbour(entry).error; }
    int BestInterface(uint32_t destination, uint32_t& interfaceIndex) override {
        if (!m_routes) m_routes = CreateRouteTable();
        return m_routes->BestInterface(destination, interfaceIndex);
    }

private:
    NetlinkSocket m_socket;
    std::unique_ptr<IRouteTable> m_routes;
};

}  // namespace

int SetIpv4Neighbour(const Ipv4Neighbour& entry) {
    NetlinkSocket socket;
    return SetEntry(socket, entry);
}

int DeleteIpv4Neighbour(const Ipv4Neighbour& entry) {
    NetlinkSocket socket;
    return DeleteEntry(socket, entry);
}

std::unique_ptr<INeighbourTable> CreateNeighbourTable() { return std::make_unique<NetlinkNeighbourTable>(); }

}  // namespace platform
