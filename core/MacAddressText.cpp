/*
 * Writes hardware addresses as dash-joined hex pairs. Reads the three typed forms by choosing,
 * from the text's length, where each hex group starts.
 */
#include "core/MacAddressText.h"

#include "platform/neighbour/NeighbourTable.h"

namespace {

int HexValue(char digit) {
    if (digit >= '0' && digit <= '9') return digit - '0';
    if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
    return -1;
}

// Reads groups of `run` hex digits that start every `step` characters
// (whatever stands between them) into six bytes; false unless there are twelve.
bool ReadDigits(std::string_view text, size_t step, size_t run, std::array<uint8_t, 6>& mac) {
    std::array<uint8_t, 6> bytes{};
    size_t digit = 0;
    // Groups start at 0, step, 2*step and so on while below the length. For 17 characters with
    // step 3 that gives six groups of two digits; for 14 with step 5, three groups of four.
    for (size_t group = 0; group * step < text.size(); ++group) {
        for (size_t i = 0; i < run; ++i) {
            const int value = HexValue(text[group * step + i]);
            if (value < 0) return false;
            // Each digit shifts into the current byte, two digits per byte, so "1a" builds 0x1A.
            bytes[digit / 2] = static_cast<uint8_t>(bytes[digit / 2] << 4 | value);
            ++digit;
        }
    }
    if (digit != 12) return false;
    // Written only on success, so a bad digit leaves mac unchanged.
    mac = bytes;
    return true;
}

}  // namespace

std::string MacText(const uint8_t* bytes, uint32_t length) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    // Output is capped at platform::kMaxHardwareLength bytes, whatever length says.
    for (uint32_t i = 0; i < length && i < platform::kMaxHardwareLength; ++i) {
        if (i) text += '-';
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

bool ParseMacText(std::string_view text, std::array<uint8_t, 6>& mac) {
    switch (text.size()) {
    case 17: return ReadDigits(text, 3, 2, mac);
    case 14: return ReadDigits(text, 5, 4, mac);
    case 12: return ReadDigits(text, 2, 2, mac);
    default: return false;
    }
}

