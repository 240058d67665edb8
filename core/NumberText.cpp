#include "core/NumberText.h"

std::string FormatNumberText(uint64_t value, bool grouped) {
    const std::string digits = std::to_string(value);
    if (!grouped) return digits;
    std::string text;
    text.reserve(digits.size() + digits.size() / 3);
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) text += ' ';
        text += digits[i];
    }
    return text;
}
