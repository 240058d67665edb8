#include "platform/services/ServiceNames.h"

#include <netdb.h>

namespace platform {

std::string ServiceNameOfPort(uint16_t port, bool tcp) {
    servent entry{};
    servent* found = nullptr;
    char buffer[1024];
    // The services database names protocols in lower case.
    if (getservbyport_r(port, tcp ? "tcp" : "udp", &entry, buffer, sizeof buffer, &found) != 0 || !found ||
        !found->s_name)
        return {};
    return std::string(found->s_name).substr(0, 255);
}

}  // namespace platform
