#include "netcfg/PersistentRoutes.h"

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

bool SameRoute(const CPersistentRoute& a, const CPersistentRoute& b) {
    return a.destination == b.destination && a.mask == b.mask && a.nextHop == b.nextHop && a.kind == b.kind;
}

constexpr std::pair<uint8_t, const char*> kKindWords[] = {
    {RTN_BLACKHOLE, "blackhole"}, {RTN_UNREACHABLE, "unreachable"}, {RTN_PROHIBIT, "prohibit"}, {RTN_THROW, "throw"}};

// A decimal number of at most 32 bits, nothing else.
bool ReadMetric(std::string_view text, uint32_t& metric) {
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
    std::string name =
        Ipv4Text(destination) + "," + Ipv4Text(mask) + "," + Ipv4Text(nextHop) + "," + std::to_string(metric);
    if (kind != RTN_UNICAST) name += "," + PersistentKindWord(kind);
    return name;
}

std::optional<CPersistentRoute> CPersistentRoute::FromValueName(const std::string& name) {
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
    if (!ReadMetric(rest.substr(0, comma), route.metric)) return std::nullopt;
    if (comma != std::string_view::npos) {
        const std::string_view word = rest.substr(comma + 1);
        route.kind = 0;
        for (const auto& [value, kindWord] : kKindWords)
            if (word == kindWord) route.kind = value;
        if (route.kind == 0) return std::nullopt;
    }
    return route;
}

CPersistentRoutes::CPersistentRoutes(std::string path) : m_path(std::move(path)) {}

std::string CPersistentRoutes::DefaultPath() { return GetDataFolder() + kFileName; }

int CPersistentRoutes::ReadLines(std::vector<std::string>& lines) const {
    lines.clear();
    errno = 0;
    std::ifstream in(m_path);
    if (!in) {
        const int error = errno ? errno : EIO;
        return error == ENOENT ? 0 : error;
    }
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return in.bad() ? EIO : 0;
}

int CPersistentRoutes::WriteLines(const std::vector<std::string>& lines) const {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return WriteFileAtomically(m_path, text);
}

int CPersistentRoutes::ReadNames(std::vector<std::string>& names) const {
    std::vector<std::string> lines;
    if (int error = ReadLines(lines)) return error;
    names.clear();
    for (const std::string& line : lines) {
        if (CPersistentRoute::FromValueName(line)) {
            if (std::find(names.begin(), names.end(), line) == names.end()) names.push_back(line);
        } else if (!line.empty()) {
            Log("CPersistentRoutes::Read", "  skipped line \"%s\": not a route", line.c_str());
        }
    }
    return 0;
}

int CPersistentRoutes::ReadRoutes(std::vector<CPersistentRoute>& routes) const {
    std::vector<std::string> names;
    if (int error = ReadNames(names)) return error;
    routes.clear();
    for (const std::string& name : names) routes.push_back(*CPersistentRoute::FromValueName(name));
    return 0;
}

int CPersistentRoutes::Store(const CPersistentRoute& route) {
    std::vector<std::string> lines;
    if (int error = ReadLines(lines)) return error;
    const std::string name = route.ValueName();
    if (std::find(lines.begin(), lines.end(), name) != lines.end()) return 0;
    lines.push_back(name);
    return WriteLines(lines);
}

int CPersistentRoutes::Remove(const CPersistentRoute& route) {
    std::vector<std::string> lines;
    if (int error = ReadLines(lines)) return error;
    const size_t before = lines.size();
    std::erase_if(lines, [&](const std::string& line) {
        const auto stored = CPersistentRoute::FromValueName(line);
        return stored && SameRoute(*stored, route);
    });
    return lines.size() == before ? 0 : WriteLines(lines);
}
