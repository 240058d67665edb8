/*
 * Turns the interface, address, gateway, DHCP lease and Samba data into the language-dependent
 * property rows and address lists that the IP Config tabs and report verbs show. Most functions
 * take a CIfRow, meaning a link with its addresses and gateways, and return CPropertyRow lists in
 * display order. An empty value in a row is left for PropertyValueText to show as "not available".
 * CurrentLease decides which DHCP lease, if any, belongs to an interface before AdapterProperties
 * shows it.
 */
#include "netcfg/IpConfigRows.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "app/Language.h"
#include "app/StringIds.h"
#include "platform/IpAddress.h"
#include "core/NumberText.h"
#include "netcfg/RouteText.h"

namespace {

// The kernel reassembles IPv4 datagrams up to the largest IPv4 datagram size.
constexpr uint32_t kReassemblySize = 65535;

// Yes or no in the user's language.
std::string FlagText(bool on) { return GetString(on ? IDS_FLAG_YES : IDS_FLAG_NO); }

// An IPv4 address sits in the first 4 bytes and is copied as stored, without any byte-order
// change, into the value that Ipv4Text takes.
std::string AddressText(const std::array<uint8_t, 16>& bytes, bool ipv6) {
    if (ipv6) return CIpAddress::FromIpv6(bytes.data()).ToText();
    uint32_t address = 0;
    std::memcpy(&address, bytes.data(), 4);
    return Ipv4Text(address);
}

// Copies the address's first 4 bytes as stored, the same way as AddressText.
uint32_t Ipv4Of(const platform::LinkAddress& address) {
    uint32_t value = 0;
    std::memcpy(&value, address.address.data(), 4);
    return value;
}

// "Operational" is yes for every status except non-operational, and the status row beside it names
// the exact state.
void AddOperationalRows(const platform::LinkRow& link, std::vector<CPropertyRow>& rows) {
    const uint32_t status = OperationalStatus(link);
    rows.push_back({IDS_ROW_OPERATIONAL, FlagText(status != kOperNonOperational)});
    rows.push_back({IDS_ROW_OPER_STATUS, OperationalStatusText(status)});
}

// Program names, the same in every language.
std::string DhcpClientText(platform::DhcpClientKind client) {
    // No client gives an empty text, which shows as "not available".
    switch (client) {
    case platform::DhcpClientKind::kNetworkd: return "systemd-networkd";
    case platform::DhcpClientKind::kDhclient: return "dhclient";
    case platform::DhcpClientKind::kDhcpcd: return "dhcpcd";
    case platform::DhcpClientKind::kNetworkManager: return "NetworkManager";
    case platform::DhcpClientKind::kNone: break;
    }
    return {};
}

}  // namespace

// Each byte becomes two uppercase hex digits joined by dashes: {0x00, 0x1A, 0x2B} gives
// "00-1A-2B". The pair buffer holds the two digits and the NUL. An empty address gives "".
std::string HardwareAddressText(const std::vector<uint8_t>& bytes) {
    std::string text;
    char pair[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(pair, sizeof pair, "%02X", bytes[i]);
        if (i) text += '-';
        text += pair;
    }
    return text;
}

std::string InterfaceDescription(const platform::LinkRow& link) {
    // The driver is shown in parentheses only when it is known, as in "eth0 (e1000)".
    return link.driver.empty() ? link.name : link.name + " (" + link.driver + ")";
}

// Any type without its own text shows as "not available".
std::string InterfaceTypeText(uint32_t type) {
    switch (type) {
    case kIfTypeOther: return GetString(IDS_TYPE_OTHER);
    case kIfTypeEthernet: return GetString(IDS_ADAPTER_TYPE_ETHERNET);
    case kIfTypeTokenRing: return GetString(IDS_ADAPTER_TYPE_TOKEN_RING);
    case kIfTypeFddi: return GetString(IDS_ADAPTER_TYPE_FDDI);
    case kIfTypePpp: return GetString(IDS_ADAPTER_TYPE_PPP);
    case kIfTypeLoopback: return GetString(IDS_ADAPTER_TYPE_LOOPBACK);
    case kIfTypeSlip: return GetString(IDS_ADAPTER_TYPE_SLIP);
    default: return GetString(IDS_NOT_AVAILABLE);
    }
}

