// The socket tables and connection reset on the real kernel, inside the
// private network namespace of the test harness.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <stdexcept>
#include <tuple>

#include "LoopbackSockets.h"
#include "platform/SocketTable.h"
#include "platform/proc/SocketOwnerMap.h"
#include "platform/sockdiag/SockDiag.h"
#include "support/Netns.h"

namespace {

using namespace platform;
using testsupport::MakeTcpPair;
using testsupport::MakeUdpSocket;

// Ports are compared in network byte order, as the rows store them; remotePort 0 picks a listener
// or an unconnected UDP row. The pointer points into `rows` and dies when that vector is replaced
// or destroyed.
const SocketRow* FindRow(const std::vector<SocketRow>& rows, uint16_t localPort, uint16_t remotePort) {
    for (const auto& row : rows)
        if (row.localPort == htons(localPort) && row.remotePort == htons(remotePort)) return &row;
    return nullptr;
}

SocketSnapshot ReadAll(ISocketTable& table) {
    SocketSnapshot snapshot;
    // Passing true asks for the UDP tables as well; the UDP test reads with false and expects no
    // UDP6 rows. Each table's result must be 0, checked here for every caller.
    table.Read(true, snapshot);
    for (const auto& t : snapshot.tables) EXPECT_EQ(t.result, 0);
    return snapshot;
}

TEST(SockDiagNetns, TcpRowsCarryStatesAndOurPid) {
    REQUIRE_PRIVATE_NETNS();
    auto table = CreateSockDiagSocketTable();
    ASSERT_TRUE(table->PidAvailable());
    for (bool ipv6 : {false, true}) {
        SCOPED_TRACE(ipv6 ? "IPv6" : "IPv4");
        auto pair = MakeTcpPair(ipv6);
        auto snapshot = ReadAll(*table);
        const auto& rows = snapshot.tables[ipv6 ? kTcp6 : kTcp4].rows;
        const SocketRow* listener = FindRow(rows, pair.listenPort, 0);
        const SocketRow* client = FindRow(rows, pair.clientPort, pair.listenPort);
        const SocketRow* server = FindRow(rows, pair.listenPort, pair.clientPort);
        ASSERT_TRUE(listener && client && server);
        EXPECT_EQ(listener->state, kTcpListen);
        EXPECT_EQ(client->state, kTcpEstablished);
        EXPECT_EQ(server->state, kTcpEstablished);
        for (const SocketRow* row : {listener, client, server}) {
            EXPECT_EQ(row->pid, getpid());
            EXPECT_EQ(row->ipv6, ipv6);
        }
        uint8_t loopback[16] = {};
        if (ipv6) loopback[15] = 1; else { loopback[0] = 127; loopback[3] = 1; }
        EXPECT_EQ(std::memcmp(client->local, loopback, 16), 0);
        EXPECT_EQ(std::memcmp(client->remote, loopback, 16), 0);

        // The client closes its side: it waits in FIN_WAIT2, the server in CLOSE_WAIT.
        testsupport::HalfClose(pair);
        // Reassigning the snapshot frees the old rows, so listener, client and server must not be
        // used after this; fresh rows are looked up in `after`.
        snapshot = ReadAll(*table);
        const auto& after = snapshot.tables[ipv6 ? kTcp6 : kTcp4].rows;
        EXPECT_EQ(FindRow(after, pair.clientPort, pair.listenPort)->state, kTcpFinWait2);
        EXPECT_EQ(FindRow(after, pair.listenPort, pair.clientPort)->state, kTcpCloseWait);
    }
}

TEST(SockDiagNetns, AConnectionNotYetAcceptedBelongsToTheListeningProcess) {
    REQUIRE_PRIVATE_NETNS();
    auto table = CreateSockDiagSocketTable();
    // With accept false the handshake completes, but the connection waits in the listener's queue.
    auto pair = MakeTcpPair(false, /*accept=*/false);
    auto snapshot = ReadAll(*table);
    const SocketRow* queued = FindRow(snapshot.tables[kTcp4].rows, pair.listenPort, pair.clientPort);
    ASSERT_NE(queued, nullptr);
    EXPECT_EQ(queued->state, kTcpEstablished);
    EXPECT_EQ(queued->inode, 0u);  // no socket object until accept()
    // With inode 0 there is no descriptor of this socket to match, yet it still counts as this
    // process's, the one holding the listener.
    EXPECT_EQ(queued->pid, getpid());
}

TEST(SockDiagNetns, UdpRowsHaveNoRemoteEndEvenWhenConnected) {
    REQUIRE_PRIVATE_NETNS();
    auto table = CreateSockDiagSocketTable();
    auto plain = MakeUdpSocket(true);
    // The second socket is made with the first socket's port, the connected case; FindRow with
    // remote port 0 then also checks that its remote port stays 0.
    auto connected = MakeUdpSocket(true, testsupport::LocalPort(plain.fd()));
    auto snapshot = ReadAll(*table);
    for (int fd : {plain.fd(), connected.fd()}) {
        const SocketRow* row = FindRow(snapshot.tables[kUdp6].rows, testsupport::LocalPort(fd), 0);
        ASSERT_NE(row, nullptr);
        // UDP rows carry the same state value as a listening TCP socket, connected or not.
        EXPECT_EQ(row->state, kTcpListen);
        EXPECT_EQ(row->pid, getpid());
        const uint8_t zero[16] = {};
        EXPECT_EQ(std::memcmp(row->remote, zero, 16), 0);
    }
    SocketSnapshot withoutUdp;
    // With false the UDP tables come back empty, though both UDP sockets are still open.
    table->Read(false, withoutUdp);
    EXPECT_TRUE(withoutUdp.tables[kUdp6].rows.empty());
}

TEST(SockDiagNetns, ProcFallbackGivesTheSameTables) {
    REQUIRE_PRIVATE_NETNS();
    auto v4 = MakeTcpPair(false);
    auto v6 = MakeTcpPair(true);
    // The half-closed pair adds FIN_WAIT2 and CLOSE_WAIT rows, so both readers must agree on more
    // than the common states.
    auto closing = MakeTcpPair(false);
    testsupport::HalfClose(closing);
    auto udp4 = MakeUdpSocket(false);
    auto udp6 = MakeUdpSocket(true, 53);

    using Key = std::tuple<int, std::string, uint16_t, std::string, uint16_t, int, uint32_t, int32_t, bool>;
    // Each row becomes a tuple of every field, with the raw 16 address bytes as strings, so two
    // snapshots compare as sets whatever their row order.
    auto keys = [](const SocketSnapshot& snapshot) {
        std::set<Key> out;
        for (int kind = 0; kind < kSocketTableKinds; ++kind)
            for (const auto& r : snapshot.tables[kind].rows)
                out.emplace(kind, std::string(reinterpret_cast<const char*>(r.local), 16), r.localPort,
                            std::string(reinterpret_cast<const char*>(r.remote), 16), r.remotePort, r.state,
                            r.inode, r.pid, r.ipv6);
        return out;
    };
    auto diag = keys(ReadAll(*CreateSockDiagSocketTable()));
    auto proc = keys(ReadAll(*CreateProcNetSocketTable()));
    EXPECT_GE(diag.size(), 11u);  // three TCP pairs (listener, client, server), two UDP sockets
    // Equality covers pid and inode too, so both readers must find the same owners; EXPECT_GE
    // above leaves room for other sockets in the namespace, which then appear on both sides.
    EXPECT_EQ(diag, proc);
}

TEST(SockDiagNetns, OwnerMapReadsProcOnlyForUnknownSockets) {
    REQUIRE_PRIVATE_NETNS();
    // Rows are read directly and owners resolved apart, so the map's counters show how much
    // descriptor-folder work each Resolve did.
    SockDiagRowReader reader;
    SocketOwnerMap owners;
    auto read = [&] {
        SocketSnapshot snapshot;
        for (int kind = 0; kind < kSocketTableKinds; ++kind)
            EXPECT_EQ(reader.ReadRows(static_cast<SocketTableKind>(kind), snapshot.tables[kind].rows), 0);
        owners.Resolve(snapshot);
        return snapshot;
    };
    auto pair = MakeTcpPair(false);
    read();
    const uint64_t afterFirst = owners.FdFoldersRead();
    // The first Resolve knows no socket yet, so it must read at least one descriptor folder.
    EXPECT_GT(afterFirst, 0u);
    read();
    EXPECT_EQ(owners.FdFoldersRead(), afterFirst);  // nothing new: no /proc/<pid>/fd read at all

    // A socket made by a child process belongs to the child, and leaves the
    // map when the child has gone.
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t child = fork();
    // In the child: open a UDP socket, send its port through `ready`, then block on `release` so
    // the socket stays open while the parent reads.
    if (child == 0) {
        auto own = MakeUdpSocket(false);
        char byte = 1;
        uint16_t port = testsupport::LocalPort(own.fd());
        (void)!write(ready[1], &port, sizeof port);
        (void)!::read(release[0], &byte, 1);
        // _exit skips the static destructors and exit handlers inherited from the parent; the
        // socket closes with the process.
        _exit(0);
    }
    uint16_t childPort = 0;
    // Blocks until the child's socket exists, so the read below is sure to see it.
    ASSERT_EQ(::read(ready[0], &childPort, sizeof childPort), (ssize_t)sizeof childPort);
    auto snapshot = read();
    const SocketRow* row = FindRow(snapshot.tables[kUdp4].rows, childPort, 0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->pid, child);
    EXPECT_GT(owners.FdFoldersRead(), afterFirst);
    const size_t withChild = owners.Size();
    char byte = 1;
    ASSERT_EQ(write(release[1], &byte, 1), 1);
    // Reaping the child makes sure its socket is closed before the next read, which must then drop
    // it from the map.
    waitpid(child, nullptr, 0);
    read();
    EXPECT_EQ(owners.Size(), withChild - 1);  // the child's socket went with it
    for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
}

// A child process that opens and closes client connections to a loopback
// port on command, and tells the local port of each one it opens.
class ConnectionHolder {
public:
    // The child keeps the read end of `command` and the write end of `reply`, the parent the other
    // two; each closes the ends it does not use, so closing the parent's command end gives the
    // child end-of-file.
    explicit ConnectionHolder(uint16_t port) {
        int command[2], reply[2];
        if (pipe(command) || pipe(reply)) throw std::runtime_error("pipe");
        m_pid = fork();
        if (m_pid == 0) {
            close(command[1]);
            close(reply[0]);
            Serve(port, command[0], reply[1]);
            _exit(0);
        }
        close(command[0]);
        close(reply[1]);
        m_command = command[1];
        m_reply = reply[0];
    }
    // Closing the command pipe first ends Serve's read loop, so the child exits with its
    // connections; only then can waitpid return, and the other order would hang.
    ~ConnectionHolder() {
        close(m_command);
        waitpid(m_pid, nullptr, 0);
        close(m_reply);
    }
    pid_t pid() const { return m_pid; }

