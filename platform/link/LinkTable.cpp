/*
 * Builds tables of links, addresses and default gateways from rtnetlink dumps, and reads host
 * parameters from files. Each table comes from one dump on the table's NETLINK_ROUTE socket. The
 * free *FromMessage functions parse each message of the dump and return false for messages of
 * another type or too short. Links are then completed from sysfs and sorted by index. The
 * parameter source reads the host name, the resolver servers and domain, the forwarding switch and
 * the Samba settings from paths given at creation. MediumOf and StateOf map kernel link types and
 * flags onto the program's own enums.
 */
#include "platform/link/LinkTable.h"

#include <linux/if.h>
#include <linux/if_arp.h>
#include <linux/if_addr.h>
#include <linux/if_link.h>
#include <linux/rtnetlink.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/dnscache/ResolvConf.h"
#include "platform/netlink/NetlinkSocket.h"
#include "platform/route/RouteTable.h"

namespace platform {
namespace {

// A kernel link name is one path component; anything else is not looked up.
bool IsPlainName(const std::string& name) {
    // "." and ".." would leave the link's folder under the sysfs root, and a "/" would reach
    // deeper paths.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Lower-case hexadecimal bytes joined by ":", as sysfs writes addresses.
std::string ColonHexText(const std::vector<uint8_t>& bytes) {
    std::string text;
    char pair[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Each byte gives two digits, and the terminator still fits in pair. For example, {0x0a,
        // 0xff} gives "0a:ff".
        std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
        if (i) text += ':';
        text += pair;
    }
    return text;
}

void ReadSysfs(const std::string& root, LinkRow& link) {
    if (!IsPlainName(link.name)) return;
    const std::filesystem::path folder = std::filesystem::path(root) / link.name;
    // sysfs shows the links of the network namespace it was mounted in, which
    // need not be ours: a link of the same name there is taken only when its
    // index and hardware address match too.
    std::ifstream index(folder / "ifindex"), address(folder / "address");
    uint32_t sysfsIndex = 0;
    std::string sysfsAddress;
    // A missing or unreadable ifindex fails the extraction and leaves the link as netlink
    // described it.
    if (!(index >> sysfsIndex) || sysfsIndex != link.index) return;
    address >> sysfsAddress;
    // An empty hardware address gives "", which matches only an empty or missing address file.
    if (sysfsAddress != ColonHexText(link.hardwareAddress)) return;
    // Reading "speed" fails with EINVAL while the link is down; -1 means unknown too.
    std::ifstream speed(folder / "speed");
    int64_t mbps = -1;
    // Only positive speeds are stored; -1, 0 or an unreadable value leave speedMbps at its LinkRow
    // default.
    if (speed >> mbps && mbps > 0) link.speedMbps = mbps;
    std::error_code error;
    const auto driver = std::filesystem::read_symlink(folder / "device" / "driver", error);
    // The driver name is the last component of the device/driver symlink; a link without that
    // symlink keeps its driver field unchanged.
    if (!error) link.driver = driver.filename().string();
}

void ReadStats64(const void* data, size_t length, LinkCounters& counters) {
    rtnl_link_stats64 stats{};
    // At most the struct's size is copied into a zeroed struct. A shorter attribute therefore
    // leaves the later counters at 0, and a longer one is cut.
    std::memcpy(&stats, data, std::min(length, sizeof stats));
    counters.rxBytes = stats.rx_bytes;
    counters.txBytes = stats.tx_bytes;
    counters.rxPackets = stats.rx_packets;
    counters.txPackets = stats.tx_packets;
    counters.rxErrors = stats.rx_errors;
    counters.txErrors = stats.tx_errors;
    counters.rxDropped = stats.rx_dropped;
    counters.txDropped = stats.tx_dropped;
}

}  // namespace

bool LinkFromMessage(const nlmsghdr& message, LinkRow& link) {
    // The length check keeps the ifinfomsg read inside the message.
    if (message.nlmsg_type != RTM_NEWLINK || message.nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg))) return false;
    const auto* info = static_cast<const ifinfomsg*>(NLMSG_DATA(&message));
    // The row is reset, so a reused row carries nothing over from an earlier link.
    link = {};
    link.index = static_cast<uint32_t>(info->ifi_index);
    link.hardwareType = info->ifi_type;
    link.flags = info->ifi_flags;
    ForEachAttribute(IFLA_RTA(info), IFLA_PAYLOAD(&message), [&](uint16_t type, const void* data, size_t length) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        switch (type) {
        // strnlen stops at the name's NUL, or at the attribute's length when there is none, so the
        // name never runs past the attribute.
        case IFLA_IFNAME: link.name.assign(static_cast<const char*>(data), strnlen(static_cast<const char*>(data), length)); break;
        // The MTU is taken only from an attribute exactly four bytes long; any other length leaves
        // mtu at its default.
        case IFLA_MTU: if (length == 4) std::memcpy(&link.mtu, data, 4); break;
        case IFLA_OPERSTATE: if (length >= 1) link.operState = bytes[0]; break;
        case IFLA_ADDRESS: link.hardwareAddress.assign(bytes, bytes + length); break;
        case IFLA_PERM_ADDRESS: link.permanentAddress.assign(bytes, bytes + length); break;
        case IFLA_STATS64: ReadStats64(data, length, link.counters); break;
        default: break;
        }
    });
    return true;
}

