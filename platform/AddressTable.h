#pragma once
// The machine's IPv4 address table.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct nlmsghdr;

namespace platform {

struct Ipv4AddressRow {
    uint32_t address = 0;        // network order
    uint32_t interfaceIndex = 0;
    uint32_t mask = 0;           // network order
    uint32_t broadcast = 0;      // network order; 0 when the interface has none
    uint32_t reassemblySize = 65535;
    uint16_t type = 0;           // kAddressPrimary | kAddressDynamic ...
    // The row's place in the kernel's list of addresses (0 first). The
    // kernel takes a link's source address from the first primary address
    // of that list, so this order, not the address value, names a link's
    // own address.
    uint32_t position = 0;
};

constexpr uint16_t kAddressPrimary = 0x0001;
constexpr uint16_t kAddressDynamic = 0x0004;     // not a permanent (configured) address
constexpr uint16_t kAddressDisconnected = 0x0008;
constexpr uint16_t kAddressTransient = 0x0080;   // tentative or deprecated

class IIpv4AddressTable {
public:
    virtual ~IIpv4AddressTable() = default;
    // Reads every IPv4 address, sorted by address, each with its place in
    // the kernel's list; 0 or the errno.
    virtual int Read(std::vector<Ipv4AddressRow>& rows) = 0;
};

// The row of one message of an RTM_GETADDR dump; false for a message that is
// no IPv4 address (another type or family, or too short).
bool Ipv4AddressRowFromMessage(const nlmsghdr& message, Ipv4AddressRow& row);

// The kernel's table through rtnetlink (RTM_GETADDR).
std::unique_ptr<IIpv4AddressTable> CreateIpv4AddressTable();

// The names of the network links ("eth0", "wlan0") by interface index.
class ILinkNameTable {
public:
    virtual ~ILinkNameTable() = default;
    // Every link of this network namespace; 0 or the errno.
    virtual int Read(std::map<uint32_t, std::string>& names) = 0;
};

// The kernel's links through rtnetlink (RTM_GETLINK).
std::unique_ptr<ILinkNameTable> CreateLinkNameTable();

}  // namespace platform