    // Opens `count` connections; their local ports, host order.
    std::vector<uint16_t> Open(int8_t count) {
        // Count must be 0 to 127: -1 is the close-all command, and one two-byte reply is read per
        // connection.
        Send(count);
        std::vector<uint16_t> ports(static_cast<size_t>(count));
        for (auto& port : ports)
            if (read(m_reply, &port, sizeof port) != sizeof port) throw std::runtime_error("holder");
        return ports;
    }
    void CloseAll() {
        // The reply is awaited so every connection is closed before CloseAll returns.
        Send(-1);
        uint16_t done;
        if (read(m_reply, &done, sizeof done) != sizeof done) throw std::runtime_error("holder");
    }

private:
    void Send(int8_t value) {
        if (write(m_command, &value, 1) != 1) throw std::runtime_error("holder");
    }
    // Runs in the child until the command pipe reaches end-of-file: a negative count closes every
    // open connection and answers 0; any other count opens that many loopback connections and
    // answers each local port.
    static void Serve(uint16_t port, int command, int reply) {
        std::vector<int> open;
        int8_t count;
        while (read(command, &count, 1) == 1) {
            if (count < 0) {
                for (int fd : open) close(fd);
                open.clear();
                uint16_t done = 0;
                (void)!write(reply, &done, sizeof done);
                continue;
            }
            for (int i = 0; i < count; ++i) {
                int fd = socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in address{};
                address.sin_family = AF_INET;
                address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                address.sin_port = htons(port);
                // A failed connect ends the child with status 1; the parent then finds the reply
                // pipe at end-of-file and throws.
                if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address)) _exit(1);
                open.push_back(fd);
                uint16_t local = testsupport::LocalPort(fd);
                (void)!write(reply, &local, sizeof local);
            }
        }
    }

    pid_t m_pid = -1;
    int m_command = -1, m_reply = -1;
};

