/*
 * Formats an unsigned number in decimal, putting a blank before each digit that has a multiple of
 * three digits after it: 1234567 gives "1 234 567".
 */
#include "core/NumberText.h"

std::string FormatNumberText(uint32_t value, bool groupDigits) {
    const std::string digits = std::to_string(value);
    if (!groupDigits) return digits;
    std::string text;
    text.reserve(digits.size() + digits.size() / 3);
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) text += ' ';
        text += digits[i];
    }
    return text;
}
