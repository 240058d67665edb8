/*
 * Copies text byte by byte, writing control bytes as backslash escapes and passing everything else
 * through. EscapeControlBytes sorts each byte into C0 or DEL, plain ASCII, or the start of a
 * non-ASCII run; for that last case Utf8Length decides whether a well-formed UTF-8 sequence begins
 * there. AppendEscaped writes every escape, and nothing is kept between calls.
 */
#include "app/TerminalText.h"

#include <cstdio>

namespace {

// Length of the valid UTF-8 sequence starting at `at`; 0 when there is none.
size_t Utf8Length(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    size_t length = 0;
    unsigned minimum = 0;
    unsigned code = 0;
    // The lead byte fixes the length and the smallest code point that length may carry;
    // continuation bytes, 0xC0, 0xC1 and 0xF5 up start nothing.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, minimum = 0x80, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, minimum = 0x800, code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, minimum = 0x10000, code = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    // Overlong forms, values past U+10FFFF and surrogate halves are refused: E0 80 80 decodes to
    // 0, below the 0x800 minimum, so the result is 0.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

void AppendEscaped(std::string& out, unsigned char byte) {
    char escaped[8];
    // Decimal and zero padded: ESC (27) gives "\027" and 0x9B gives "\155"; five characters with
    // the terminator fit the eight.
    std::snprintf(escaped, sizeof escaped, "\\%03u", byte);
    out += escaped;
}

}  // namespace

std::string EscapeControlBytes(std::string_view text, std::string_view keep) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x20 || byte == 0x7F) {
            // A carriage return as the last byte has no line feed after it and is escaped even
            // when listed in `keep`.
            const bool kept = keep.find(char(byte)) != std::string_view::npos &&
                              (byte != '\r' || (at + 1 < text.size() && text[at + 1] == '\n'));
            if (kept)
                out += char(byte);
            else
                AppendEscaped(out, byte);
            ++at;
            continue;
        }
        if (byte < 0x80) {
            out += char(byte);
            ++at;
            continue;
        }
        const size_t length = Utf8Length(text, at);
        if (length == 0) {
            // A lone byte: 0x80-0x9F read as C1 by an 8-bit terminal.
            if (byte <= 0x9F)
                AppendEscaped(out, byte);
            else
                out += char(byte);
            ++at;
            continue;
        }
        // U+0080-U+009F is encoded as C2 80 to C2 9F; both bytes are escaped, so U+009B appears as
        // "\194\155".
        const bool c1 = length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[at + 1]) <= 0x9F;
        for (size_t i = 0; i < length; ++i) {
            if (c1)
                AppendEscaped(out, static_cast<unsigned char>(text[at + i]));
            else
                out += text[at + i];
        }
        at += length;
    }
    return out;
}
