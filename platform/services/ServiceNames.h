#pragma once
// Service names of ports from the system's services database.
#include <cstdint>
#include <string>

namespace platform {

// The service name of a port (network order) for TCP or UDP, at most 255
// characters; empty when the database names none.
std::string ServiceNameOfPort(uint16_t port, bool tcp);

}  // namespace platform