std::string OperationalStatusText(uint32_t status) {
    switch (status) {
    case kOperNonOperational: return GetString(IDS_OPER_NON_OPERATIONAL);
    case kOperUnreachable: return GetString(IDS_OPER_UNREACHABLE);
    case kOperDisconnected: return GetString(IDS_OPER_DISCONNECTED);
    case kOperConnecting: return GetString(IDS_OPER_CONNECTING);
    case kOperConnected: return GetString(IDS_OPER_CONNECTED);
    case kOperOperational: return GetString(IDS_OPER_OPERATIONAL);
    default: return GetString(IDS_NOT_AVAILABLE);
    }
}

// An empty value shows as "not available" in the user's language.
std::string PropertyValueText(const CPropertyRow& row) {
    return row.value.empty() ? GetString(IDS_NOT_AVAILABLE) : row.value;
}

// Each IPv4 address adds four rows in a fixed order: address, mask, broadcast and reassembly size.
// All IPv6 addresses follow after every IPv4 row, each as "address/prefix". Then come the link
// rows and the counters.
std::vector<CPropertyRow> InterfaceProperties(const CIfRow& row) {
    const platform::LinkRow& link = row.link;
    std::vector<CPropertyRow> rows;
    rows.push_back({IDS_ROW_DESCRIPTION, InterfaceDescription(link)});
    rows.push_back({IDS_ROW_INTERFACE_INDEX, std::to_string(link.index)});
    rows.push_back({IDS_ROW_MAC_ADDRESS, HardwareAddressText(link.hardwareAddress)});
    for (const auto& address : row.addresses) {
        if (address.ipv6) continue;
        rows.push_back({IDS_ROW_IP_ADDRESS, Ipv4Text(Ipv4Of(address))});
        rows.push_back({IDS_ROW_SUBNET_MASK, Ipv4Text(PrefixToMask(address.prefixLength))});
        rows.push_back({IDS_ROW_BROADCAST_ADDRESS, Ipv4Text(address.broadcast)});
        rows.push_back({IDS_ROW_REASSEMBLY_SIZE, FormatNumber(kReassemblySize)});
    }
    for (const auto& address : row.addresses)
        if (address.ipv6)
            rows.push_back({IDS_ROW_IPV6_ADDRESS,
                            AddressText(address.address, true) + "/" + std::to_string(address.prefixLength)});
    rows.push_back({IDS_COL_TYPE, InterfaceTypeText(InterfaceType(link.hardwareType))});
    rows.push_back({IDS_ROW_MTU, FormatNumber(link.mtu)});
    // The link speed in Mbps is shown in bits per second, multiplied in 64 bits so it cannot
    // overflow: 1000 gives 1000000000. A zero or negative speed leaves the value empty.
    rows.push_back({IDS_ROW_SPEED, link.speedMbps > 0 ? FormatNumber(uint64_t(link.speedMbps) * 1000000u) : ""});
    AddOperationalRows(link, rows);
    const platform::LinkCounters& counters = link.counters;
    rows.push_back({IDS_ROW_BYTES_RECEIVED, FormatNumber(counters.rxBytes)});
    rows.push_back({IDS_ROW_BYTES_SENT, FormatNumber(counters.txBytes)});
    rows.push_back({IDS_ROW_PACKETS_RECEIVED, FormatNumber(counters.rxPackets)});
    rows.push_back({IDS_ROW_PACKETS_SENT, FormatNumber(counters.txPackets)});
    rows.push_back({IDS_ROW_RECEIVE_ERRORS, FormatNumber(counters.rxErrors)});
    rows.push_back({IDS_ROW_SEND_ERRORS, FormatNumber(counters.txErrors)});
    rows.push_back({IDS_ROW_RECEIVED_DROPPED, FormatNumber(counters.rxDropped)});
    rows.push_back({IDS_ROW_SENT_DROPPED, FormatNumber(counters.txDropped)});
    return rows;
}