bool LinkAddressFromMessage(const nlmsghdr& message, LinkAddress& row) {
    if (message.nlmsg_type != RTM_NEWADDR || message.nlmsg_len < NLMSG_LENGTH(sizeof(ifaddrmsg))) return false;
    const auto* info = static_cast<const ifaddrmsg*>(NLMSG_DATA(&message));
    if (info->ifa_family != AF_INET && info->ifa_family != AF_INET6) return false;
    row = {};
    row.interfaceIndex = info->ifa_index;
    row.ipv6 = info->ifa_family == AF_INET6;
    row.prefixLength = info->ifa_prefixlen;
    // Address attributes whose length differs from the family's size (4 or 16 bytes) are ignored.
    const size_t size = row.ipv6 ? 16 : 4;
    bool haveLocal = false;
    ForEachAttribute(IFA_RTA(info), IFA_PAYLOAD(&message), [&](uint16_t type, const void* data, size_t length) {
        // IFA_LOCAL is the own address of a point-to-point link, whose IFA_ADDRESS is the peer.
        if (type == IFA_LOCAL && length == size) {
            std::memcpy(row.address.data(), data, size);
            haveLocal = true;
        } else if (type == IFA_ADDRESS && length == size && !haveLocal) {
            std::memcpy(row.address.data(), data, size);
        } else if (type == IFA_BROADCAST && length == 4) {
            // Only a 4-byte broadcast attribute is taken, so IPv6 rows keep broadcast at its
            // default.
            std::memcpy(&row.broadcast, data, 4);
        }
    });
    return true;
}

bool GatewaysFromMessage(const nlmsghdr& message, std::vector<LinkGateway>& gateways) {
    gateways.clear();
    if (message.nlmsg_type != RTM_NEWROUTE || message.nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg))) return false;
    const auto* info = static_cast<const rtmsg*>(NLMSG_DATA(&message));
    if (info->rtm_dst_len != 0 || info->rtm_type != RTN_UNICAST) return false;
    if (info->rtm_family != AF_INET && info->rtm_family != AF_INET6) return false;
    // rtm_table has only 8 bits, so tables above 255 are given in RTA_TABLE, which then overrides
    // it.
    uint32_t table = info->rtm_table;
    ForEachAttribute(RTM_RTA(info), RTM_PAYLOAD(&message), [&](uint16_t type, const void* data, size_t length) {
        if (type == RTA_TABLE && length == 4) std::memcpy(&table, data, 4);
    });
    // Default routes in policy-routing tables other than main are left out.
    if (table != RT_TABLE_MAIN) return false;
    // Every next hop of a multipath default route is a gateway, and an IPv4
    // route's next hop may be an IPv6 address (RTA_VIA).
    for (const RouteNextHop& hop : NextHopsFromMessage(message)) {
        // Next hops without a gateway address add nothing.
        if (!hop.gateway.IsSet()) continue;
        LinkGateway gateway;
        gateway.interfaceIndex = hop.interfaceIndex;
        gateway.ipv6 = hop.gateway.family == AF_INET6;
        gateway.address = hop.gateway.bytes;
        gateways.push_back(gateway);
    }
    // False when no hop had a gateway, so the caller appends nothing for this route.
    return !gateways.empty();
}

namespace {

class NetlinkLinkTable final : public ILinkTable {
public:
    explicit NetlinkLinkTable(std::string sysfsRoot) : m_sysfsRoot(std::move(sysfsRoot)) {}

    int ReadLinks(std::vector<LinkRow>& links) override {
        if (int error = m_socket.Open(NETLINK_ROUTE)) return error;
        ifinfomsg query{};
        query.ifi_family = AF_UNSPEC;
        NetlinkSocket::Request request(RTM_GETLINK, NLM_F_REQUEST | NLM_F_DUMP, &query, sizeof query);
        std::vector<LinkRow> found;
        const int error = m_socket.Exchange(request.Header(), [&](const nlmsghdr& message) {
            LinkRow link;
            if (LinkFromMessage(message, link)) found.push_back(std::move(link));
            return true;
        });
        if (error) return error;
        // sysfs is read only after the whole dump has been taken.
        for (LinkRow& link : found) ReadSysfs(m_sysfsRoot, link);
        std::sort(found.begin(), found.end(), [](const LinkRow& a, const LinkRow& b) { return a.index < b.index; });
        // links is replaced only on success; on an error the caller's vector stays unchanged.
        links = std::move(found);
        return 0;
    }

    int ReadAddresses(std::vector<LinkAddress>& addresses) override {
        if (int error = m_socket.Open(NETLINK_ROUTE)) return error;
        ifaddrmsg query{};
        query.ifa_family = AF_UNSPEC;
        NetlinkSocket::Request request(RTM_GETADDR, NLM_F_REQUEST | NLM_F_DUMP, &query, sizeof query);
        std::vector<LinkAddress> found;
        const int error = m_socket.Exchange(request.Header(), [&](const nlmsghdr& message) {
            LinkAddress row;
            if (LinkAddressFromMessage(message, row)) found.push_back(row);
            return true;
        });
        if (error) return error;
        addresses = std::move(found);
        return 0;
    }

