// Parsing of the /proc/net socket tables and the kernel state mapping.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/tcp.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/SocketRowReader.h"
#include "platform/proc/ProcNetRows.h"

namespace {

using namespace platform;

// The text holds four rows and a garbage line, yet three rows come back: the garbage line and the
// row in kernel state 07 (closed, which for a TCP socket means bound but neither listening nor
// connected) yield nothing.
TEST(ProcNetRows, ParsesIpv4TcpRowsAndSkipsBoundOnlySockets) {
    const std::string text =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 0100007F:0016 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 1234 1 0000000000000000 100 0 0 10 0\n"
        "   1: 0100007F:A3B2 0200000A:01BB 01 00000000:00000000 02:000AFE1C 00000000  1000        0 99887766 2 0000000000000000 20 4 30 10 -1\n"
        "   2: 0100007F:A3B3 0200000A:01BB 06 00000000:00000000 03:00001770 00000000     0        0 0 3 0000000000000000\n"
        "   3: 00000000:1F90 00000000:0000 07 00000000:00000000 00:00000000 00000000     0        0 555 1\n"
        "   garbage line\n";
    std::vector<SocketRow> rows;
    ParseProcNetTable(text, kTcp4, rows);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].state, kTcpListen);
    EXPECT_EQ(rows[0].inode, 1234u);
    uint32_t address;
    // The address is a raw byte array, so it is copied out. Comparing it with
    // htonl(INADDR_LOOPBACK) shows that the parser turns the hex of /proc into network byte order.
    std::memcpy(&address, rows[0].local, 4);
    EXPECT_EQ(address, htonl(INADDR_LOOPBACK));
    // Ports also stay in network order, so they are compared with htons values.
    EXPECT_EQ(rows[0].localPort, htons(22));
    EXPECT_EQ(rows[1].state, kTcpEstablished);
    std::memcpy(&address, rows[1].remote, 4);
    EXPECT_EQ(address, inet_addr("10.0.0.2"));
    EXPECT_EQ(rows[1].remotePort, htons(443));
    EXPECT_EQ(rows[1].inode, 99887766u);
    // A /proc table names no owning process, so each parsed row carries pid -1.
    EXPECT_EQ(rows[1].pid, -1);
    EXPECT_FALSE(rows[1].ipv6);
    // This TIME_WAIT line ends after the pointer field and has inode 0, yet it still parses, so
    // the fields after the inode are optional.
    EXPECT_EQ(rows[2].state, kTcpTimeWait);
    EXPECT_EQ(rows[2].inode, 0u);
}

// Unlike the TCP table, the UDP row in state 07 is kept here. The row in state 01 is reported as
// kTcpListen with its remote end cleared, so a UDP socket counts as listening whatever peer it is
// connected to.
TEST(ProcNetRows, ParsesIpv6UdpRowsWithoutRemoteEnd) {
    // ::1 port 5353, "connected" to ::1 port 9 (state 01), and 2001:db8::5 port 123.
    const std::string text =
        "  sl  local_address                         remote_address                        st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode ref pointer drops\n"
        "  1: 00000000000000000000000001000000:14E9 00000000000000000000000001000000:0009 01 00000000:00000000 00:00000000 00000000     0        0 4242 2 0000000000000000 0\n"
        "  2: B80D0120000000000000000005000000:007B 00000000000000000000000000000000:0000 07 00000000:00000000 00:00000000 00000000     0        0 4343 2 0000000000000000 0\n";
    std::vector<SocketRow> rows;
    ParseProcNetTable(text, kUdp6, rows);
    ASSERT_EQ(rows.size(), 2u);
    // Each 32-hex-digit address is compared byte for byte with inet_pton's output, which checks
    // that all four words of an IPv6 address are put in network order.
    in6_addr expected{};
    inet_pton(AF_INET6, "::1", &expected);
    EXPECT_EQ(std::memcmp(rows[0].local, &expected, 16), 0);
    EXPECT_EQ(rows[0].localPort, htons(5353));
    const uint8_t zero[16] = {};
    EXPECT_EQ(std::memcmp(rows[0].remote, zero, 16), 0);
    EXPECT_EQ(rows[0].remotePort, 0);
    EXPECT_EQ(rows[0].state, kTcpListen);
    EXPECT_TRUE(rows[0].ipv6);
    inet_pton(AF_INET6, "2001:db8::5", &expected);
    EXPECT_EQ(std::memcmp(rows[1].local, &expected, 16), 0);
    EXPECT_EQ(rows[1].inode, 4343u);
}

