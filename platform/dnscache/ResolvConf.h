#pragma once
// The DNS servers the machine's resolver is configured with.
#include <string>
#include <vector>

namespace platform {

// The addresses of the "nameserver" lines of a resolv.conf file, in file
// order (an IPv6 zone suffix such as "%eth0" is dropped); empty when the file
// cannot be read.
std::vector<std::string> ReadResolvConfServers(const std::string& path = "/etc/resolv.conf");

}  // namespace platform