// Returns copies of the interfaces whose medium is not loopback, in the same order.
std::vector<CIfRow> AdapterRows(const std::vector<CIfRow>& interfaces) {
    std::vector<CIfRow> adapters;
    for (const CIfRow& row : interfaces)
        if (platform::MediumOf(row.link.hardwareType) != platform::LinkMedium::kLoopback) adapters.push_back(row);
    return adapters;
}

// A lease is kept only when its address matches one of the interface's IPv4 addresses. Otherwise,
// the client to credit is the lease's own, or releasedBy when the lease names none. If that client
// manages this link, the result is an empty lease that names the client and may be renewed. In
// every other case the lease is empty with no client.
platform::DhcpLease CurrentLease(platform::IDhcpClients& clients, const CIfRow& row,
                                 platform::DhcpClientKind releasedBy) {
    const platform::DhcpLease lease = clients.LeaseOf(row.link.index, row.link.name);
    for (const auto& address : row.addresses)
        if (!address.ipv6 && Ipv4Text(Ipv4Of(address)) == lease.address) return lease;
    const platform::DhcpClientKind client = lease.client != platform::DhcpClientKind::kNone ? lease.client : releasedBy;
    if (client == platform::DhcpClientKind::kNone || !clients.Manages(client, row.link.index, row.link.name)) return {};
    platform::DhcpLease none;
    none.client = client;
    none.canRenew = true;
    return none;
}

// A time of zero or less means none and gives an empty string. The time is shown in local time,
// and an empty string also results if the conversion fails or the text does not fit the buffer.
std::string LeaseTimeText(int64_t secondsSince1970) {
    if (secondsSince1970 <= 0) return {};
    const std::time_t time = static_cast<std::time_t>(secondsSince1970);
    std::tm local{};
    if (!localtime_r(&time, &local)) return {};
    char text[64];
    return std::strftime(text, sizeof text, "%d %B %Y, %H:%M:%S", &local) ? text : std::string();
}

// Name, description, addresses and type come first, then the WINS rows when Samba names servers,
// then the DHCP rows and last the operational rows. A lease with no client leaves "DHCP enabled"
// empty.
std::vector<CPropertyRow> AdapterProperties(const CIfRow& row, const platform::DhcpLease& lease,
                                            const platform::NetbiosSettings& netbios) {
    const platform::LinkRow& link = row.link;
    const bool leased = lease.client != platform::DhcpClientKind::kNone;
    // On Linux the link name is both the adapter's name and the name users know it by.
    std::vector<CPropertyRow> rows = {
        {IDS_ROW_CONNECTION_NAME, link.name},
        {IDS_ROW_ADAPTER_NAME, link.name},
        {IDS_ROW_DESCRIPTION, InterfaceDescription(link)},
        {IDS_ROW_MAC_ADDRESS, HardwareAddressText(link.hardwareAddress)},
        {IDS_ROW_PERMANENT_MAC, HardwareAddressText(link.permanentAddress)},
        {IDS_COL_TYPE, InterfaceTypeText(InterfaceType(link.hardwareType))},
    };
    // WINS rows only where Samba names a WINS server.
    if (!netbios.winsServers.empty()) {
        // The first server is primary, and the second, if there is one, is secondary. Any further
        // servers are not shown.
        rows.push_back({IDS_ROW_WINS_IN_USE, FlagText(true)});
        rows.push_back({IDS_ROW_PRIMARY_WINS, netbios.winsServers[0]});
        if (netbios.winsServers.size() > 1) rows.push_back({IDS_ROW_SECONDARY_WINS, netbios.winsServers[1]});
    }
    rows.insert(rows.end(), {
        // Without a lease of a known client nobody can tell whether DHCP is used.
        {IDS_ROW_DHCP_ENABLED, leased ? FlagText(true) : ""},
        {IDS_ROW_DHCP_CLIENT, DhcpClientText(lease.client)},
        {IDS_ROW_DHCP_SERVER, lease.server},
        {IDS_ROW_LEASE_OBTAINED, LeaseTimeText(lease.obtained)},
        {IDS_ROW_LEASE_EXPIRES, LeaseTimeText(lease.expires)},
    });
    AddOperationalRows(link, rows);
    return rows;
}

