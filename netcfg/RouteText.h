#pragma once
// IPv4 address and mask texts of the routing tool. Addresses are 32-bit
// values in network order, as the kernel gives them.
#include <cstdint>
#include <string>
#include <string_view>

// Dotted decimal.
std::string Ipv4Text(uint32_t address);
// Strict dotted decimal (four decimal numbers 0-255); false for anything else.
bool ParseIpv4(std::string_view text, uint32_t& address);
// True when the mask's one bits are contiguous from the top.
bool IsContiguousMask(uint32_t mask);
// Number of leading one bits of a contiguous mask.
uint8_t MaskToPrefix(uint32_t mask);
uint32_t PrefixToMask(unsigned prefix);