    int ReadGateways(std::vector<LinkGateway>& gateways) override {
        if (int error = m_socket.Open(NETLINK_ROUTE)) return error;
        rtmsg query{};
        query.rtm_family = AF_UNSPEC;
        NetlinkSocket::Request request(RTM_GETROUTE, NLM_F_REQUEST | NLM_F_DUMP, &query, sizeof query);
        std::vector<LinkGateway> found, ofRoute;
        const int error = m_socket.Exchange(request.Header(), [&](const nlmsghdr& message) {
            // ofRoute is reused across messages; GatewaysFromMessage clears it first, so only this
            // route's gateways are appended.
            if (GatewaysFromMessage(message, ofRoute)) found.insert(found.end(), ofRoute.begin(), ofRoute.end());
            return true;
        });
        if (error) return error;
        gateways = std::move(found);
        return 0;
    }

private:
    std::string m_sysfsRoot;
    NetlinkSocket m_socket;
};

class FileNetworkParameterSource final : public INetworkParameterSource {
public:
    FileNetworkParameterSource(std::string resolvConf, std::string ipForward, std::string sambaConfig)
        : m_resolvConf(std::move(resolvConf)), m_ipForward(std::move(ipForward)),
          m_sambaConfig(std::move(sambaConfig)) {}

    int Read(NetworkParameters& parameters) override {
        NetworkParameters read;
        char host[256] = {};
        // One byte is held back and the array starts zeroed, so a name cut by gethostname still
        // ends in a NUL.
        if (gethostname(host, sizeof host - 1) != 0) return errno;
        read.hostName = host;
        read.dnsServers = ReadResolvConfServers(m_resolvConf);
        read.domainName = ReadDomain();
        std::ifstream forward(m_ipForward);
        int value = 0;
        // Any nonzero number means forwarding is on; a missing or unreadable file leaves
        // ipForwarding at its default.
        if (forward >> value) read.ipForwarding = value != 0;
        read.netbios = ReadSambaConfig(m_sambaConfig);
        // parameters is written only after every read has finished; a failed gethostname returns
        // errno and leaves it untouched.
        parameters = std::move(read);
        return 0;
    }

private:
    // The resolver takes the last "domain" or "search" line; a "search" line's first entry is the domain.
    std::string ReadDomain() const {
        std::ifstream file(m_resolvConf);
        std::string domain;
        for (std::string line; std::getline(file, line);) {
            std::istringstream words(line);
            std::string keyword, first;
            // Lines with fewer than two words are skipped, and a later match replaces an earlier
            // one. For example, "domain lan" followed by "search corp home" gives "corp".
            if ((words >> keyword >> first) && (keyword == "domain" || keyword == "search")) domain = first;
        }
        return domain;
    }

    std::string m_resolvConf;
    std::string m_ipForward;
    std::string m_sambaConfig;
};

}  // namespace

std::unique_ptr<ILinkTable> CreateLinkTable(const std::string& sysfsRoot) {
    return std::make_unique<NetlinkLinkTable>(sysfsRoot);
}

std::unique_ptr<INetworkParameterSource> CreateNetworkParameterSource(const std::string& resolvConf,
                                                                      const std::string& ipForward,
                                                                      const std::string& sambaConfig) {
    return std::make_unique<FileNetworkParameterSource>(resolvConf, ipForward, sambaConfig);
}

LinkMedium MediumOf(uint16_t hardwareType) {
    switch (hardwareType) {
    case ARPHRD_ETHER: return LinkMedium::kEthernet;
    case ARPHRD_IEEE802_TR: return LinkMedium::kTokenRing;
    case ARPHRD_FDDI: return LinkMedium::kFddi;
    case ARPHRD_PPP: return LinkMedium::kPpp;
    case ARPHRD_LOOPBACK: return LinkMedium::kLoopback;
    case ARPHRD_SLIP: return LinkMedium::kSlip;
    default: return LinkMedium::kOther;
    }
}

LinkState StateOf(const LinkRow& link) {
    // IFF_UP is checked before the operational state, so a link set down reads kAdminDown whatever
    // its carrier says.
    if (!(link.flags & IFF_UP)) return LinkState::kAdminDown;
    switch (link.operState) {
    case IF_OPER_UP: return LinkState::kUp;
    // Drivers that report no state: the carrier says whether the link works.
    case IF_OPER_UNKNOWN: return (link.flags & IFF_LOWER_UP) ? LinkState::kUp : LinkState::kOther;
    case IF_OPER_DORMANT:
    case IF_OPER_TESTING: return LinkState::kConnecting;
    case IF_OPER_DOWN:
    case IF_OPER_LOWERLAYERDOWN: return LinkState::kDown;
    default: return LinkState::kOther;
    }
}

}  // namespace platform
