/*
 * Converts rule fields between text and values: leading decimal numbers, ports kept in network
 * order, r,g,b colours packed with red in the low byte, and a substring test that ignores ASCII
 * case.
 */
#include "monitor/RuleText.h"

#include <arpa/inet.h>

#include <cctype>

int64_t LeadingNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    uint64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        value = value * 10 + static_cast<uint64_t>(text[i] - '0');
    // The low 32 bits are kept before the sign is applied. "4294967297" gives 1 and "-5" gives -5;
    // digits past 64 bits wrap in the unsigned sum.
    int64_t result = static_cast<int64_t>(value & 0xFFFFFFFFu);
    return negative ? -result : result;
}

uint16_t PortFromText(std::string_view text) {
    // The number is cut to 16 bits, so "65537" becomes port 1; the result is in network order.
    return htons(static_cast<uint16_t>(LeadingNumber(text)));
}

std::string PortToText(uint16_t networkOrderPort) {
    return std::to_string(ntohs(networkOrderPort));
}

uint32_t ColorFromText(std::string_view text) {
    uint32_t parts[3] = {0, 0, 0};
    // Each part reads the number at the start of the current piece. When no comma follows, the
    // remaining parts stay 0, so "255,128" gives 0x0080FF.
    for (uint32_t& part : parts) {
        part = static_cast<uint32_t>(LeadingNumber(text));
        size_t comma = text.find(',');
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return parts[0] + parts[1] * 256u + parts[2] * 65536u;
}

std::string ColorToText(uint32_t color) {
    return std::to_string(color & 0xFF) + "," + std::to_string((color >> 8) & 0xFF) + "," +
           std::to_string((color >> 16) & 0xFF);
}

namespace {
std::string LowerAscii(std::string_view text) {
    std::string lower(text);
    // The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}
}  // namespace

bool ContainsIgnoringCase(std::string_view text, std::string_view part) {
    // An empty part is always found.
    return LowerAscii(text).find(LowerAscii(part)) != std::string::npos;
}
