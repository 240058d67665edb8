#pragma once
// The system resolver (hosts file, DNS, whatever nsswitch names), behind an
// interface so that the host cache can be tested on a fake.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform {

class INameLookup {
public:
    virtual ~INameLookup() = default;
    // Reverse look-up of an address given as 4 (IPv4) or 16 (IPv6) bytes in
    // network order. True and the host's official name when the resolver knows
    // one; blocks for as long as the resolver takes.
    virtual bool NameOfAddress(const uint8_t* bytes, size_t length, std::string& name) = 0;
    // Forward look-up: true and the first IPv4 address (network order) the
    // resolver lists for the name. Blocks like NameOfAddress.
    virtual bool FirstIpv4OfName(const std::string& name, uint32_t& address) = 0;
};

// getnameinfo / getaddrinfo of the C library.
std::unique_ptr<INameLookup> CreateNameLookup();

// The first address of each asked family that the resolver lists for a name
// (numeric addresses included), in network order. Blocks as long as the
// resolver takes; both empty when it knows no such address.
enum class NameFamily { kIpv4, kIpv6, kAny };
struct NameAddresses {
    std::optional<std::array<uint8_t, 4>> ipv4;
    std::optional<std::array<uint8_t, 16>> ipv6;
};
NameAddresses FirstAddressesOfName(const std::string& name, NameFamily family);

}  // namespace platform
