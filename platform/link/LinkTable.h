#pragma once
// The kernel's network links, their addresses and default gateways, and the
// machine's global network parameters, as the IP Config tool shows them.
//
// Links and addresses come from rtnetlink dumps (RTM_GETLINK with the 64-bit
// counters, RTM_GETADDR for IPv4 and IPv6, RTM_GETROUTE for the gateways of
// default routes); speed and driver from sysfs, because rtnetlink has neither.
// ILinkTable is what the engines use; tests give it a fake.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/netbios/SambaConfig.h"

struct nlmsghdr;

namespace platform {

struct LinkCounters {
    uint64_t rxBytes = 0, txBytes = 0;
    uint64_t rxPackets = 0, txPackets = 0;
    uint64_t rxErrors = 0, txErrors = 0;
    uint64_t rxDropped = 0, txDropped = 0;
};

struct LinkRow {
    uint32_t index = 0;
    std::string name;
    uint16_t hardwareType = 0;               // ARPHRD_*
    uint32_t mtu = 0;
    uint32_t flags = 0;                      // IFF_* (IFF_UP: administratively up)
    uint8_t operState = 0;                   // IF_OPER_*
    std::vector<uint8_t> hardwareAddress;    // empty when the link has none
    // The address the device was made with; empty for links that have none
    // (virtual links whose address was made up or set at creation).
    std::vector<uint8_t> permanentAddress;
    LinkCounters counters;
    int64_t speedMbps = -1;                  // -1 when the driver does not say
    std::string driver;                      // empty when the link has no device
};

struct LinkAddress {
    uint32_t interfaceIndex = 0;
    bool ipv6 = false;
    std::array<uint8_t, 16> address{};       // network order; IPv4 in the first four
    uint8_t prefixLength = 0;
    uint32_t broadcast = 0;                  // IPv4 only, network order; 0 when none
};

struct LinkGateway {
    uint32_t interfaceIndex = 0;
    bool ipv6 = false;
    std::array<uint8_t, 16> address{};
};

// What one message of the rtnetlink dumps holds: a link (RTM_NEWLINK), an
// IPv4 or IPv6 address (RTM_NEWADDR), the gateways of a default route of the
// main table (RTM_NEWROUTE: every next hop of a multipath route). False for
// a message that is none of these. The link's speed and driver are left for sysfs.
bool LinkFromMessage(const nlmsghdr& message, LinkRow& link);
bool LinkAddressFromMessage(const nlmsghdr& message, LinkAddress& row);
bool GatewaysFromMessage(const nlmsghdr& message, std::vector<LinkGateway>& gateways);

class ILinkTable {
public:
    virtual ~ILinkTable() = default;
    // Every link, sorted by index; 0 or the errno.
    virtual int ReadLinks(std::vector<LinkRow>& links) = 0;
    // Every IPv4 and IPv6 address in the kernel's order; 0 or the errno.
    virtual int ReadAddresses(std::vector<LinkAddress>& addresses) = 0;
    // The next hops of the default routes of the main table (IPv4, IPv6); 0 or the errno.
    virtual int ReadGateways(std::vector<LinkGateway>& gateways) = 0;
};

// What kind of medium a link's hardware type names, and what state its flags
// and operational state add up to, read without the kernel's constants.
enum class LinkMedium { kOther, kEthernet, kTokenRing, kFddi, kPpp, kLoopback, kSlip };
LinkMedium MediumOf(uint16_t hardwareType);
enum class LinkState { kAdminDown, kUp, kConnecting, kDown, kOther };
LinkState StateOf(const LinkRow& link);

// The kernel's tables; `sysfsRoot` is where /sys/class/net lives (tests may move it).
std::unique_ptr<ILinkTable> CreateLinkTable(const std::string& sysfsRoot = "/sys/class/net");

struct NetworkParameters {
    std::string hostName;
    std::string domainName;               // "domain" of resolv.conf, else its first "search" entry
    std::vector<std::string> dnsServers;  // "nameserver" lines of resolv.conf, in file order
    bool ipForwarding = false;
    NetbiosSettings netbios;              // of smb.conf; empty without Samba
};

class INetworkParameterSource {
public:
    virtual ~INetworkParameterSource() = default;
    // 0 or the errno; a missing resolv.conf is no error (no domain, no servers).
    virtual int Read(NetworkParameters& parameters) = 0;
};

std::unique_ptr<INetworkParameterSource> CreateNetworkParameterSource(
    const std::string& resolvConf = "/etc/resolv.conf",
    const std::string& ipForward = "/proc/sys/net/ipv4/ip_forward",
    const std::string& sambaConfig = "/etc/samba/smb.conf");

}  // namespace platform
