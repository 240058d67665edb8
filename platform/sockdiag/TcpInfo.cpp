/*
 * Copies at most sizeof(tcp_info) bytes into a zeroed record and takes four counters from it. It
 * marks the traffic known even when the record is short.
 */
#include "platform/sockdiag/TcpInfo.h"

#include <linux/tcp.h>

#include <algorithm>
#include <cstring>

namespace platform {

void ReadTcpInfo(const void* payload, size_t length, SocketTraffic& traffic) {
    tcp_info info{};
    std::memcpy(&info, payload, std::min(length, sizeof info));
    traffic.bytesSent = info.tcpi_bytes_acked;
    traffic.bytesReceived = info.tcpi_bytes_received;
    traffic.rttMicroseconds = info.tcpi_rtt;
    traffic.retransmissions = info.tcpi_total_retrans;
    traffic.known = true;
}

}  // namespace platform
