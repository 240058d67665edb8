#pragma once
// The kernel's tcp_info record, read apart from the rest of the socket code:
// its full layout is in the kernel's own header, which does not mix with the
// C library's <netinet/tcp.h>.
#include <cstddef>

#include "platform/SocketTable.h"

namespace platform {

// Fills `traffic` from a tcp_info payload of `length` bytes. A shorter record
// (an older kernel) leaves the fields it lacks at zero.
void ReadTcpInfo(const void* payload, size_t length, SocketTraffic& traffic);

}  // namespace platform