TEST(SockDiagNetns, NewSocketsKeepExactOwnersWhenConnectionsMoveBetweenProcesses) {
    REQUIRE_PRIVATE_NETNS();
    auto listener = MakeTcpPair(false);  // its listener takes the holders' connections
    const uint16_t port = listener.listenPort;
    std::vector<testsupport::Socket> accepted;
    auto acceptAll = [&](size_t count) {
        // Each accept gives a connection's server end a descriptor in this process; `accepted`
        // keeps those ends open until it is cleared.
        for (size_t i = 0; i < count; ++i) accepted.emplace_back(accept(listener.listener.fd(), nullptr, nullptr));
    };
    // Two processes of one user, forked alike, so their descriptors get the
    // same numbers: a guess by descriptor or by the shared server endpoint
    // points at the wrong one whenever connections move.
    ConnectionHolder first(port), second(port);
    SockDiagRowReader reader;
    SocketOwnerMap owners;
    auto expectOwners = [&](const std::vector<std::pair<std::vector<uint16_t>, pid_t>>& expected) {
        SocketSnapshot snapshot;
        for (int kind = 0; kind < kSocketTableKinds; ++kind)
            ASSERT_EQ(reader.ReadRows(static_cast<SocketTableKind>(kind), snapshot.tables[kind].rows), 0);
        // Every check resolves with the same map, so each step tests how owners carry over from
        // the snapshot before.
        owners.Resolve(snapshot);
        for (const auto& [ports, pid] : expected)
            for (uint16_t clientPort : ports) {
                const SocketRow* client = FindRow(snapshot.tables[kTcp4].rows, clientPort, port);
                const SocketRow* server = FindRow(snapshot.tables[kTcp4].rows, port, clientPort);
                ASSERT_TRUE(client && server) << clientPort;
                EXPECT_EQ(client->pid, pid) << clientPort;
                // The server end belongs to this process whichever child holds the client end.
                EXPECT_EQ(server->pid, getpid()) << clientPort;
            }
    };

    auto ports = first.Open(4);
    acceptAll(4);
    expectOwners({{ports, first.pid()}});

    // Replaced within each process: found at the descriptors the old ones
    // left, without reading any descriptor folder.
    const uint64_t folders = owners.FdFoldersRead();
    first.CloseAll();
    accepted.clear();  // the server ends too, as a server closes its side
    ports = first.Open(4);
    acceptAll(4);
    expectOwners({{ports, first.pid()}});
    EXPECT_EQ(owners.FdFoldersRead(), folders);
    EXPECT_GT(owners.VacatedLinksRead(), 0u);

    // Moved to the other process, one left behind: the vacated descriptors
    // and the server endpoint both point at the first process.
    first.CloseAll();
    auto stayed = first.Open(1);
    auto moved = second.Open(4);
    acceptAll(5);
    expectOwners({{stayed, first.pid()}, {moved, second.pid()}});

    // And back.
    second.CloseAll();
    auto back = first.Open(3);
    acceptAll(3);
    expectOwners({{stayed, first.pid()}, {back, first.pid()}});
}

