/*
 * Collects the kernel's protocol counters into one name-to-value map. It reads /proc/net/snmp,
 * then /proc/net/netstat and /proc/net/snmp6 when they can be read, plus two IPv6 settings under
 * /proc/sys. Text is split into lines and words as views into the string that was read, so that
 * string must outlive the parsing. Paired files key each value as table.name, snmp6 keeps its own
 * word as the key, and a value that is not a whole integer is dropped rather than stored.
 */
#include "platform/proc/ProtocolCounters.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace platform {
namespace {

// Runs of spaces and tabs separate words, so leading, trailing and repeated separators give no
// empty words, and an all-blank line gives an empty vector.
std::vector<std::string_view> SplitWords(std::string_view line) {
    std::vector<std::string_view> words;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        const size_t start = at;
        while (at < line.size() && line[at] != ' ' && line[at] != '\t') ++at;
        if (at > start) words.push_back(line.substr(start, at - start));
    }
    return words;
}

// A trailing newline adds no empty last line, while blank lines inside the text come out as empty
// views; a last line without a newline is kept.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// A counter text: the kernel writes unsigned longs, and -1 for TCP's MaxConn.
bool ParseValue(std::string_view word, int64_t& value) {
    // strtoll and strtoull need a terminated string, so the view is copied. A leading minus goes
    // to strtoll, because strtoull would accept it and negate the value. errno is cleared first so
    // an out-of-range value can be seen.
    const std::string text(word);
    char* end = nullptr;
    errno = 0;
    if (!text.empty() && text[0] == '-') {
        value = std::strtoll(text.c_str(), &end, 10);
    } else {
        value = static_cast<int64_t>(std::strtoull(text.c_str(), &end, 10));
    }
    // Rejects empty words and trailing characters: "12" parses, while "12k" and "" do not.
    return errno == 0 && end != text.c_str() && *end == '\0';
}

// The whole file; 0 or the errno.
int ReadWholeFile(const char* path, std::string& text) {
    std::ifstream in(path);
    // A failed open with errno unset still reports ENOENT, so a failure never returns 0.
    if (!in) return errno ? errno : ENOENT;
    std::ostringstream content;
    content << in.rdbuf();
    text = content.str();
    return 0;
}

void ReadSetting(const char* path, const char* name, ProtocolCounters& counters) {
    std::string text;
    if (ReadWholeFile(path, text) != 0) return;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    int64_t value = 0;
    // With the trailing newline trimmed above, a setting file holding "1\n" parses as 1; a missing
    // or unparsable file leaves the key absent.
    if (ParseValue(text, value)) counters[name] = value;
}

class ProcProtocolCounterSource final : public IProtocolCounterSource {
public:
    int Read(ProtocolCounters& counters) override {
        std::string text;
        // Only /proc/net/snmp is required: when it cannot be read its errno is returned and
        // `counters` is left as it was.
        if (int error = ReadWholeFile("/proc/net/snmp", text)) return error;
        // Results are built in a separate map and replace `counters` only at the end, so a caller
        // never sees a mix of old and new values.
        ProtocolCounters found;
        ParsePairedCounterLines(text, found);
        // The same string is reused for each file, and netstat pairs merge into the same map as
        // the snmp ones.
        if (ReadWholeFile("/proc/net/netstat", text) == 0) ParsePairedCounterLines(text, found);
        // The two IPv6 settings are read only when snmp6 exists.
        if (ReadWholeFile("/proc/net/snmp6", text) == 0) {
            ParseNamedCounterLines(text, found);
            ReadSetting("/proc/sys/net/ipv6/conf/all/forwarding", "ipv6.forwarding", found);
            ReadSetting("/proc/sys/net/ipv6/conf/all/hop_limit", "ipv6.hop_limit", found);
        }
        counters = std::move(found);
        return 0;
    }
};

}  // namespace

// Looks at each pair of adjacent lines. For "Tcp: RtoAlgorithm RtoMin" followed by "Tcp: 1 200",
// the table is "Tcp" and it stores Tcp.RtoAlgorithm = 1 and Tcp.RtoMin = 200.
void ParsePairedCounterLines(std::string_view text, ProtocolCounters& counters) {
    const std::vector<std::string_view> lines = SplitLines(text);
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        const std::vector<std::string_view> names = SplitWords(lines[i]);
        const std::vector<std::string_view> values = SplitWords(lines[i + 1]);
        // A pair is two lines with the same "<Table>:" prefix and as many words.
        if (names.empty() || names[0].back() != ':' || values.empty() || values[0] != names[0] ||
            names.size() != values.size())
            continue;
        const std::string table(names[0].substr(0, names[0].size() - 1));
        for (size_t k = 1; k < names.size(); ++k) {
            int64_t value = 0;
            if (ParseValue(values[k], value)) counters[table + "." + std::string(names[k])] = value;
        }
        // A matched pair consumes both lines; an unmatched line advances by one, so a pair can
        // still start on the next line.
        ++i;
    }
}

// Only lines of exactly two words whose second word is numeric count, and the first word is stored
// unchanged as the key.
void ParseNamedCounterLines(std::string_view text, ProtocolCounters& counters) {
    for (std::string_view line : SplitLines(text)) {
        const std::vector<std::string_view> words = SplitWords(line);
        int64_t value = 0;
        if (words.size() == 2 && ParseValue(words[1], value)) counters[std::string(words[0])] = value;
    }
}

std::unique_ptr<IProtocolCounterSource> CreateProtocolCounterSource() {
    return std::make_unique<ProcProtocolCounterSource>();
}

}  // namespace platform
