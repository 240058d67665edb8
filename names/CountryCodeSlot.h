#pragma once
// The country code kept in a prefix node, with the length of the prefix it
// came from. Nodes that several prefixes share (a bucket-wide IPv4 node, an
// IPv6 nibble with free bits) keep the code of the most specific of them; of
// equal ones the later wins.
#include <cstdint>
#include <string_view>

struct CCountryCodeSlot {
    uint8_t codeLength = 0;
    char code[2] = {0, 0};

    bool HasCode() const { return code[0] != '\0'; }
    std::string_view View() const { return std::string_view(code, !HasCode() ? 0 : code[1] == '\0' ? 1 : 2); }

    void Assign(int prefixLength, std::string_view text) {
        if (HasCode() && prefixLength < codeLength) return;
        codeLength = static_cast<uint8_t>(prefixLength);
        code[0] = text.size() > 0 ? text[0] : '\0';
        code[1] = text.size() > 1 && code[0] != '\0' ? text[1] : '\0';
    }
};
static_assert(sizeof(CCountryCodeSlot) == 3);
