#pragma once
// The machine's IPv4 address table.
#include <cstdint>
#include <memory>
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
};

constexpr uint16_t kAddressPrimary = 0x0001;
constexpr uint16_t kAddressDynamic = 0x0004;     // not a permanent (configured) address
constexpr uint16_t kAddressDisconnected = 0x0008;
constexpr uint16_t kAddressTransient = 0x0080;   // tentative or deprecated

class IIpv4AddressTable {
public:
    virtual ~IIpv4AddressTable() = default;
    // Reads every IPv4 address, sorted by address; 0 or the errno.
    virtual int Read(std::vector<Ipv4AddressRow>& rows) = 0;
};

// The row of one message of an RTM_GETADDR dump; false for a message that is
// no IPv4 address (another type or family, or too short).
bool Ipv4AddressRowFromMessage(const nlmsghdr& message, Ipv4AddressRow& row);

// The kernel's table through rtnetlink (RTM_GETADDR).
std::unique_ptr<IIpv4AddressTable> CreateIpv4AddressTable();

}  // namespace platform
