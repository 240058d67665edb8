/*
 * Asks the shared resolver helper for IPv6 only and copies its first such address, leaving the
 * output untouched on failure.
 */
#include "platform/Ipv6NameLookup.h"

#include <cstring>

#include "platform/NameLookup.h"

namespace platform {

bool FirstIpv6OfName(const std::string& name, uint8_t address[16]) {
    const NameAddresses found = FirstAddressesOfName(name, NameFamily::kIpv6);
    if (!found.ipv6) return false;
    std::memcpy(address, found.ipv6->data(), 16);
    return true;
}

}  // namespace platform
