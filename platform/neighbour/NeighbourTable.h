#pragma once
// The kernel's IPv4 neighbour (ARP) table through rtnetlink.
//
// SetIpv4Neighbour and DeleteIpv4Neighbour are the operations that need
// CAP_NET_ADMIN; each takes a complete, checked entry and returns 0 or the
// errno the kernel answered, so a privileged helper can run them for an
// unprivileged window. INeighbourTable is what the ARP engine uses (tests
// give it a fake).
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

struct nlmsghdr;

namespace platform {

// The entry types the ARP tool shows, from the kernel's neighbour states.
inline constexpr uint32_t kNeighbourTypeOther = 1;    // noarp, none and the rest
inline constexpr uint32_t kNeighbourTypeInvalid = 2;  // failed, incomplete
inline constexpr uint32_t kNeighbourTypeDynamic = 3;  // reachable, stale, delay, probe
inline constexpr uint32_t kNeighbourTypeStatic = 4;   // permanent

// The type of a kernel neighbour state (NUD_* bits).
uint32_t NeighbourTypeOfState(uint16_t state);

inline constexpr size_t kMaxHardwareLength = 8;

// One row of the table. Addresses in network order.
struct Ipv4Neighbour {
    uint32_t address = 0;
    uint32_t interfaceIndex = 0;
    uint32_t hardwareLength = 0;  // 0 while the kernel knows no hardware address
    std::array<uint8_t, kMaxHardwareLength> hardware{};
    uint32_t type = kNeighbourTypeOther;
};

// The entry of one message of an RTM_GETNEIGH dump; false for a message that
// is no IPv4 cache entry (another type or family, a proxy entry, no address,
// or too short).
bool NeighbourFromMessage(const nlmsghdr& message, Ipv4Neighbour& row);

// Creates the entry or replaces the one of that address on that interface:
// permanent (static) when `type` is kNeighbourTypeStatic, else reachable
// (dynamic, the kernel ages it). EINVAL unless the entry names an interface,
// an address other than 0.0.0.0 and six hardware bytes.
int SetIpv4Neighbour(const Ipv4Neighbour& entry);
// Deletes the entry of that address on that interface; ENOENT when there is none.
int DeleteIpv4Neighbour(const Ipv4Neighbour& entry);

class INeighbourTable {
public:
    virtual ~INeighbourTable() = default;
    // Every IPv4 neighbour, in the kernel's order; 0 or the errno.
    virtual int Read(std::vector<Ipv4Neighbour>& rows) = 0;
    virtual int Set(const Ipv4Neighbour& entry) = 0;
    virtual int Delete(const Ipv4Neighbour& entry) = 0;
    // The interface the kernel would send a packet for `destination` on.
    virtual int BestInterface(uint32_t destination, uint32_t& interfaceIndex) = 0;
};

std::unique_ptr<INeighbourTable> CreateNeighbourTable();

}  // namespace platform
