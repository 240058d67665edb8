#include "platform/Ipv6NameLookup.h"

#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace platform {

bool FirstIpv6OfName(const std::string& name, uint8_t address[16]) {
    addrinfo hints{};
    hints.ai_family = AF_INET6;
    hints.ai_socktype = SOCK_STREAM;  // one entry per address instead of one per socket type
    addrinfo* list = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0) return false;
    bool found = false;
    for (addrinfo* entry = list; entry && !found; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET6 || !entry->ai_addr) continue;
        std::memcpy(address, reinterpret_cast<const sockaddr_in6*>(entry->ai_addr)->sin6_addr.s6_addr, 16);
        found = true;
    }
    freeaddrinfo(list);
    return found;
}

}  // namespace platform
