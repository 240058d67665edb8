#pragma once
// Forward look-up of a name's IPv6 address through the system resolver, for
// the tools that fall back to IPv6 when a host has no IPv4 address.
#include <cstdint>
#include <string>

namespace platform {

// True and the first IPv6 address (16 bytes, network order) the resolver
// lists for the name; blocks for as long as the resolver takes.
bool FirstIpv6OfName(const std::string& name, uint8_t address[16]);

}  // namespace platform
