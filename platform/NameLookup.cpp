/*
 * Implements the resolver interface over the C library. NameOfAddress builds a socket address of
 * the given length's family for getnameinfo. Both forward look-ups go through
 * FirstAddressesOfName, which walks getaddrinfo's list once and keeps the first address of each
 * family it sees.
 */
#include "platform/NameLookup.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace platform {
namespace {

class CSystemNameLookup final : public INameLookup {
public:
    bool NameOfAddress(const uint8_t* bytes, size_t length, std::string& name) override {
        sockaddr_storage storage{};
        socklen_t size = 0;
        // Any length other than 4 or 16 fails before the resolver is called.
        if (length == 4) {
            auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
            v4->sin_family = AF_INET;
            std::memcpy(&v4->sin_addr, bytes, 4);
            size = sizeof *v4;
        } else if (length == 16) {
            auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
            v6->sin6_family = AF_INET6;
            std::memcpy(&v6->sin6_addr, bytes, 16);
            size = sizeof *v6;
        } else {
            return false;
        }
        char host[NI_MAXHOST];
        // NI_NAMEREQD: an address without a name is a failure, not its own text.
        if (getnameinfo(reinterpret_cast<sockaddr*>(&storage), size, host, sizeof host, nullptr, 0,
                        NI_NAMEREQD) != 0)
            return false;
        // The name is written only on success.
        name = host;
        return true;
    }

    bool FirstIpv4OfName(const std::string& name, uint32_t& address) override {
        const NameAddresses found = FirstAddressesOfName(name, NameFamily::kIpv4);
        if (!found.ipv4) return false;
        std::memcpy(&address, found.ipv4->data(), 4);
        return true;
    }
};

}  // namespace

std::unique_ptr<INameLookup> CreateNameLookup() { return std::make_unique<CSystemNameLookup>(); }

NameAddresses FirstAddressesOfName(const std::string& name, NameFamily family) {
    NameAddresses found;
    addrinfo hints{};
    hints.ai_family = family == NameFamily::kIpv4 ? AF_INET : family == NameFamily::kIpv6 ? AF_INET6 : AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;  // one entry per address instead of one per socket type
    addrinfo* list = nullptr;
    // An empty name returns both empty without calling getaddrinfo; the list is freed only after a
    // call that succeeded.
    if (name.empty() || getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0) return found;
    for (const addrinfo* entry = list; entry; entry = entry->ai_next) {
        // Entries without an address are passed over.
        if (!entry->ai_addr) continue;
        // Later entries of a family already found are skipped, so the resolver's order decides
        // which address is kept. With kAny both families may be set.
        if (entry->ai_family == AF_INET && !found.ipv4) {
            found.ipv4.emplace();
            std::memcpy(found.ipv4->data(), &reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr, 4);
        } else if (entry->ai_family == AF_INET6 && !found.ipv6) {
            found.ipv6.emplace();
            std::memcpy(found.ipv6->data(), &reinterpret_cast<const sockaddr_in6*>(entry->ai_addr)->sin6_addr, 16);
        }
    }
    freeaddrinfo(list);
    return found;
}

}  // namespace platform
