#pragma once
// The machine's TCP and UDP endpoint tables (IPv4 and IPv6) with the process
// that owns each socket, and the reset of one TCP connection.
#include <cerrno>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

// TCP states as the connection table numbers them (0 is "none").
enum TcpTableState : uint8_t {
    kTcpClosed = 1,
    kTcpListen = 2,
    kTcpSynSent = 3,
    kTcpSynReceived = 4,
    kTcpEstablished = 5,
    kTcpFinWait1 = 6,
    kTcpFinWait2 = 7,
    kTcpCloseWait = 8,
    kTcpClosing = 9,
    kTcpLastAck = 10,
    kTcpTimeWait = 11,
};

// The kernel's TCP state (TCP_ESTABLISHED ... TCP_NEW_SYN_RECV) in the table's
// numbering; 0 for a value the kernel does not define.
uint8_t TcpTableStateFromKernel(unsigned kernelState);

// Counters of one TCP connection from the kernel's tcp_info. `known` is false
// where the source has none: UDP, a dump that did not ask for them, the
// /proc/net tables.
struct SocketTraffic {
    uint64_t bytesSent;          // acknowledged by the peer
    uint64_t bytesReceived;
    uint32_t rttMicroseconds;    // smoothed round-trip time
    uint32_t retransmissions;    // segments sent again, in all
    bool known;
};

struct SocketRow {
    uint8_t local[16];       // network order; IPv4 in the first four bytes, rest zero
    uint8_t remote[16];
    uint16_t localPort;      // network order
    uint16_t remotePort;
    bool ipv6;
    uint8_t state;           // TcpTableState for TCP; kTcpListen for every UDP socket
    uint32_t inode;          // 0 when the socket has none (time-wait, half-open requests)
    int32_t pid;             // owning process, -1 when it cannot be seen
    SocketTraffic traffic;   // read only while asked for (SetTrafficWanted)
    uint32_t netns;          // the network namespace's inode; 0 for the reader's own
};

enum SocketTableKind { kTcp4 = 0, kTcp6, kUdp4, kUdp6, kSocketTableKinds };

// One read of every table. Each table has its own result (0 or the errno);
// a table that failed has no rows. Rows of UDP tables carry a zero remote
// end whatever the socket is connected to.
struct SocketSnapshot {
    struct Table {
        int result = 0;
        std::vector<SocketRow> rows;
    };
    Table tables[kSocketTableKinds];
};

// Which network namespaces a table reads: the reading process's own, one
// other (by its inode) or every namespace the process can see. kOne with
// `withOwn` reads the own namespace too, whose tables' results are then the
// snapshot's (the other's failure only leaves its rows out).
struct NamespaceSelection {
    enum Kind : uint8_t { kOwn, kOne, kAll };
    Kind kind = kOwn;
    uint32_t inode = 0;  // of kOne
    bool withOwn = false;  // of kOne
};

class ISocketTable {
public:
    virtual ~ISocketTable() = default;
    // True when rows carry owning process ids.
    virtual bool PidAvailable() const = 0;
    // Reads the TCP tables and, with `withUdp`, the UDP tables (else those
    // are left empty with result 0). The snapshot's vectors are reused.
    virtual void Read(bool withUdp, SocketSnapshot& snapshot) = 0;
    // Resets the TCP connection with the row's endpoints; 0 or the errno.
    virtual int CloseTcp(const SocketRow& row) = 0;
    // Whether reads fill the rows' traffic counters (off at first: asking the
    // kernel for them makes every TCP row of the dump longer).
    virtual void SetTrafficWanted(bool) {}
    // Which namespaces the next reads cover; 0 or the errno (a table that
    // reads its own namespace only refuses the others with EOPNOTSUPP).
    virtual int SelectNamespaces(const NamespaceSelection& selection) {
        return selection.kind == NamespaceSelection::kOwn ? 0 : EOPNOTSUPP;
    }
};

// sock_diag when the kernel offers it, else /proc/net/{tcp,tcp6,udp,udp6}.
std::unique_ptr<ISocketTable> CreateSocketTable();
// The two sources on their own (tests compare them).
std::unique_ptr<ISocketTable> CreateSockDiagSocketTable();
std::unique_ptr<ISocketTable> CreateProcNetSocketTable();

}  // namespace platform
