/*
 * Reads and edits the persistent route file, one route name per line, with an "[IPv6]" line that
 * switches the family. ForEachLine gives each line its section's family, and FromLine parses it as
 * IPv4 or IPv6 to match. Store and Remove each re-read the raw lines, edit that list and write it
 * back through WriteFileAtomically, so lines they cannot parse survive. A read error returns
 * before any write. ReadNames removes duplicates and logs bad lines, and ReadRoutes turns the
 * remaining names into routes.
 */
#include "netcfg/PersistentRoutes.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string_view>
#include <utility>

#include "platform/file/AtomicFile.h"
#include "app/DiagnosticLog.h"
#include "app/ProgramFolders.h"
#include "netcfg/RouteText.h"

namespace {
constexpr const char* kFileName = "PersistentRoutes";

// The metric is not compared, which is why Remove drops a route at any metric. IPv4 routes also
// ignore interfaceName.
bool SameRoute(const CPersistentRoute& a, const CPersistentRoute& b) {
    if (a.family != b.family || a.kind != b.kind) return false;
    if (a.family == AF_INET6)
        return a.destination6 == b.destination6 && a.prefixLength == b.prefixLength && a.nextHop6 == b.nextHop6 &&
               a.interfaceName == b.interfaceName;
    return a.destination == b.destination && a.mask == b.mask && a.nextHop == b.nextHop;
}

// The family of each line: IPv4 up to the IPv6 section's line, IPv6 after it.
template <typename Visit>
void ForEachLine(const std::vector<std::string>& lines, Visit visit) {
    // A file with no section line reads wholly as IPv4. The section line itself is never passed to
    // `visit`.
    uint8_t family = AF_INET;
    for (const std::string& line : lines) {
        if (line == kPersistentIpv6Section) {
            family = AF_INET6;
            continue;
        }
        visit(line, family);
    }
}


// No listed kind is RTN_UNSPEC (0), which ReadKind relies on as its "not found" mark. Unicast is
// left out, so it has no word.
constexpr std::pair<uint8_t, const char*> kKindWords[] = {
    {RTN_BLACKHOLE, "blackhole"}, {RTN_UNREACHABLE, "unreachable"}, {RTN_PROHIBIT, "prohibit"}, {RTN_THROW, "throw"}};

// A decimal number of at most 32 bits, nothing else.
bool ReadMetric(std::string_view text, uint32_t& metric) {
    // A limit of ten digits keeps the sum within 64 bits. "4294967296" passes this check but fails
    // the range check below. Leading zeros are accepted: "007" reads as 7.
    if (text.empty() || text.size() > 10) return false;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + uint64_t(c - '0');
    }
    if (value > 0xffffffffu) return false;
    metric = static_cast<uint32_t>(value);
    return true;
}
}  // namespace

std::string PersistentKindWord(uint8_t kind) {
    for (const auto& [value, word] : kKindWords)
        if (value == kind) return word;
    return {};
}

std::string CPersistentRoute::ValueName() const {
    // An unset IPv6 next hop is written as "::", which FromIpv6ValueName reads back as unset. An
    // IPv4 blackhole route at metric 5 ends in ",5,blackhole".
    std::string name =
        family == AF_INET6
            ? destination6.Text() + "/" + std::to_string(prefixLength) + "," +
                  (nextHop6.IsSet() ? nextHop6.Text() : std::string("::")) + "," + interfaceName + "," +
                  std::to_string(metric)
            : Ipv4Text(destination) + "," + Ipv4Text(mask) + "," + Ipv4Text(nextHop) + "," + std::to_string(metric);
    if (kind != RTN_UNICAST) name += "," + PersistentKindWord(kind);
    return name;
}

namespace {

// The kind after the metric: none for unicast, else a word of kKindWords.
bool ReadKind(std::string_view word, bool present, uint8_t& kind) {
    kind = RTN_UNICAST;
    if (!present) return true;
    // A fifth field that is present but empty or an unknown word leaves kind at 0 and fails the
    // whole line.
    kind = 0;
    for (const auto& [value, kindWord] : kKindWords)
        if (word == kindWord) kind = value;
    return kind != 0;
}

bool ReadIpv6(std::string_view text, platform::RouteAddress& address) {
    uint8_t bytes[16];
    // Copied because inet_pton needs a NUL-terminated string.
    const std::string value(text);
    if (inet_pton(AF_INET6, value.c_str(), bytes) != 1) return false;
    address = platform::RouteAddress::Ipv6(bytes);
    return true;
}

}  // namespace

