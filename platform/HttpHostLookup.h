#pragma once
// Forward look-up of the host an HTTP check connects to: the first IPv4
// address the system resolver lists for the name, or its first IPv6 address
// when it has no IPv4 one. Behind an interface so that the checker's request
// can run on a fake in unit tests.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

struct CHostAddress {
    std::array<uint8_t, 16> bytes{};  // network order; IPv4 in the first four
    bool ipv6 = false;
};

class IHostAddressLookup {
public:
    virtual ~IHostAddressLookup() = default;
    // True and the address when the resolver knows the name (numeric
    // addresses of either family included). Blocks as long as the resolver takes.
    virtual bool FirstAddressOfName(const std::string& name, CHostAddress& address) = 0;
};

// getaddrinfo of the C library.
std::unique_ptr<IHostAddressLookup> CreateHostAddressLookup();

}  // namespace platform
