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
        name = host;
        return true;
    }

    bool FirstIpv4OfName(const std::string& name, uint32_t& address) override {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;  // one entry per address instead of one per socket type
        addrinfo* list = nullptr;
        if (getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0) return false;
        bool found = false;
        for (addrinfo* entry = list; entry && !found; entry = entry->ai_next) {
            if (entry->ai_family != AF_INET || !entry->ai_addr) continue;
            address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr;
            found = true;
        }
        freeaddrinfo(list);
        return found;
    }
};

}  // namespace

std::unique_ptr<INameLookup> CreateNameLookup() { return std::make_unique<CSystemNameLookup>(); }

}  // namespace platform
