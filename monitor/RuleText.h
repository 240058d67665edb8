#pragma once
// Reading and writing the small text forms of rule fields, shared by the rule
// file and the rule editor: numbers at the start of a text, ports, colours.
#include <cstdint>
#include <string>
#include <string_view>

// The decimal number at the start of `text` (leading blanks and one sign
// allowed); 0 when there is none. Values beyond 32 bits wrap as the stored
// 32-bit fields do.
int64_t LeadingNumber(std::string_view text);

// A port typed as decimal text, in network order (0 when the text holds no number).
uint16_t PortFromText(std::string_view text);
// A port in network order as decimal text in host order.
std::string PortToText(uint16_t networkOrderPort);

// "r,g,b" with each part the number at the start of its piece; a missing part is 0.
// The colour holds red in its lowest byte, then green, then blue.
uint32_t ColorFromText(std::string_view text);
std::string ColorToText(uint32_t color);

// Whether `text` holds `part`, compared without regard to ASCII case (the
// host name and process conditions of the rules).
bool ContainsIgnoringCase(std::string_view text, std::string_view part);
