/*
 * Reads a resolv.conf line by line and collects the second word of each line whose first word is
 * "nameserver", in file order; a file that cannot be opened simply yields an empty list.
 */
#include "platform/dnscache/ResolvConf.h"

#include <fstream>
#include <sstream>

namespace platform {

std::vector<std::string> ReadResolvConfServers(const std::string& path) {
    std::vector<std::string> servers;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) {
        std::istringstream words(line);
        std::string keyword, address;
        // Lines with fewer than two words, comment lines and other keywords are skipped; words
        // after the address are ignored.
        if (!(words >> keyword >> address) || keyword != "nameserver") continue;
        const size_t zone = address.find('%');
        // "fe80::1%eth0" becomes "fe80::1".
        if (zone != std::string::npos) address.resize(zone);
        servers.push_back(address);
    }
    return servers;
}

}  // namespace platform
