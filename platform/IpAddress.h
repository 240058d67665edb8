#pragma once
// An IPv4 or IPv6 address as the whole program keys and shows it.
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

struct CIpAddress {
    static constexpr uint32_t kIpv4 = 0;
    static constexpr uint32_t kIpv6 = 1;

    std::array<uint8_t, 16> address{};  // network order; IPv4 in the first four bytes
    uint32_t family = kIpv4;
    uint32_t scope = 0;                 // never compared, never shown

    static CIpAddress FromIpv4(uint32_t networkOrder);
    static CIpAddress FromIpv6(const uint8_t bytes[16]);
    // Dotted IPv4 first ("255.255.255.255" included), else a numeric IPv6
    // address (no name look-up); nothing for any other text (a name).
    static std::optional<CIpAddress> Parse(std::string_view text);
    // Parse, or the zero IPv4 address.
    static CIpAddress FromText(std::string_view text);

    bool IsIpv6() const { return family == kIpv6; }
    // The IPv4 address an IPv4-mapped IPv6 address (::ffff:a.b.c.d) stands
    // for; any other address as it is. A dual-stack socket shows IPv4 peers
    // in this form, and the user means the IPv4 address.
    CIpAddress Unmapped() const;
    uint32_t Ipv4() const;  // network order
    bool IsZero() const;
    // Dotted decimal, or the IPv6 text form of RFC 5952: groups in lower-case
    // hex, the longest run of two or more zero groups (the first of equally
    // long ones) written "::".
    std::string ToText() const;

    bool operator==(const CIpAddress& other) const;
    // A strict weak order consistent with ==, for ordered containers.
    bool operator<(const CIpAddress& other) const;
};

struct CIpAddressHash {
    size_t operator()(const CIpAddress& ip) const noexcept;
};
