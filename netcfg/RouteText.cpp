#include "netcfg/RouteText.h"

#include <arpa/inet.h>

std::string Ipv4Text(uint32_t address) {
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

bool ParseIpv4(std::string_view text, uint32_t& address) {
    // inet_pton takes exactly four decimal parts and no leading or trailing blanks.
    const std::string value(text);
    in_addr parsed{};
    if (inet_pton(AF_INET, value.c_str(), &parsed) != 1) return false;
    address = parsed.s_addr;
    return true;
}

bool IsContiguousMask(uint32_t mask) {
    const uint32_t host = ntohl(mask);
    // The inverted mask must be of the form 0...01...1.
    const uint32_t inverted = ~host;
    return (inverted & (inverted + 1)) == 0;
}

uint8_t MaskToPrefix(uint32_t mask) { return static_cast<uint8_t>(__builtin_popcount(mask)); }

uint32_t PrefixToMask(unsigned prefix) {
    return htonl(prefix == 0 ? 0u : prefix >= 32 ? 0xffffffffu : ~((1u << (32 - prefix)) - 1));
}