TEST(SockDiagNetns, DestroyResetsTheConnectionForBothFamilies) {
    REQUIRE_PRIVATE_NETNS();
    auto table = CreateSockDiagSocketTable();
    for (bool ipv6 : {false, true}) {
        SCOPED_TRACE(ipv6 ? "IPv6" : "IPv4");
        auto pair = MakeTcpPair(ipv6);
        auto snapshot = ReadAll(*table);
        // The server end: its local port is the listener's.
        const SocketRow* server = FindRow(snapshot.tables[ipv6 ? kTcp6 : kTcp4].rows, pair.listenPort, pair.clientPort);
        ASSERT_NE(server, nullptr);
        // A copy, because `snapshot` is reassigned below while the row is still needed for the
        // second CloseTcp.
        SocketRow target = *server;
        EXPECT_EQ(table->CloseTcp(target), 0);
        EXPECT_EQ(testsupport::ReadUntilEnd(pair.client.fd()), ECONNRESET);  // the peer sees the reset
        EXPECT_EQ(table->CloseTcp(target), ENOENT);                          // and it is gone...
        snapshot = ReadAll(*table);  // ... without taking the listener with it
        const SocketRow* listener = FindRow(snapshot.tables[ipv6 ? kTcp6 : kTcp4].rows, pair.listenPort, 0);
        ASSERT_NE(listener, nullptr);
        EXPECT_EQ(listener->state, kTcpListen);
    }
}

}  // namespace
