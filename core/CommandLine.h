#pragma once
// Turning a rule's program text into an argument vector without a shell.
//
// The text is split into words first, the way a POSIX shell splits words but
// with nothing else of a shell: blanks separate words; '...' keeps everything
// literally; "..." keeps blanks, and a backslash in it escapes only " and \;
// outside quotes a backslash escapes the next character. No variables, globs,
// command substitution, redirections or separators: "$(x)", "*", ";" and "|"
// are ordinary characters.
//
// Placeholders are then replaced inside each word. A value is inserted as it
// is and never re-scanned, so a host, process or country name can neither end
// its argument nor add one, nor bring in another placeholder.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Words of `text`. An unterminated quote runs to the end of the text.
std::vector<std::string> SplitCommandLine(std::string_view text);

using PlaceholderValues = std::vector<std::pair<std::string, std::string>>;  // e.g. {"%PID%", "42"}

// Every occurrence of each placeholder in `word` replaced by its value, in
// one left-to-right pass over the original word.
std::string ExpandPlaceholders(std::string_view word, const PlaceholderValues& values);

// SplitCommandLine, then ExpandPlaceholders on every word.
std::vector<std::string> BuildArguments(std::string_view text, const PlaceholderValues& values);