std::optional<CPersistentRoute> CPersistentRoute::FromIpv6ValueName(const std::string& name) {
    // destination/prefix, next hop, interface, metric and the kind, if any.
    std::vector<std::string_view> fields;
    std::string_view rest = name;
    // Splits at every comma, so a name with six fields is refused below.
    for (size_t comma; (comma = rest.find(',')) != std::string_view::npos; rest.remove_prefix(comma + 1))
        fields.push_back(rest.substr(0, comma));
    fields.push_back(rest);
    if (fields.size() != 4 && fields.size() != 5) return std::nullopt;
    CPersistentRoute route;
    route.family = AF_INET6;
    const size_t slash = fields[0].find('/');
    if (slash == std::string_view::npos || !ReadIpv6(fields[0].substr(0, slash), route.destination6)) return std::nullopt;
    uint32_t prefix = 0;
    // The prefix uses the metric reader, so only plain digits up to 128 pass.
    if (!ReadMetric(fields[0].substr(slash + 1), prefix) || prefix > 128) return std::nullopt;
    route.prefixLength = static_cast<uint8_t>(prefix);
    // Bits are counted from the most significant bit of byte 0. "fd00:10::/64" passes, but
    // "fd00:10::1/64" has bit 127 set and is refused.
    for (unsigned bit = prefix; bit < 128; ++bit)
        if (route.destination6.bytes[bit / 8] & (0x80 >> (bit % 8))) return std::nullopt;  // host bits
    if (!ReadIpv6(fields[1], route.nextHop6)) return std::nullopt;
    // "::" turns back into an unset next hop, matching how ValueName writes one.
    if (std::all_of(route.nextHop6.bytes.begin(), route.nextHop6.bytes.end(), [](uint8_t b) { return b == 0; }))
        route.nextHop6 = {};
    // A link name as the kernel allows it: 1 to 15 bytes, no blank or slash.
    const std::string_view link = fields[2];
    // An empty field passes and leaves interfaceName empty.
    if (link.size() > 15 || link.find_first_of(" \t/") != std::string_view::npos) return std::nullopt;
    route.interfaceName = std::string(link);
    if (!ReadMetric(fields[3], route.metric)) return std::nullopt;
    if (!ReadKind(fields.size() == 5 ? fields[4] : std::string_view(), fields.size() == 5, route.kind))
        return std::nullopt;
    return route;
}

std::optional<CPersistentRoute> CPersistentRoute::FromLine(const std::string& line, uint8_t family) {
    return family == AF_INET6 ? FromIpv6ValueName(line) : FromValueName(line);
}

std::optional<CPersistentRoute> CPersistentRoute::FromValueName(const std::string& name) {
    // Only the first three commas are located here. A name with fewer than three fails at once.
    size_t commas[3];
    size_t from = 0;
    for (size_t& comma : commas) {
        comma = name.find(',', from);
        if (comma == std::string::npos) return std::nullopt;
        from = comma + 1;
    }
    CPersistentRoute route;
    if (!ParseIpv4(std::string_view(name).substr(0, commas[0]), route.destination) ||
        !ParseIpv4(std::string_view(name).substr(commas[0] + 1, commas[1] - commas[0] - 1), route.mask) ||
        !ParseIpv4(std::string_view(name).substr(commas[1] + 1, commas[2] - commas[1] - 1), route.nextHop))
        return std::nullopt;
    // The rest is the metric, then the kind of a route that sends nothing.
    // A metric that is no number or too large makes the line damaged: read
    // as anything else it would bring back another route than the one saved.
    const std::string_view rest = std::string_view(name).substr(commas[2] + 1);
    const size_t comma = rest.find(',');
    // With no fourth comma, substr(0, npos) hands the whole rest to ReadMetric.
    if (!ReadMetric(rest.substr(0, comma), route.metric)) return std::nullopt;
    if (!ReadKind(comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1),
                  comma != std::string_view::npos, route.kind))
        return std::nullopt;
    return route;
}

CPersistentRoutes::CPersistentRoutes(std::string path) : m_path(std::move(path)) {}

