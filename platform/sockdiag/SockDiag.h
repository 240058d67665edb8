#pragma once
// TCP and UDP socket tables through NETLINK_SOCK_DIAG, and SOCK_DESTROY.
#include <vector>

#include "platform/SocketRowReader.h"
#include "platform/netlink/NetlinkSocket.h"

namespace platform {

class SockDiagRowReader final : public SocketRowReader {
public:
    int ReadRows(SocketTableKind kind, std::vector<SocketRow>& rows) override;
    // TCP dumps then ask for INET_DIAG_INFO and rows carry its counters.
    void SetTrafficWanted(bool wanted) override { m_trafficWanted = wanted; }

    // The bare dump of one table: every message is walked and counted, no row
    // is built (benchmarks compare against it). Returns 0 or the errno.
    int DumpOnly(SocketTableKind kind, size_t& messages);

private:
    int Dump(SocketTableKind kind, const NetlinkSocket::MessageHandler& onMessage);
    NetlinkSocket m_socket;
    bool m_trafficWanted = false;
};

// The row of one message of a sock_diag dump of that table; false for a
// message that is no socket of the table (another type, family, or too short).
bool SocketRowFromDiagMessage(const nlmsghdr& message, SocketTableKind kind, SocketRow& row);

// Aborts the TCP socket with the row's endpoints (both peers see a reset);
// 0 or the errno (ENOENT when no such connection exists).
int DestroyTcpSocket(const SocketRow& row);

}  // namespace platform
