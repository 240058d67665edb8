/*
 * Reads the kernel's IPv4 addresses and link names over rtnetlink. Ipv4AddressRowFromMessage turns
 * one RTM_NEWADDR message into a row with its mask, broadcast and address-type bits.
 * NetlinkIpv4AddressTable dumps RTM_GETADDR for AF_INET, records each row's position in the
 * kernel's order, and then sorts the rows by address. NetlinkLinkNameTable dumps RTM_GETLINK and
 * maps each interface index to its IFLA_IFNAME. Each table keeps its own socket and calls Open on
 * it before every dump.
 */
#include <arpa/inet.h>
#include <linux/if_addr.h>
#include <linux/if_link.h>
#include <linux/rtnetlink.h>

#include <algorithm>
#include <cstring>

#include "platform/AddressTable.h"
#include "platform/netlink/NetlinkSocket.h"

namespace platform {
namespace {

uint32_t PrefixToMask(unsigned prefix) {
    // Prefix 0 is handled first because a shift by 32 is undefined. Prefix 24 gives ~((1 << 8) -
    // 1) = 0xffffff00 in host order, which htonl then stores in network order, and 32 or more
    // gives all ones.
    return htonl(prefix == 0 ? 0u : prefix >= 32 ? 0xffffffffu : ~((1u << (32 - prefix)) - 1));
}

}  // namespace

bool Ipv4AddressRowFromMessage(const nlmsghdr& message, Ipv4AddressRow& row) {
    if (message.nlmsg_type != RTM_NEWADDR || message.nlmsg_len < NLMSG_LENGTH(sizeof(ifaddrmsg))) return false;
    const auto* info = static_cast<const ifaddrmsg*>(NLMSG_DATA(&message));
    if (info->ifa_family != AF_INET) return false;
    // The reset means a field the message lacks reads 0 instead of a value from the previous row.
    row = {};
    row.interfaceIndex = info->ifa_index;
    row.mask = PrefixToMask(info->ifa_prefixlen);
    // Starts from the 8-bit ifa_flags. An IFA_FLAGS attribute, when present, replaces them with
    // the full 32-bit set.
    uint32_t flags = info->ifa_flags;
    bool haveLocal = false;
    ForEachAttribute(IFA_RTA(info), IFA_PAYLOAD(&message), [&](uint16_t type, const void* data, size_t length) {
        // IFA_LOCAL wins over IFA_ADDRESS in either order. On a point-to-point link IFA_ADDRESS
        // holds the peer, so the local address is the one the row needs.
        if (type == IFA_LOCAL && length == 4) {
            std::memcpy(&row.address, data, 4);
            haveLocal = true;
        } else if (type == IFA_ADDRESS && length == 4 && !haveLocal) {
            std::memcpy(&row.address, data, 4);
        } else if (type == IFA_BROADCAST && length == 4) {
            std::memcpy(&row.broadcast, data, 4);
        } else if (type == IFA_FLAGS && length == 4) {
            std::memcpy(&flags, data, 4);
        }
    });
    // Each kernel flag maps to a row bit: no SECONDARY gives primary, no PERMANENT gives dynamic,
    // and TENTATIVE or DEPRECATED gives transient. A permanent primary address therefore sets only
    // kAddressPrimary.
    if (!(flags & IFA_F_SECONDARY)) row.type |= kAddressPrimary;
    if (!(flags & IFA_F_PERMANENT)) row.type |= kAddressDynamic;
    if (flags & (IFA_F_TENTATIVE | IFA_F_DEPRECATED)) row.type |= kAddressTransient;
    return true;
}

namespace {

class NetlinkIpv4AddressTable final : public IIpv4AddressTable {
public:
    int Read(std::vector<Ipv4AddressRow>& rows) override {
        if (int error = m_socket.Open(NETLINK_ROUTE)) return error;
        ifaddrmsg query{};
        query.ifa_family = AF_INET;
        NetlinkSocket::Request request(RTM_GETADDR, NLM_F_REQUEST | NLM_F_DUMP, &query, sizeof query);
        std::vector<Ipv4AddressRow> found;
        Ipv4AddressRow row;
        int error = m_socket.Exchange(request.Header(), [&](const nlmsghdr& message) {
            if (Ipv4AddressRowFromMessage(message, row)) {
                // position keeps the kernel's order before the sort below reorders the rows.
                row.position = static_cast<uint32_t>(found.size());
                found.push_back(row);
            }
            return true;
        });
        if (error) return error;
        std::sort(found.begin(), found.end(), [](const Ipv4AddressRow& a, const Ipv4AddressRow& b) {
            return ntohl(a.address) < ntohl(b.address);
        });
        // `rows` changes only after a successful dump, so on error the caller keeps its earlier
        // rows.
        rows = std::move(found);
        return 0;
    }

private:
    NetlinkSocket m_socket;
};

class NetlinkLinkNameTable final : public ILinkNameTable {
public:
    int Read(std::map<uint32_t, std::string>& names) override {
        if (int error = m_socket.Open(NETLINK_ROUTE)) return error;
        ifinfomsg query{};
        query.ifi_family = AF_UNSPEC;
        NetlinkSocket::Request request(RTM_GETLINK, NLM_F_REQUEST | NLM_F_DUMP, &query, sizeof query);
        std::map<uint32_t, std::string> found;
        const int error = m_socket.Exchange(request.Header(), [&](const nlmsghdr& message) {
            // Skips a message that is no link, or is too short for ifinfomsg, while letting the
            // dump continue.
            if (message.nlmsg_type != RTM_NEWLINK || message.nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg))) return true;
            const auto* info = static_cast<const ifinfomsg*>(NLMSG_DATA(&message));
            ForEachAttribute(IFLA_RTA(info), IFLA_PAYLOAD(&message), [&](uint16_t type, const void* data, size_t length) {
                if (type == IFLA_IFNAME)
                    found[static_cast<uint32_t>(info->ifi_index)] =
                        std::string(static_cast<const char*>(data), strnlen(static_cast<const char*>(data), length));
            });
            return true;
        });
        if (error) return error;
        names = std::move(found);
        return 0;
    }

private:
    NetlinkSocket m_socket;
};

}  // namespace

std::unique_ptr<IIpv4AddressTable> CreateIpv4AddressTable() {
    return std::make_unique<NetlinkIpv4AddressTable>();
}

std::unique_ptr<ILinkNameTable> CreateLinkNameTable() { return std::make_unique<NetlinkLinkNameTable>(); }

}  // namespace platform
