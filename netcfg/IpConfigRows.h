#pragma once
// The rows of the IP Config tool's Network, Adapters and Interface tabs,
// built from the interface table and the network parameters. The pages and
// the `interfaces`, `adapters` and `network` report verbs share them, so a
// report always says what the tab shows.
#include <cstdint>
#include <string>
#include <vector>

#include "netcfg/QuillIfConfig.h"
#include "platform/dhcp/DhcpLeases.h"
#include "platform/link/LinkTable.h"

// One property row: a language text as its name and the value; an empty
// value is shown as language text 198 (PropertyValueText).
struct CPropertyRow {
    uint32_t nameString = 0;
    std::string value;
};

// Six two-digit upper-case hexadecimal bytes joined by "-" (any length);
// empty when the link has no hardware address.
std::string HardwareAddressText(const std::vector<uint8_t>& bytes);
// "name (driver)", or the name alone when the link has no device driver.
std::string InterfaceDescription(const platform::LinkRow& link);
std::string InterfaceTypeText(uint32_t type);
std::string OperationalStatusText(uint32_t status);
// The value as shown: language text 198 for an empty one.
std::string PropertyValueText(const CPropertyRow& row);

// Interface tab: description, hardware address, per IPv4 address its
// address, mask, broadcast and reassembly size, the IPv6 addresses, type,
// MTU, speed, operational state and status, the 64-bit counters.
std::vector<CPropertyRow> InterfaceProperties(const CIfRow& row);

// Adapters are the links other than loopback.
std::vector<CIfRow> AdapterRows(const std::vector<CIfRow>& interfaces);
// The lease of the adapter's DHCP client, when the adapter holds the leased
// address. Lease files are found by interface index or name, which links of
// other network namespaces share, and a lease whose address is gone
// (released, expired) is no lease of the adapter any more: then, while the
// client of that lease (or `releasedBy`, the client the user last released
// the lease through) still manages the link, a lease of that client without
// address, which can only be renewed; otherwise none.
platform::DhcpLease CurrentLease(platform::IDhcpClients& clients, const CIfRow& row,
                                 platform::DhcpClientKind releasedBy = platform::DhcpClientKind::kNone);

// A lease time as the Adapters tab shows it: local time, "14 December 2026, 09:30:00";
// empty for 0 (unknown).
std::string LeaseTimeText(int64_t secondsSince1970);
// Adapters tab, property list, with the DHCP data of `lease` (a lease of no
// client shows them as not available) and WINS rows only when `netbios`
// (Samba's configuration) names a WINS server.
std::vector<CPropertyRow> AdapterProperties(const CIfRow& row, const platform::DhcpLease& lease = {},
                                            const platform::NetbiosSettings& netbios = {});
// Address list: (address, mask) per IPv4 address; one "0.0.0.0" pair when it has none.
std::vector<std::pair<std::string, std::string>> AdapterAddresses(const CIfRow& row);
// Gateway list: the IPv4 and IPv6 next hops of default routes through the adapter.
std::vector<std::string> AdapterGateways(const CIfRow& row);

// Network tab, parameter list: host name, domain, IP forwarding; node type,
// scope id, WINS proxy and NetBIOS-over-DNS only when Samba's configuration
// sets them.
std::vector<CPropertyRow> NetworkProperties(const platform::NetworkParameters& parameters);
