/*
 * Keeps a map from kernel routing table numbers to names. The constructor seeds the three built-in
 * names, FromSystem adds the iproute2 files of the first folder that has rt_tables, and AddText
 * parses a text line by line into the map, where a later line for the same number replaces the
 * earlier name. Name and Find then translate in both directions, with the decimal number as the
 * fallback text.
 */
#include "netcfg/RouteTableNames.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/route/RouteTable.h"

namespace {

bool ParseTableNumber(std::string_view text, uint32_t& table) {
    // iproute2 writes numbers in decimal and takes hexadecimal ones too.
    int base = 10;
    // Only a "0x" or "0X" prefix with at least one digit after it switches to base 16, so "0x10"
    // gives 16. from_chars takes no sign for an unsigned target and reports values above
    // 4294967295 as out of range, and a trailing character fails the end check, so each of these
    // returns false.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), table, base);
    return error == std::errc() && end == text.data() + text.size();
}

std::string ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

CRouteTableNames::CRouteTableNames()
    : m_names{{platform::kTableDefault, "default"}, {platform::kTableMain, "main"}, {platform::kTableLocal, "local"}} {}

CRouteTableNames CRouteTableNames::FromSystem() {
    CRouteTableNames names;
    namespace fs = std::filesystem;
    for (const char* folder : {"/etc/iproute2", "/usr/share/iproute2", "/usr/lib/iproute2"}) {
        std::error_code error;
        if (!fs::is_regular_file(fs::path(folder) / "rt_tables", error)) continue;
        names.AddText(ReadWholeFile(fs::path(folder) / "rt_tables"));
        std::vector<fs::path> extra;
        for (const auto& entry : fs::directory_iterator(fs::path(folder) / "rt_tables.d", error))
            if (entry.path().extension() == ".conf") extra.push_back(entry.path());
        // The sort makes the .conf files read in path order, so a number named in two files keeps
        // the name from the later file.
        std::sort(extra.begin(), extra.end());
        for (const fs::path& file : extra) names.AddText(ReadWholeFile(file));
        break;  // the first folder that has the file is the one iproute2 reads
    }
    return names;
}

void CRouteTableNames::AddText(std::string_view text) {
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (const size_t comment = line.find('#'); comment != std::string_view::npos) line = line.substr(0, comment);
        const auto word = [&line]() {
            const size_t start = line.find_first_not_of(" \t\r");
            if (start == std::string_view::npos) {
                line = {};
                return std::string_view();
            }
            line.remove_prefix(start);
            const size_t stop = std::min(line.find_first_of(" \t\r"), line.size());
            const std::string_view found = line.substr(0, stop);
            line.remove_prefix(stop);
            return found;
        };
        // For example, "  100  vpn # office" is cut to "  100  vpn ", which gives number "100" and
        // name "vpn". A line with one word has an empty name and is skipped, and any words after
        // the second are ignored.
        const std::string_view number = word();
        const std::string_view name = word();
        uint32_t table = 0;
        if (name.empty() || !ParseTableNumber(number, table)) continue;
        m_names[table] = std::string(name);
    }
}

std::string CRouteTableNames::Name(uint32_t table) const {
    const auto found = m_names.find(table);
    return found != m_names.end() ? found->second : std::to_string(table);
}

bool CRouteTableNames::Find(std::string_view nameOrNumber, uint32_t& table) const {
    for (const auto& [number, name] : m_names)
        if (name == nameOrNumber) {
            table = number;
            return true;
        }
    // Names are tried first, in ascending table number, so a name spelled like a number wins over
    // that number; only then is the text parsed as decimal or 0x hexadecimal.
    return !nameOrNumber.empty() && ParseTableNumber(nameOrNumber, table);
}
