// The connection table on the real kernel: records for real loopback
// sockets, and connection reset.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "../platform/LoopbackSockets.h"
#include "netstat/QuillConnectTable.h"
#include "support/Netns.h"

namespace {

using testsupport::MakeTcpPair;

// Counts how often each event reached each record, keyed by the record's address, so a test can
// check that one pass reported a record exactly once. Rule callbacks are ignored. Keying by
// pointer works because the test below finds the same record at the same address across later
// passes.
class Listener : public IConnectListener {
public:
    void OnConnectionAdded(CConnection& record) override { ++added[&record]; }
    void OnConnectionChanged(CConnection& record) override { ++changed[&record]; }
    void OnConnectionClosed(CConnection& record) override { ++closed[&record]; }
    void OnRuleMatched(CConRule&, CConnection&) override {}
    void OnRulesChanged() override {}
    std::map<const CConnection*, int> added, changed, closed;
};

// Returns the first record in the list with both ports, or null when none matches. The ports are
// given in host order and converted to compare with the records' network-order fields. A remote
// port of 0 finds a listening TCP socket or a UDP socket.
const CConnection* Find(const CConnectionList& list, uint16_t localPort, uint16_t remotePort) {
    for (const auto& record : list)
        if (record.localPort == htons(localPort) && record.remotePort == htons(remotePort)) return &record;
    return nullptr;
}

TEST(ConnectTableNetns, FollowsRealConnectionsThroughTheirStates) {
    REQUIRE_PRIVATE_NETNS();
    // This is the shared instance, so the end of the test sets the listener back to null.
    // Otherwise the table would keep a pointer to this local listener after the test returns.
    CQuillConnectTable& table = CQuillConnectTable::GetInstance();
    EXPECT_TRUE(table.PidAvailable());
    Listener listener;
    table.SetListener(&listener);
    auto v4 = MakeTcpPair(false);
    auto v6 = MakeTcpPair(true);
    auto udp = testsupport::MakeUdpSocket(false);
    // One pass, made after every socket exists, must already report all of them.
    table.Refresh();

    // Each pair gives three records: the listening socket, found with remote port 0, and the two
    // ends of the accepted connection, found by swapping the ports.
    for (auto* pair : {&v4, &v6}) {
        const CConnection* listening = Find(table.GetTcpList(), pair->listenPort, 0);
        const CConnection* client = Find(table.GetTcpList(), pair->clientPort, pair->listenPort);
        const CConnection* server = Find(table.GetTcpList(), pair->listenPort, pair->clientPort);
        ASSERT_TRUE(listening && client && server);
        EXPECT_EQ(listening->state, kStateListen);
        EXPECT_EQ(client->state, kStateEstablished);
        EXPECT_EQ(server->state, kStateEstablished);
        for (const CConnection* record : {listening, client, server}) {
            EXPECT_EQ(record->pid, getpid());
            EXPECT_EQ(record->status, kStatusNew);
            // Each of the three records was reported added exactly once in the first pass.
            EXPECT_EQ(listener.added[record], 1);
        }
        EXPECT_EQ(client->localAddress.ToText(), pair == &v4 ? "127.0.0.1" : "::1");
    }
    const CConnection* udpRecord = Find(table.GetUdpList(), testsupport::LocalPort(udp.fd()), 0);
    ASSERT_NE(udpRecord, nullptr);
    EXPECT_EQ(udpRecord->state, kStateListen);
    EXPECT_EQ(udpRecord->pid, getpid());

    // Half close: FIN_WAIT2 and CLOSE_WAIT, one change each.
    const CConnection* client = Find(table.GetTcpList(), v4.clientPort, v4.listenPort);
    // These pointers are checked again after later passes, so the test relies on records keeping
    // their address for as long as they stay in the table.
    const CConnection* server = Find(table.GetTcpList(), v4.listenPort, v4.clientPort);
    testsupport::HalfClose(v4);
    table.Refresh();
    EXPECT_EQ(client->state, kStateFinWait2);
    EXPECT_EQ(server->state, kStateCloseWait);
    EXPECT_EQ(listener.changed[client], 1);
    EXPECT_EQ(listener.changed[server], 1);

    // The server closes too: the server end vanishes, the client waits in TIME_WAIT.
    v4.server.Close();
    // Reading the client to the end of the stream waits for the server's FIN, so the next pass
    // sees the settled states. Here this returns 0; in the next test a reset makes it return
    // ECONNRESET.
    ASSERT_EQ(testsupport::ReadUntilEnd(v4.client.fd()), 0);
    table.Refresh();
    // The server socket is gone, but its record stays in the table marked closed, which keeps the
    // pointer valid for these checks.
    EXPECT_EQ(server->status, kStatusClosed);
    EXPECT_EQ(listener.closed[server], 1);
    EXPECT_EQ(client->state, kStateTimeWait);

    // Closing our descriptor of a TIME_WAIT socket changes nothing for the table.
    v4.client.Close();
    table.Refresh();
    // The TIME_WAIT socket outlives its descriptor, so its record keeps the same state.
    EXPECT_EQ(client->state, kStateTimeWait);
    table.SetListener(nullptr);
}

TEST(ConnectTableNetns, CloseConnectionResetsTheConnectionForBothFamilies) {
    REQUIRE_PRIVATE_NETNS();
    CQuillConnectTable& table = CQuillConnectTable::GetInstance();
    for (bool ipv6 : {false, true}) {
        SCOPED_TRACE(ipv6 ? "IPv6" : "IPv4");
        auto pair = MakeTcpPair(ipv6);
        table.Refresh();
        const CConnection* server = Find(table.GetTcpList(), pair.listenPort, pair.clientPort);
        ASSERT_NE(server, nullptr);
        // A result of 0 followed by ECONNRESET on the client shows the close is a reset, not an
        // orderly shutdown.
        EXPECT_EQ(table.CloseConnection(*server), 0);
        EXPECT_EQ(testsupport::ReadUntilEnd(pair.client.fd()), ECONNRESET);
        table.Refresh();
        EXPECT_EQ(server->status, kStatusClosed);
        // Once the connection is gone, a second close of the same record returns ENOENT.
        EXPECT_EQ(table.CloseConnection(*server), ENOENT);
    }
}

TEST(ConnectTableNetns, TrafficCountersShowTheBytesAConnectionSent) {
    REQUIRE_PRIVATE_NETNS();
    // This test builds its own table rather than using the shared instance, so switching traffic
    // on here does not carry over to other tests.
    CQuillConnectTable table(platform::CreateSockDiagSocketTable());
    table.SetTrafficWanted(true);
    auto pair = MakeTcpPair(false);
    auto udp = testsupport::MakeUdpSocket(false);
    // Each chunk fits the peer's receive buffer, so a blocking write ends.
    constexpr size_t kChunk = 16 * 1024;
    std::vector<char> chunk(kChunk, 'x');
    size_t sent = 0;
    // Writes one chunk from the client, then reads it all on the server before returning. The read
    // loop takes at most the bytes still missing, so nothing from a later chunk is consumed.
    // `sent` counts only bytes the peer has read.
    auto sendChunk = [&] {
        ASSERT_EQ(write(pair.client.fd(), chunk.data(), kChunk), ssize_t(kChunk));
        for (size_t got = 0; got < kChunk;) {
            const ssize_t n = read(pair.server.fd(), chunk.data(), kChunk - got);
            ASSERT_GT(n, 0);
            got += size_t(n);
        }
        sent += kChunk;
    };
    auto client = [&] { return Find(table.GetTcpList(), pair.clientPort, pair.listenPort); };
    auto server = [&] { return Find(table.GetTcpList(), pair.listenPort, pair.clientPort); };

    // One deadline bounds both waiting loops. A kernel that never reports the numbers fails the
    // expectations instead of hanging the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    table.Refresh();
    uint64_t sendRate = 0, receiveRate = 0;
    // More data is sent until a nonzero send rate has been seen on the client and a nonzero
    // receive rate on the server. The maximum is kept because a single pass may report 0.
    while ((sendRate == 0 || receiveRate == 0) && std::chrono::steady_clock::now() < deadline) {
        sendChunk();
        table.Refresh();
        ASSERT_TRUE(client() && server());
        sendRate = std::max(sendRate, client()->traffic.sendRate);
        receiveRate = std::max(receiveRate, server()->traffic.receiveRate);
    }
    EXPECT_GT(sendRate, 0u);
    EXPECT_GT(receiveRate, 0u);

    // Every byte read by the peer is acknowledged soon after.
    while (client()->traffic.bytesSent < sent && std::chrono::steady_clock::now() < deadline) table.Refresh();
    // The kernel counts the handshake's sequence number as one byte acknowledged.
    EXPECT_GE(client()->traffic.bytesSent, sent);
    // Together with the line above, this allows exactly sent or sent + 1.
    EXPECT_LE(client()->traffic.bytesSent, sent + 1);
    EXPECT_GE(server()->traffic.bytesReceived, sent);
    EXPECT_LE(server()->traffic.bytesReceived, sent + 1);
    // The server never wrote payload, so at most the handshake byte is counted as received by the
    // client.
    EXPECT_LE(client()->traffic.bytesReceived, 1u);
    EXPECT_GT(client()->traffic.rttMicroseconds, 0u);
    EXPECT_TRUE(client()->traffic.known);
    const CConnection* udpRecord = Find(table.GetUdpList(), testsupport::LocalPort(udp.fd()), 0);
    ASSERT_NE(udpRecord, nullptr);
    // UDP records carry no traffic counters, so their traffic stays unknown.
    EXPECT_FALSE(udpRecord->traffic.known);

    // Off again: the dump no longer carries the counters.
    table.SetTrafficWanted(false);
    sendChunk();
    table.Refresh();
    // `sent` grew by one chunk after traffic was switched off. A lower count shows the counters
    // were no longer refreshed.
    EXPECT_LT(client()->traffic.bytesSent, sent);
}

}  // namespace