std::vector<std::pair<std::string, std::string>> AdapterAddresses(const CIfRow& row) {
    std::vector<std::pair<std::string, std::string>> addresses;
    for (const auto& address : row.addresses)
        if (!address.ipv6)
            addresses.emplace_back(Ipv4Text(Ipv4Of(address)), Ipv4Text(PrefixToMask(address.prefixLength)));
    if (addresses.empty()) addresses.emplace_back("0.0.0.0", "0.0.0.0");
    return addresses;
}

// Gateways of both families are shown in their file order, each in its own family's text form.
std::vector<std::string> AdapterGateways(const CIfRow& row) {
    std::vector<std::string> gateways;
    for (const auto& gateway : row.gateways) gateways.push_back(AddressText(gateway.address, gateway.ipv6));
    return gateways;
}

namespace {
// The NetBIOS node type Samba's name resolve order amounts to: WINS before
// broadcast is hybrid, broadcast before WINS mixed; 0 when neither is used.
uint32_t NodeTypeString(const std::vector<std::string>& resolveOrder) {
    // Only the first occurrence of each word counts, and the positions of the two matches decide
    // the order. For example, {"wins", "bcast"} gives hybrid, {"bcast", "wins"} gives mixed,
    // {"wins"} alone gives peer-to-peer and {"bcast"} alone gives broadcast.
    const auto wins = std::find(resolveOrder.begin(), resolveOrder.end(), "wins");
    const auto broadcast = std::find(resolveOrder.begin(), resolveOrder.end(), "bcast");
    const bool hasWins = wins != resolveOrder.end();
    const bool hasBroadcast = broadcast != resolveOrder.end();
    if (hasWins && hasBroadcast) return wins < broadcast ? IDS_NODE_TYPE_HYBRID : IDS_NODE_TYPE_MIXED;
    if (hasWins) return IDS_NODE_TYPE_PEER_TO_PEER;
    if (hasBroadcast) return IDS_NODE_TYPE_BROADCAST;
    // The return value is a string id, and 0 means no node-type row is added.
    return 0;
}
}  // namespace

// Host name and domain always come first, and the routing row is always there. The other rows
// follow only when Samba sets them: node type, scope, WINS proxy and DNS look-up.
std::vector<CPropertyRow> NetworkProperties(const platform::NetworkParameters& parameters) {
    // The NetBIOS rows (node type, scope, WINS proxy, DNS look-up of NetBIOS
    // names) only where Samba's configuration sets them.
    const platform::NetbiosSettings& netbios = parameters.netbios;
    std::vector<CPropertyRow> rows = {
        {IDS_COL_HOST_NAME, parameters.hostName},
        {IDS_ROW_DOMAIN_NAME, parameters.domainName},
    };
    if (const uint32_t nodeType = NodeTypeString(netbios.resolveOrder)) rows.push_back({IDS_ROW_NODE_TYPE, GetString(nodeType)});
    // A scope that is set but empty still gets a row, and its value then shows as "not available".
    if (netbios.scope) rows.push_back({IDS_ROW_SCOPE_ID, *netbios.scope});
    rows.push_back({IDS_ROW_ROUTING_ENABLED, FlagText(parameters.ipForwarding)});
    if (netbios.winsProxy) rows.push_back({IDS_ROW_PROXY_ENABLED, FlagText(*netbios.winsProxy)});
    if (netbios.dnsProxy) rows.push_back({IDS_ROW_DNS_ENABLED, FlagText(*netbios.dnsProxy)});
    return rows;
}