// Each named kernel state has its own table state, and state 12 is folded into kTcpSynReceived.
// The values 0 and 99 lie outside the kernel's states and map to 0.
TEST(ProcNetRows, KernelStatesMapOntoTableStates) {
    const std::pair<unsigned, uint8_t> cases[] = {
        {TCP_LISTEN, kTcpListen},         {TCP_SYN_SENT, kTcpSynSent},     {TCP_SYN_RECV, kTcpSynReceived},
        {TCP_ESTABLISHED, kTcpEstablished}, {TCP_FIN_WAIT1, kTcpFinWait1}, {TCP_FIN_WAIT2, kTcpFinWait2},
        {TCP_CLOSE_WAIT, kTcpCloseWait},  {TCP_CLOSING, kTcpClosing},      {TCP_LAST_ACK, kTcpLastAck},
        {TCP_TIME_WAIT, kTcpTimeWait},    {TCP_CLOSE, kTcpClosed},         {12 /* new SYN_RECV */, kTcpSynReceived},
        {0, 0},                           {99, 0},
    };
    // Streaming the kernel value names the failing pair in the test output.
    for (auto [kernel, table] : cases) EXPECT_EQ(TcpTableStateFromKernel(kernel), table) << kernel;
}

// A reader that answers every kind with a fixed result and one row.
class FixedReader : public SocketRowReader {
public:
    // For each table kind, m_results holds an errno to fail with, or 0 to succeed; m_port marks
    // which reader produced a row.
    explicit FixedReader(std::array<int, kSocketTableKinds> results, uint16_t port)
        : m_results(results), m_port(port) {}
    // Every call is counted, even a failing one, and rows are cleared first. A nonzero result
    // therefore comes with an empty vector, and success yields exactly one row with pid -1.
    int ReadRows(SocketTableKind kind, std::vector<SocketRow>& rows) override {
        ++reads[kind];
        rows.clear();
        if (m_results[kind]) return m_results[kind];
        SocketRow row{};
        row.localPort = m_port;
        row.pid = -1;
        rows.push_back(row);
        return 0;
    }
    // Public so that the test can read the per-kind call counts after the table has taken
    // ownership of the reader.
    int reads[kSocketTableKinds] = {};

private:
    std::array<int, kSocketTableKinds> m_results;
    uint16_t m_port;
};

// The primary succeeds for tcp4, fails tcp6 with EACCES, udp4 with ENOENT and udp6 with
// EPROTONOSUPPORT. The fallback succeeds for every kind with port 2.
TEST(SocketTable, FallsBackPerTableOnlyWhenThePrimaryCannotReadItAtAll) {
    auto primary = std::make_unique<FixedReader>(std::array<int, kSocketTableKinds>{0, EACCES, ENOENT, EPROTONOSUPPORT}, 1);
    auto fallback = std::make_unique<FixedReader>(std::array<int, kSocketTableKinds>{0, 0, 0, 0}, 2);
    // References are taken before the unique_ptrs are moved, so the counters stay reachable.
    FixedReader& first = *primary;
    FixedReader& second = *fallback;
    auto table = CreateSocketTable(std::move(primary), std::move(fallback));
    // Two passes show that the choice of reader per table is remembered between reads.
    for (int pass = 0; pass < 2; ++pass) {
        SocketSnapshot snapshot;
        table->Read(true, snapshot);
        EXPECT_EQ(snapshot.tables[kTcp4].rows.at(0).localPort, 1);
        EXPECT_EQ(snapshot.tables[kTcp6].result, EACCES);  // a failed read, not a missing table
        EXPECT_TRUE(snapshot.tables[kTcp6].rows.empty());
        EXPECT_EQ(snapshot.tables[kUdp4].rows.at(0).localPort, 2);
        EXPECT_EQ(snapshot.tables[kUdp6].rows.at(0).localPort, 2);
    }
    // After ENOENT the primary is asked for udp4 only once, while the fallback serves it on both
    // passes.
    EXPECT_EQ(first.reads[kUdp4], 1);  // not asked again once it said it cannot
    EXPECT_EQ(second.reads[kUdp4], 2);
    // EACCES never moves tcp6 to the fallback; the error is reported as the table's result
    // instead.
    EXPECT_EQ(second.reads[kTcp6], 0);
}

}  // namespace