// The file name is appended directly to GetDataFolder()'s text, with no separator added.
std::string CPersistentRoutes::DefaultPath() { return GetDataFolder() + kFileName; }

int CPersistentRoutes::ReadLines(std::vector<std::string>& lines) const {
    lines.clear();
    // errno is reset so a stale value is not reported. If opening fails without setting errno, EIO
    // is returned instead.
    errno = 0;
    std::ifstream in(m_path);
    if (!in) {
        const int error = errno ? errno : EIO;
        // A missing file reads as empty, so Store on a new install begins a new file.
        return error == ENOENT ? 0 : error;
    }
    for (std::string line; std::getline(in, line);) {
        // Files saved with CRLF line ends yield the same lines as LF ones.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    // The fail state set at end of file is normal; only bad() counts as a read error.
    return in.bad() ? EIO : 0;
}

int CPersistentRoutes::WriteLines(const std::vector<std::string>& lines) const {
    std::string text;
    // Every line ends with "\n", the last one included.
    for (const std::string& line : lines) text += line + "\n";
    return WriteFileAtomically(m_path, text);
}

int CPersistentRoutes::ReadNames(std::vector<std::string>& names) const {
    std::vector<std::string> lines;
    if (int error = ReadLines(lines)) return error;
    names.clear();
    ForEachLine(lines, [&names](const std::string& line, uint8_t family) {
        if (CPersistentRoute::FromLine(line, family)) {
            // Duplicates are found by exact text, and the first one is kept. Empty lines are
            // dropped without a log entry.
            if (std::find(names.begin(), names.end(), line) == names.end()) names.push_back(line);
        } else if (!line.empty()) {
            Log("CPersistentRoutes::Read", "  skipped line \"%s\": not a route", line.c_str());
        }
    });
    return 0;
}

int CPersistentRoutes::ReadRoutes(std::vector<CPersistentRoute>& routes) const {
    std::vector<std::string> names;
    if (int error = ReadNames(names)) return error;
    routes.clear();
    // A name of either section reads as its own family only (IPv6 ones hold ':').
    for (const std::string& name : names)
        routes.push_back(*CPersistentRoute::FromLine(name, name.find(':') != std::string::npos ? AF_INET6 : AF_INET));
    return 0;
}

int CPersistentRoutes::Store(const CPersistentRoute& route) {
    std::vector<std::string> lines;
    if (int error = ReadLines(lines)) return error;
    const std::string name = route.ValueName();
    // Only an exact text match counts, so the same route at another metric is added as a second
    // line.
    if (std::find(lines.begin(), lines.end(), name) != lines.end()) return 0;
    // IPv4 lines before the IPv6 section, where older versions read them;
    // IPv6 ones at its end, the section begun where there is none.
    const auto section = std::find(lines.begin(), lines.end(), kPersistentIpv6Section);
    if (route.family == AF_INET6) {
        if (section == lines.end()) lines.push_back(kPersistentIpv6Section);
        lines.push_back(name);
    } else {
        // When there is no section, `section` is end() and the IPv4 line is simply appended.
        lines.insert(section, name);
    }
    return WriteLines(lines);
}

int CPersistentRoutes::Remove(const CPersistentRoute& route) {
    std::vector<std::string> lines;
    if (int error = ReadLines(lines)) return error;
    std::vector<std::string> kept;
    ForEachLine(lines, [&](const std::string& line, uint8_t family) {
        const auto stored = CPersistentRoute::FromLine(line, family);
        if (stored && SameRoute(*stored, route)) return;
        // ForEachLine skips the section line, so it is added again just before the first IPv6 line
        // that is kept.
        if (family == AF_INET6 && std::find(kept.begin(), kept.end(), kPersistentIpv6Section) == kept.end())
            kept.push_back(kPersistentIpv6Section);
        kept.push_back(line);
    });
    // An IPv6 section left empty stays as it was written: only routes leave the file.
    if (std::find(lines.begin(), lines.end(), kPersistentIpv6Section) != lines.end() &&
        std::find(kept.begin(), kept.end(), kPersistentIpv6Section) == kept.end())
        kept.push_back(kPersistentIpv6Section);
    // Equal sizes mean no line was removed, so the file is not rewritten.
    return kept.size() == lines.size() ? 0 : WriteLines(kept);
}
