#include "platform/HttpHostLookup.h"

#include <cstring>

#include "platform/NameLookup.h"

namespace platform {
namespace {

class CSystemHostAddressLookup final : public IHostAddressLookup {
public:
    bool FirstAddressOfName(const std::string& name, CHostAddress& address) override {
        // IPv4 wins wherever it appears in the list: a dual-stack host is
        // checked over IPv4, an IPv6-only one over IPv6.
        const NameAddresses found = FirstAddressesOfName(name, NameFamily::kAny);
        address = CHostAddress{};
        if (found.ipv4) {
            std::memcpy(address.bytes.data(), found.ipv4->data(), 4);
        } else if (found.ipv6) {
            std::memcpy(address.bytes.data(), found.ipv6->data(), 16);
            address.ipv6 = true;
        }
        return found.ipv4 || found.ipv6;
    }
};

}  // namespace

std::unique_ptr<IHostAddressLookup> CreateHostAddressLookup() {
    return std::make_unique<CSystemHostAddressLookup>();
}

}  // namespace platform
