#pragma once
// Text from outside (a whois answer, a process name, a word on the command
// line) made safe for a terminal: every control byte is written as a
// backslash and its three-digit decimal value ("\027" for ESC), as DNS texts
// are. That covers C0 (0x00-0x1F), DEL (0x7F) and C1 (0x80-0x9F) both as
// the character U+0080-U+009F in UTF-8 and as a lone byte outside any UTF-8
// sequence, since some terminals read either as an escape. Other bytes,
// valid UTF-8 or not, are kept as they are.
#include <string>
#include <string_view>

// `keep` lists the C0 characters that stay (a line feed between lines, a tab
// between fields); a carriage return in `keep` stays only right before a
// line feed, since a lone one would let a line overwrite what was shown.
std::string EscapeControlBytes(std::string_view text, std::string_view keep = {});
