#pragma once
// The NetBIOS name service settings of Samba's configuration (the [global]
// section of smb.conf), which nmbd and winbind follow. Only what the file
// sets is known: a value the file leaves to Samba's defaults stays empty, so
// the pages show a NetBIOS row only where this system has a value.
#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct NetbiosSettings {
    std::vector<std::string> winsServers;   // "wins server", in order, tags ("name:") dropped
    std::vector<std::string> resolveOrder;  // "name resolve order", lower case
    std::optional<bool> winsProxy;          // "wins proxy"
    std::optional<bool> dnsProxy;           // "dns proxy": NetBIOS names looked up in DNS too
    std::optional<std::string> scope;       // "netbios scope"
};

// Reads the [global] section: keys without regard to case, blanks or
// underscores; "#" and ";" comment lines; a trailing backslash continues a
// line; a later value replaces an earlier one; a value that is no boolean
// leaves the setting unknown.
NetbiosSettings ParseSambaConfig(std::istream& config);
// The settings of the file at `path`; none when it is missing or unreadable.
NetbiosSettings ReadSambaConfig(const std::string& path = "/etc/samba/smb.conf");

}  // namespace platform
