#include "platform/HttpHostLookup.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace platform {
namespace {

class CSystemHostAddressLookup final : public IHostAddressLookup {
public:
    bool FirstAddressOfName(const std::string& name, CHostAddress& address) override {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;  // one entry per address instead of one per socket type
        addrinfo* list = nullptr;
        if (name.empty() || getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0) return false;
        // IPv4 wins wherever it appears in the list: a dual-stack host is
        // checked over IPv4, an IPv6-only one over IPv6.
        const addrinfo* first6 = nullptr;
        const addrinfo* first4 = nullptr;
        for (const addrinfo* entry = list; entry; entry = entry->ai_next) {
            if (!entry->ai_addr) continue;
            if (entry->ai_family == AF_INET && !first4) first4 = entry;
            if (entry->ai_family == AF_INET6 && !first6) first6 = entry;
        }
        bool found = true;
        address = CHostAddress{};
        if (first4) {
            std::memcpy(address.bytes.data(), &reinterpret_cast<const sockaddr_in*>(first4->ai_addr)->sin_addr, 4);
        } else if (first6) {
            std::memcpy(address.bytes.data(), &reinterpret_cast<const sockaddr_in6*>(first6->ai_addr)->sin6_addr, 16);
            address.ipv6 = true;
        } else {
            found = false;
        }
        freeaddrinfo(list);
        return found;
    }
};

}  // namespace

std::unique_ptr<IHostAddressLookup> CreateHostAddressLookup() {
    return std::make_unique<CSystemHostAddressLookup>();
}

}  // namespace platform
