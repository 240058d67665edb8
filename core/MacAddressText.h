#pragma once
// Text forms of a hardware (MAC) address, shared by the ARP tool, its rules
// in the rule file and the adapter pages.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The first `length` bytes (at most 8) as two upper-case hex digits each,
// joined by "-": "00-1A-2B-3C-4D-5E".
std::string MacText(const uint8_t* bytes, uint32_t length);

// Reads a six-byte hardware address typed in one of three forms:
// 17 characters with hex pairs at 0, 3, 6, 9, 12, 15 and any separators
// between them ("00-1a-2b-3c-4d-5e", "00:1A:2B:3C:4D:5E"), 14 characters with
// hex quads at 0, 5, 10 ("001a.2b3c.4d5e") or 12 hex digits. False for
// anything else, `mac` then unchanged.
bool ParseMacText(std::string_view text, std::array<uint8_t, 6>& mac);
