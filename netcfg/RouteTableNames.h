#pragma once
// Names of the kernel's routing tables as iproute2 knows them: the built-in
// main (254), local (255) and default (253), then the lines "number name" of
// /etc/iproute2/rt_tables and its rt_tables.d/*.conf (or the distribution's
// copy under /usr/share/iproute2 when /etc has none). A table without a name
// is called by its number, as `ip route` does.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class CRouteTableNames {
public:
    // The built-in names only.
    CRouteTableNames();
    // The built-in names and the system's files.
    static CRouteTableNames FromSystem();
    // Adds the "number name" lines of one file's text; '#' starts a comment,
    // a line that is no number 0-4294967295 followed by a name is skipped.
    void AddText(std::string_view text);

    // The table's name, or its number as text.
    std::string Name(uint32_t table) const;
    // A name or a number; false for neither.
    bool Find(std::string_view nameOrNumber, uint32_t& table) const;
    // Every named table, by number.
    const std::map<uint32_t, std::string>& Named() const { return m_names; }

private:
    std::map<uint32_t, std::string> m_names;
};
