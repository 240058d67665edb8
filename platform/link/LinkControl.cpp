#include "platform/link/LinkControl.h"

// net/if.h first: it keeps linux/if.h, which the others may pull in, from
// declaring the IFF_* flags again.
#include <net/if.h>

#include <libmnl/libmnl.h>
#include <linux/if_link.h>
#include <linux/rtnetlink.h>

#include <algorithm>
#include <cerrno>

#include "platform/netlink/NetlinkSocket.h"

namespace platform {
namespace {

constexpr size_t kEthernetAddressLength = 6;

// An RTM_NEWLINK for an existing link; the caller adds what changes.
nlmsghdr* PutLinkRequest(char* buffer, uint32_t interfaceIndex) {
    nlmsghdr* header = mnl_nlmsg_put_header(buffer);
    header->nlmsg_type = RTM_NEWLINK;
    header->nlmsg_flags = NLM_F_REQUEST | NLM_F_ACK;
    auto* info = static_cast<ifinfomsg*>(mnl_nlmsg_put_extra_header(header, sizeof(ifinfomsg)));
    info->ifi_family = AF_UNSPEC;
    info->ifi_index = static_cast<int>(interfaceIndex);
    return header;
}

int Send(NetlinkSocket& socket, nlmsghdr* request) {
    if (int error = socket.Open(NETLINK_ROUTE)) return error;
    return socket.Exchange(request, [](const nlmsghdr&) { return true; });
}

int SendAdminState(NetlinkSocket& socket, uint32_t interfaceIndex, bool up) {
    char buffer[MNL_SOCKET_BUFFER_SIZE];
    nlmsghdr* header = PutLinkRequest(buffer, interfaceIndex);
    auto* info = static_cast<ifinfomsg*>(mnl_nlmsg_get_payload(header));
    info->ifi_change = IFF_UP;
    info->ifi_flags = up ? IFF_UP : 0;
    return Send(socket, header);
}

int SendAddress(NetlinkSocket& socket, uint32_t interfaceIndex, const std::vector<uint8_t>& address) {
    char buffer[MNL_SOCKET_BUFFER_SIZE];
    nlmsghdr* header = PutLinkRequest(buffer, interfaceIndex);
    mnl_attr_put(header, IFLA_ADDRESS, address.size(), address.data());
    return Send(socket, header);
}

}  // namespace

bool IsAssignableHardwareAddress(const std::vector<uint8_t>& address) {
    if (address.size() != kEthernetAddressLength) return false;
    if (address[0] & 0x01) return false;  // group (multicast, broadcast) address
    return std::any_of(address.begin(), address.end(), [](uint8_t byte) { return byte != 0; });
}

uint32_t LinkIndexOf(const std::string& name) {
    if (name.empty() || name.size() >= IFNAMSIZ) return 0;
    return if_nametoindex(name.c_str());
}

int SetLinkAdminState(uint32_t interfaceIndex, bool up) {
    if (interfaceIndex == 0) return EINVAL;
    NetlinkSocket socket;
    return SendAdminState(socket, interfaceIndex, up);
}

int SetLinkHardwareAddress(uint32_t interfaceIndex, const std::vector<uint8_t>& address) {
    if (interfaceIndex == 0 || !IsAssignableHardwareAddress(address)) return EINVAL;
    NetlinkSocket socket;
    const int error = SendAddress(socket, interfaceIndex, address);
    // EBUSY: the driver takes a new address only while the link is down.
    if (error != EBUSY) return error;
    if (int down = SendAdminState(socket, interfaceIndex, false)) return down;
    const int written = SendAddress(socket, interfaceIndex, address);
    // Up again even when the write failed: the user asked for an address, not for a dead link.
    const int up = SendAdminState(socket, interfaceIndex, true);
    return written ? written : up;
}

}  // namespace platform
