/*
 * Reads and writes the kernel's IPv4 and IPv6 neighbour caches over rtnetlink. Reading dumps
 * RTM_GETNEIGH once per family and turns each message into a Neighbour with NeighbourFromMessage.
 * Writing builds one RTM_NEWNEIGH or RTM_DELNEIGH request through PutNeighbourRequest, after
 * SetEntry and the other checkers have validated the entry, and sends it with an acknowledgement
 * on a route socket. The exported Set and Delete functions each use a socket that lives only for
 * that call. NetlinkNeighbourTable keeps one socket for its reads, hands writes to the privileged
 * operations object, and creates a route table on its first route lookup.
 */
#include "platform/neighbour/NeighbourTable.h"

#include <libmnl/libmnl.h>
#include <linux/neighbour.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/netlink/NetlinkSocket.h"
#include "platform/privileged/PrivilegedOps.h"
#include "platform/route/RouteTable.h"

namespace platform {

// Bits are tested from strongest to weakest, so a state carrying NUD_PERMANENT is static whatever
// else it holds. NOARP alone, or no bit at all, falls through to other. Example: REACHABLE alone
// gives kNeighbourTypeDynamic, and FAILED gives kNeighbourTypeInvalid.
uint32_t NeighbourTypeOfState(uint16_t state) {
    if (state & NUD_PERMANENT) return kNeighbourTypeStatic;
    if (state & (NUD_REACHABLE | NUD_STALE | NUD_DELAY | NUD_PROBE)) return kNeighbourTypeDynamic;
    if (state & (NUD_FAILED | NUD_INCOMPLETE)) return kNeighbourTypeInvalid;
    return kNeighbourTypeOther;
}

// The kernel state and the router flag are dropped. An IPv6 entry yields address 0, which SetEntry
// and DeleteEntry refuse with EINVAL.
Ipv4Neighbour ToIpv4Neighbour(const Neighbour& entry) {
    Ipv4Neighbour row;
    row.address = entry.IsIpv6() ? 0 : entry.address.Ipv4();
    row.interfaceIndex = entry.interfaceIndex;
    row.hardwareLength = entry.hardwareLength;
    row.hardware = entry.hardware;
    row.type = entry.type;
    return row;
}

// The result has state 0 and router false, because the IPv4 form carries neither.
Neighbour ToNeighbour(const Ipv4Neighbour& entry) {
    Neighbour row;
    row.address = CIpAddress::FromIpv4(entry.address);
    row.interfaceIndex = entry.interfaceIndex;
    row.hardwareLength = entry.hardwareLength;
    row.hardware = entry.hardware;
    row.type = entry.type;
    return row;
}

bool NeighbourFromMessage(const nlmsghdr& header, Neighbour& row) {
    // Rejects other message types, and any message too short to hold the ndmsg header, before the
    // payload is touched.
    if (header.nlmsg_type != RTM_NEWNEIGH || header.nlmsg_len < NLMSG_LENGTH(sizeof(ndmsg))) return false;
    const auto* message = static_cast<const ndmsg*>(mnl_nlmsg_get_payload(&header));
    // Proxy entries answer for others; they are no cache entries.
    if ((message->ndm_family != AF_INET && message->ndm_family != AF_INET6) || (message->ndm_flags & NTF_PROXY))
        return false;
    // NDA_DST must carry exactly this many bytes, 4 for AF_INET and 16 for AF_INET6. Any other
    // length is ignored and leaves the entry without an address.
    const uint16_t addressLength = message->ndm_family == AF_INET ? 4 : 16;
    // Clears whatever the caller's row held, so a field the message lacks, such as a missing
    // NDA_LLADDR, comes out as zero rather than as a leftover from an earlier row.
    row = {};
    row.interfaceIndex = static_cast<uint32_t>(message->ndm_ifindex);
    row.state = message->ndm_state;
    row.type = NeighbourTypeOfState(message->ndm_state);
    row.router = (message->ndm_flags & NTF_ROUTER) != 0;
    bool hasAddress = false;
    const char* tail = static_cast<const char*>(mnl_nlmsg_get_payload_tail(&header));
    // Walks the attributes that follow the ndmsg. mnl_attr_ok stops at the first attribute that
    // would run past the payload tail, so a truncated message yields only its complete attributes.
    for (auto* attribute = static_cast<const nlattr*>(mnl_nlmsg_get_payload_offset(&header, sizeof(ndmsg)));
         mnl_attr_ok(attribute, static_cast<int>(tail - reinterpret_cast<const char*>(attribute)));
         attribute = mnl_attr_next(attribute)) {
        const uint16_t length = mnl_attr_get_payload_len(attribute);
        switch (mnl_attr_get_type(attribute)) {
        case NDA_DST:
            if (length == addressLength) {
                const auto* bytes = static_cast<const uint8_t*>(mnl_attr_get_payload(attribute));
                // mnl_attr_get_u32 reads the four bytes as they lie, so the address stays in
                // network order.
                row.address = addressLength == 4 ? CIpAddress::FromIpv4(mnl_attr_get_u32(attribute))
                                                 : CIpAddress::FromIpv6(bytes);
                hasAddress = true;
            }
            break;
        case NDA_LLADDR:
            // A hardware address longer than kMaxHardwareLength (8) is skipped, which leaves
            // hardwareLength at 0 instead of overrunning the array.
            if (length <= kMaxHardwareLength) {
                row.hardwareLength = length;
                std::memcpy(row.hardware.data(), mnl_attr_get_payload(attribute), length);
            }
            break;
        default: break;
        }
    }
    // Without a usable NDA_DST the message is refused, even though the row has already been
    // overwritten.
    return hasAddress;
}

// Each set bit adds its name in table order. Example: NUD_STALE together with NUD_PERMANENT gives
// "STALE PERMANENT", and state 0 gives an empty string.
std::string NeighbourStateText(uint16_t state) {
    static constexpr std::pair<uint16_t, const char*> kNames[] = {
        {NUD_INCOMPLETE, "INCOMPLETE"}, {NUD_REACHABLE, "REACHABLE"}, {NUD_STALE, "STALE"},
        {NUD_DELAY, "DELAY"},           {NUD_PROBE, "PROBE"},         {NUD_FAILED, "FAILED"},
        {NUD_NOARP, "NOARP"},           {NUD_PERMANENT, "PERMANENT"}};
    std::string text;
    for (const auto& [bit, name] : kNames) {
        if (!(state & bit)) continue;
        if (!text.empty()) text += ' ';
        text += name;
    }
    return text;
}

bool IsUnicastIpv6Neighbour(const CIpAddress& address) {
    // Rejects the unspecified all-zero address. The return below also rejects multicast (first
    // byte 0xff) and the loopback ::1, while link-local and global unicast addresses pass.
    if (!address.IsIpv6() || address.IsZero()) return false;
    static constexpr std::array<uint8_t, 16> kLoopback{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    return address.address[0] != 0xff && address.address != kLoopback;
}

namespace {

// Builds a neighbour request for one entry of `family` (the address is 4 or
// 16 bytes of `address`); `state` 0 for a delete.
nlmsghdr* PutNeighbourRequest(char* buffer, uint16_t type, uint16_t flags, uint8_t family, const void* address,
                              uint32_t interfaceIndex, const uint8_t* hardware, uint32_t hardwareLength,
                              uint16_t state) {
    nlmsghdr* header = mnl_nlmsg_put_header(buffer);
    header->nlmsg_type = type;
    // Every request asks for an acknowledgement, so the exchange reports the kernel's errno when
    // it refuses a change.
    header->nlmsg_flags = NLM_F_REQUEST | NLM_F_ACK | flags;
    auto* message = static_cast<ndmsg*>(mnl_nlmsg_put_extra_header(header, sizeof(ndmsg)));
    message->ndm_family = family;
    message->ndm_ifindex = static_cast<int>(interfaceIndex);
    message->ndm_state = state;
    // The destination length follows the family, 4 bytes for AF_INET and 16 otherwise, so
    // `address` must point at that many bytes.
    mnl_attr_put(header, NDA_DST, family == AF_INET ? 4 : 16, address);
    // Only a create carries NDA_LLADDR. A delete names the entry by destination and interface
    // alone.
    if (type == RTM_NEWNEIGH) mnl_attr_put(header, NDA_LLADDR, hardwareLength, hardware);
    return header;
}

nlmsghdr* PutNeighbourRequest(char* buffer, uint16_t type, uint16_t flags, const Ipv4Neighbour& entry,
                              uint16_t state) {
    // entry.address is already in network order, so its bytes go out as they lie.
    return PutNeighbourRequest(buffer, type, flags, AF_INET, &entry.address, entry.interfaceIndex,
                               entry.hardware.data(), entry.hardwareLength, state);
}

nlmsghdr* PutNeighbourRequest(char* buffer, uint16_t type, uint16_t flags, const Neighbour& entry, uint16_t state) {
    // The family is AF_INET6 in every case, because only the IPv6 paths call this form, and only
    // after IsIpv6Entry has accepted the address.
    return PutNeighbourRequest(buffer, type, flags, AF_INET6, entry.address.address.data(), entry.interfaceIndex,
                               entry.hardware.data(), entry.hardwareLength, state);
}

int Send(NetlinkSocket& socket, nlmsghdr* request) {
    if (int error = socket.Open(NETLINK_ROUTE)) return error;
    // The callback keeps nothing, because a change has no reply rows. Only the acknowledgement's
    // error code matters.
    return socket.Exchange(request, [](const nlmsghdr&) { return true; });
}

int SetEntry(NetlinkSocket& socket, const Ipv4Neighbour& entry) {
    // The kernel takes any length; an Ethernet cache entry has six bytes.
    if (entry.interfaceIndex == 0 || entry.address == 0 || entry.hardwareLength != 6) return EINVAL;
    // A static entry becomes NUD_PERMANENT, which the kernel does not age. Any other type becomes
    // NUD_REACHABLE.
    const uint16_t state = entry.type == kNeighbourTypeStatic ? NUD_PERMANENT : NUD_REACHABLE;
    // This stack buffer holds the header, the ndmsg and at most two small attributes.
    char buffer[MNL_SOCKET_BUFFER_SIZE];
    // NLM_F_CREATE together with NLM_F_REPLACE lets one request both add a new entry and overwrite
    // an existing one for the same address and interface.
    return Send(socket, PutNeighbourRequest(buffer, RTM_NEWNEIGH, NLM_F_CREATE | NLM_F_REPLACE, entry, state));
}

int DeleteEntry(NetlinkSocket& socket, const Ipv4Neighbour& entry) {
    // A delete needs no hardware address, so only the interface and the address are checked.
    if (entry.interfaceIndex == 0 || entry.address == 0) return EINVAL;
    char buffer[MNL_SOCKET_BUFFER_SIZE];
    return Send(socket, PutNeighbourRequest(buffer, RTM_DELNEIGH, 0, entry, 0));
}

bool IsIpv6Entry(const Neighbour& entry) {
    return entry.interfaceIndex != 0 && IsUnicastIpv6Neighbour(entry.address);
}

int SetIpv6Entry(NetlinkSocket& socket, const Neighbour& entry) {
    if (!IsIpv6Entry(entry) || entry.hardwareLength != 6) return EINVAL;
    const uint16_t state = entry.type == kNeighbourTypeStatic ? NUD_PERMANENT : NUD_REACHABLE;
    char buffer[MNL_SOCKET_BUFFER_SIZE];
    return Send(socket, PutNeighbourRequest(buffer, RTM_NEWNEIGH, NLM_F_CREATE | NLM_F_REPLACE, entry, state));
}

int DeleteIpv6Entry(NetlinkSocket& socket, const Neighbour& entry) {
    if (!IsIpv6Entry(entry)) return EINVAL;
    char buffer[MNL_SOCKET_BUFFER_SIZE];
    return Send(socket, PutNeighbourRequest(buffer, RTM_DELNEIGH, 0, entry, 0));
}

class NetlinkNeighbourTable final : public INeighbourTable {
public:
    int Read(std::vector<Neighbour>& rows) override {
        if (int error = m_socket.Open(NETLINK_ROUTE)) return error;
        std::vector<Neighbour> found;
        // Reserves the size of the caller's previous list as a guess. `rows` itself is replaced
        // only after every dump succeeds, so on error the caller keeps its old list.
        found.reserve(rows.size());
        // One dump per family: IPv4 rows first, as the list always had them.
        for (uint8_t family : {uint8_t(AF_INET), uint8_t(AF_INET6)}) {
            char buffer[MNL_SOCKET_BUFFER_SIZE];
            nlmsghdr* request = mnl_nlmsg_put_header(buffer);
            request->nlmsg_type = RTM_GETNEIGH;
            request->nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
            auto* message = static_cast<ndmsg*>(mnl_nlmsg_put_extra_header(request, sizeof(ndmsg)));
            message->ndm_family = family;
            const int error = m_socket.Exchange(request, [&found](const nlmsghdr& header) {
                Neighbour row;
                // Messages that are no cache entry, such as proxy entries, are skipped, and the
                // dump goes on.
                if (NeighbourFromMessage(header, row)) found.push_back(row);
                return true;
            });
            // A kernel without IPv6 has no such table: its IPv4 rows stand.
            if (error == EAFNOSUPPORT && family == AF_INET6) break;
            if (error) return error;
        }
        rows = std::move(found);
        return 0;
    }
    // Changes need CAP_NET_ADMIN: they run here when the process holds it,
    // else through the privileged helper.
    int Set(const Neighbour& entry) override {
        IPrivilegedOps& ops = GetPrivilegedOps();
        // The IPv4 path converts the entry to Ipv4Neighbour, which drops the state and the router
        // flag. Only the result's error code is passed back.
        return (entry.IsIpv6() ? ops.SetIpv6Neighbour(entry) : ops.SetNeighbour(ToIpv4Neighbour(entry))).error;
    }
    int Delete(const Neighbour& entry) override {
        IPrivilegedOps& ops = GetPrivilegedOps();
        return (entry.IsIpv6() ? ops.DeleteIpv6Neighbour(entry) : ops.DeleteNeighbour(ToIpv4Neighbour(entry))).error;
    }
    int BestInterface(uint32_t destination, uint32_t& interfaceIndex) override {
        // The route table is created on the first lookup and reused for every later one.
        if (!m_routes) m_routes = CreateRouteTable();
        return m_routes->BestInterface(destination, interfaceIndex);
    }

private:
    // Used only by Read. Writes go through the privileged operations object and never touch this
    // socket.
    NetlinkSocket m_socket;
    std::unique_ptr<IRouteTable> m_routes;
};

}  // namespace

int SetIpv4Neighbour(const Ipv4Neighbour& entry) {
    // A fresh socket serves this single request and lives only for this call.
    NetlinkSocket socket;
    return SetEntry(socket, entry);
}

int DeleteIpv4Neighbour(const Ipv4Neighbour& entry) {
    NetlinkSocket socket;
    return DeleteEntry(socket, entry);
}

int SetIpv6Neighbour(const Neighbour& entry) {
    NetlinkSocket socket;
    return SetIpv6Entry(socket, entry);
}

int DeleteIpv6Neighbour(const Neighbour& entry) {
    NetlinkSocket socket;
    return DeleteIpv6Entry(socket, entry);
}

std::unique_ptr<INeighbourTable> CreateNeighbourTable() { return std::make_unique<NetlinkNeighbourTable>(); }

}  // namespace platform
