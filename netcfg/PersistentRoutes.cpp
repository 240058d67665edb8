#include "netcfg/PersistentRoutes.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>

#include "app/AtomicFile.h"
#include "app/DiagnosticLog.h"
#include "app/ProgramFolders.h"
#include "netcfg/RouteText.h"

namespace {
constexpr const char* kFileName = "PersistentRoutes";

bool SameRoute(const CPersistentRoute& a, const CPersistentRoute& b) {
    return a.destination == b.destination && a.mask == b.mask && a.nextHop == b.nextHop;
}
}  // namespace

std::string CPersistentRoute::ValueName() const {
    return Ipv4Text(destination) + "," + Ipv4Text(mask) + "," + Ipv4Text(nextHop) + "," + std::to_string(metric);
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
    // The metric is the number the rest starts with; none, or 0, reads as 1.
    uint64_t metric = 0;
    for (size_t i = commas[2] + 1; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i)
        metric = std::min<uint64_t>(metric * 10 + uint64_t(name[i] - '0'), 0xffffffffu);
    route.metric = metric == 0 ? 1 : static_cast<uint32_t>(metric);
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
