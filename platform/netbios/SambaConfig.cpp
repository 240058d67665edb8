/*
 * Extracts the NetBIOS name service settings from the global section of a Samba configuration
 * stream. Physical lines are trimmed and joined across trailing backslashes, and comments and
 * other sections are skipped. Each remaining key is normalised with KeyOf before it is matched
 * against five settings. A value is split into words for the lists, read as a boolean for the
 * proxy flags, or kept whole for the scope.
 */
#include "platform/netbios/SambaConfig.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace platform {
namespace {
std::string Trim(const std::string& text) {
    // Strips spaces, tabs and carriage returns from both ends, and an all-blank line gives an
    // empty string.
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// "WINS Server" and "wins_server" are the same key to Samba.
std::string KeyOf(const std::string& name) {
    // Drops blanks and underscores and lowers the rest, so both spellings named above become
    // "winsserver".
    std::string key;
    for (const char c : name)
        if (c != ' ' && c != '\t' && c != '_') key += char(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

std::string Lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::optional<bool> Boolean(const std::string& value) {
    const std::string text = Lower(value);
    if (text == "yes" || text == "true" || text == "1" || text == "on") return true;
    if (text == "no" || text == "false" || text == "0" || text == "off") return false;
    // Any other text, including an empty value, gives no value. That replaces an earlier valid
    // setting, because the result is assigned as it is.
    return std::nullopt;
}

std::vector<std::string> Words(const std::string& value) {
    std::string spaced = value;
    // Commas count as blanks, so "a, b c" yields three words.
    std::replace(spaced.begin(), spaced.end(), ',', ' ');
    std::istringstream words(spaced);
    std::vector<std::string> list;
    for (std::string word; words >> word;) list.push_back(word);
    return list;
}
}  // namespace

NetbiosSettings ParseSambaConfig(std::istream& config) {
    NetbiosSettings settings;
    bool global = true;  // lines before the first section count as [global]
    std::string line;
    for (std::string part; std::getline(config, part);) {
        part = Trim(part);
        // A continued part loses its backslash and gains a space. For example, "name resolve order
        // = wins \" followed by "bcast" becomes one line whose value splits into "wins" and
        // "bcast".
        if (!part.empty() && part.back() == '\\') {
            line += part.substr(0, part.size() - 1) + ' ';
            continue;
        }
        line += part;
        const std::string current = Trim(line);
        line.clear();
        // The comment markers are tested on the joined line, so a comment continued with a
        // backslash is skipped whole.
        if (current.empty() || current[0] == '#' || current[0] == ';') continue;
        if (current[0] == '[') {
            const size_t end = current.find(']');
            // A header with no closing bracket, or one naming any other section, turns global off
            // until the next [global] header.
            global = end != std::string::npos && KeyOf(current.substr(1, end - 1)) == "global";
            continue;
        }
        const size_t equals = current.find('=');
        if (!global || equals == std::string::npos) continue;
        const std::string key = KeyOf(current.substr(0, equals));
        const std::string value = Trim(current.substr(equals + 1));
        if (key == "winsserver") {
            // Clearing the list first makes a later wins server line replace the earlier list
            // instead of adding to it.
            settings.winsServers.clear();
            for (std::string server : Words(value)) {
                // "tag:address" groups servers; a bracketed IPv6 address keeps its colons.
                const size_t colon = server.find(':');
                // Only a single colon marks a tag: "tag:host" keeps "host". A value with two or
                // more colons stays whole, and "tag:" leaves nothing, so it is dropped.
                if (colon != std::string::npos && server.find(':', colon + 1) == std::string::npos)
                    server = server.substr(colon + 1);
                if (!server.empty()) settings.winsServers.push_back(server);
            }
        } else if (key == "nameresolveorder") {
            settings.resolveOrder.clear();
            for (const std::string& word : Words(value)) settings.resolveOrder.push_back(Lower(word));
        } else if (key == "winsproxy") {
            settings.winsProxy = Boolean(value);
        } else if (key == "dnsproxy") {
            settings.dnsProxy = Boolean(value);
        } else if (key == "netbiosscope") {
            settings.scope = value;
        }
    }
    return settings;
}

NetbiosSettings ReadSambaConfig(const std::string& path) {
    std::ifstream file(path);
    // An absent or unreadable file gives default settings, which means empty lists and unknown
    // flags.
    if (!file) return {};
    return ParseSambaConfig(file);
}

}  // namespace platform
