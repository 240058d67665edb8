#pragma once
// The kernel's neighbour tables through rtnetlink: IPv4 (ARP) and IPv6
// (neighbour discovery).
//
// SetIpv4Neighbour, DeleteIpv4Neighbour and their IPv6 twins are the
// operations that need CAP_NET_ADMIN; each takes a complete, checked entry
// and returns 0 or the errno the kernel answered, so a privileged helper can
// run them for an unprivileged window. INeighbourTable is what the ARP engine
// uses (tests give it a fake).
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/IpAddress.h"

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

// One cache entry of either family, as the ARP tool lists it.
struct Neighbour {
    CIpAddress address;
    uint32_t interfaceIndex = 0;
    uint32_t hardwareLength = 0;  // 0 while the kernel knows no hardware address
    std::array<uint8_t, kMaxHardwareLength> hardware{};
    uint32_t type = kNeighbourTypeOther;
    uint16_t state = 0;   // the kernel's NUD_* bits
    bool router = false;  // NTF_ROUTER: an IPv6 neighbour that announced itself as a router

    bool IsIpv6() const { return address.IsIpv6(); }
};

// The IPv4 write form of an entry (the other family's address gives 0), and back.
Ipv4Neighbour ToIpv4Neighbour(const Neighbour& entry);
Neighbour ToNeighbour(const Ipv4Neighbour& entry);

// The entry of one message of an RTM_GETNEIGH dump; false for a message that
// is no IPv4 or IPv6 cache entry (another type or family, a proxy entry, no
// address or one of the wrong length, or too short).
bool NeighbourFromMessage(const nlmsghdr& message, Neighbour& row);

// The kernel's name of the state bits as `ip neigh` shows them
// ("REACHABLE", "NOARP" ...); several bits joined by spaces, empty for none.
std::string NeighbourStateText(uint16_t state);

// Creates the entry or replaces the one of that address on that interface:
// permanent (static) when `type` is kNeighbourTypeStatic, else reachable
// (dynamic, the kernel ages it). EINVAL unless the entry names an interface,
// an address other than 0.0.0.0 and six hardware bytes.
int SetIpv4Neighbour(const Ipv4Neighbour& entry);
// Deletes the entry of that address on that interface; ENOENT when there is none.
int DeleteIpv4Neighbour(const Ipv4Neighbour& entry);

// The same for an IPv6 entry. EINVAL unless the entry is IPv6, names an
// interface and a unicast address (not unspecified, loopback or multicast)
// and, for a set, six hardware bytes.
int SetIpv6Neighbour(const Neighbour& entry);
int DeleteIpv6Neighbour(const Neighbour& entry);
// True when the address may be a neighbour entry of its own (the check both
// the form and the helper apply).
bool IsUnicastIpv6Neighbour(const CIpAddress& address);

class INeighbourTable {
public:
    virtual ~INeighbourTable() = default;
    // Every neighbour of both families (IPv4 first), each family in the
    // kernel's order; 0 or the errno.
    virtual int Read(std::vector<Neighbour>& rows) = 0;
    // Writes of either family; 0 or the errno.
    virtual int Set(const Neighbour& entry) = 0;
    virtual int Delete(const Neighbour& entry) = 0;
    // The interface the kernel would send a packet for `destination` on.
    virtual int BestInterface(uint32_t destination, uint32_t& interfaceIndex) = 0;
};

std::unique_ptr<INeighbourTable> CreateNeighbourTable();

}  // namespace platform
