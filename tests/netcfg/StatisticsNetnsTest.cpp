// The statistics engine on the real kernel inside the private namespace: it
// counts exactly the UDP datagrams and ICMP errors this test causes on
// loopback (nothing else runs in the namespace), for IPv4 and IPv6, and the
// `statistics` report verb writes the numbers /proc/net/snmp holds.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/report/CommandReport.h"
#include "app/report/ReportFormat.h"
#include "netcfg/QuillStatistics.h"
#include "netcfg/StatsReport.h"
#include "support/Netns.h"
#include "support/Process.h"

namespace {

// A UDP socket bound to an ephemeral port of `address` (IPv4 or IPv6 text).
struct UdpEnd {
    // Starts at -1 and is set back to -1 by SendToClosedPort after an early close, so the
    // destructor's close never acts on a descriptor that has been closed and reused.
    int fd = -1;
    // After a bind this holds the address the kernel actually gave, port included, and callers use
    // it as the destination for their datagrams.
    sockaddr_storage where{};
    socklen_t length = 0;

    explicit UdpEnd(const char* address, bool bindIt) {
        if (std::string(address).find(':') != std::string::npos) {
            auto* six = reinterpret_cast<sockaddr_in6*>(&where);
            six->sin6_family = AF_INET6;
            inet_pton(AF_INET6, address, &six->sin6_addr);
            length = sizeof(sockaddr_in6);
        } else {
            auto* four = reinterpret_cast<sockaddr_in*>(&where);
            four->sin_family = AF_INET;
            inet_pton(AF_INET, address, &four->sin_addr);
            length = sizeof(sockaddr_in);
        }
        fd = socket(where.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (bindIt) {
            bind(fd, reinterpret_cast<sockaddr*>(&where), length);
            getsockname(fd, reinterpret_cast<sockaddr*>(&where), &length);
        }
    }
    ~UdpEnd() { close(fd); }
};

// Sends `count` datagrams to a listener on `address` and reads them back.
void SendAndReceive(const char* address, int count) {
    // The sender is never bound; the kernel gives it a port on the first sendto.
    UdpEnd listener(address, true), sender(address, false);
    for (int i = 0; i < count; ++i) {
        // Each datagram is awaited and read before the next is sent, so all counters have settled
        // by the time the caller refreshes. Every loop adds one sent and one received datagram.
        ASSERT_EQ(sendto(sender.fd, "x", 1, 0, reinterpret_cast<sockaddr*>(&listener.where), listener.length), 1);
        pollfd wait{listener.fd, POLLIN, 0};
        ASSERT_EQ(poll(&wait, 1, 5000), 1);
        char byte;
        ASSERT_EQ(recv(listener.fd, &byte, 1, 0), 1);
    }
}

// Sends `count` datagrams to a port nobody listens on; each comes back as an
// ICMP port-unreachable error, awaited on the connected sender.
void SendToClosedPort(const char* address, int count) {
    // Binding reserves a port that is known to be free. Closing it right away leaves that port
    // with no listener, so every datagram sent there is refused.
    UdpEnd closed(address, true), sender(address, false);
    // The address is copied out before the socket closes, because the destructor will later see
    // only fd -1.
    const sockaddr_storage target = closed.where;
    const socklen_t length = closed.length;
    close(closed.fd);
    closed.fd = -1;
    // The sender is connected because Linux passes an ICMP port-unreachable to a UDP socket only
    // when that socket is connected. Otherwise poll would never see POLLERR.
    ASSERT_EQ(connect(sender.fd, reinterpret_cast<const sockaddr*>(&target), length), 0);
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(send(sender.fd, "x", 1, 0), 1);
        // POLLERR is reported even when it is not asked for. poll returns 1 once the kernel has
        // queued the refusal for this datagram.
        pollfd wait{sender.fd, POLLERR, 0};
        ASSERT_EQ(poll(&wait, 1, 5000), 1);
        char byte;
        // The failing recv consumes the pending error, so the next loop waits for a fresh one.
        ASSERT_EQ(recv(sender.fd, &byte, 1, 0), -1);
        ASSERT_EQ(errno, ECONNREFUSED);
    }
}

// A key missing from a snapshot counts as 0, so a counter absent from both snapshots gives a delta
// of 0 rather than an exception.
int64_t Delta(const CQuillStatistics& before, const CQuillStatistics& after, const char* key) {
    auto value = [&](const CQuillStatistics& s) {
        const auto it = s.Counters().find(std::string_view(key));
        return it == s.Counters().end() ? int64_t(0) : it->second;
    };
    return value(after) - value(before);
}

// One value of /proc/net/snmp, read here on its own.
int64_t SnmpValue(const std::string& table, const std::string& name) {
    // The file alternates a names line and a values line per table, each beginning with "Table:".
    // The two lines are walked in step after that label. -12345 comes back when the table or name
    // is not found, and no expectation here matches it.
    std::ifstream in("/proc/net/snmp");
    std::string names, values;
    while (std::getline(in, names) && std::getline(in, values)) {
        std::istringstream n(names), v(values);
        std::string word, number;
        n >> word;
        v >> number;
        if (word != table + ":") continue;
        while (n >> word && v >> number)
            if (word == name) return std::stoll(number);
    }
    return -12345;
}

// Expected deltas for IPv4: 5 + 3 = 8 datagrams out, but only the 5 delivered ones count in, and
// the 3 refused ones are NoPorts. On loopback the kernel both sends and receives each
// port-unreachable, so ICMP Out and In both rise by 3. IPv6 follows the same pattern: 2 + 4 = 6
// out and 4 type-1 messages each way. Exact equality holds only because nothing else runs in the
// namespace.
TEST(StatisticsNetnsTest, CountsTheUdpAndIcmpTrafficOfTheTest) {
    REQUIRE_PRIVATE_NETNS();
    CQuillStatistics before, after;
    ASSERT_EQ(before.Refresh(), 0u);
    SendAndReceive("127.0.0.1", 5);
    SendToClosedPort("127.0.0.1", 3);
    SendAndReceive("::1", 2);
    SendToClosedPort("::1", 4);
    ASSERT_EQ(after.Refresh(), 0u);

    EXPECT_EQ(Delta(before, after, "Udp.InDatagrams"), 5);
    EXPECT_EQ(Delta(before, after, "Udp.OutDatagrams"), 8);
    EXPECT_EQ(Delta(before, after, "Udp.NoPorts"), 3);
    EXPECT_EQ(Delta(before, after, "Icmp.OutDestUnreachs"), 3);
    EXPECT_EQ(Delta(before, after, "Icmp.InDestUnreachs"), 3);
    EXPECT_EQ(Delta(before, after, "Icmp.InMsgs"), 3);
    EXPECT_EQ(Delta(before, after, "Udp6InDatagrams"), 2);
    EXPECT_EQ(Delta(before, after, "Udp6OutDatagrams"), 6);
    EXPECT_EQ(Delta(before, after, "Udp6NoPorts"), 4);
    EXPECT_EQ(Delta(before, after, "Icmp6OutType1"), 4);
    EXPECT_EQ(Delta(before, after, "Icmp6InType1"), 4);
    // This checks the absolute value against an independent parse of the file, not just the
    // difference.
    EXPECT_EQ(after.Counters().at("Udp.InDatagrams"), SnmpValue("Udp", "InDatagrams"));
}

TEST(StatisticsNetnsTest, ReportVerbWritesTheNumbersOfProcNetSnmp) {
    REQUIRE_PRIVATE_NETNS();
    // With 1234 datagrams, Udp.InDatagrams has at least four digits, so its grouped text must
    // contain a space, which is checked below.
    SendAndReceive("127.0.0.1", 1234);
    RegisterStatisticsReportVerbs();
    const report::Verb* verb = report::FindVerb("statistics");
    ASSERT_TRUE(verb);
    report::Document document;
    std::string error;
    ASSERT_EQ(verb->run({}, document, error), report::kExitOk) << error;
    // The tables below are picked by position: 0 TCP, 1 UDP, 3 ICMP.
    ASSERT_EQ(document.sections.size(), 4u);
    // Strips the group spaces before parsing, e.g. "1 234" becomes "1234" and then 1234.
    auto number = [](std::string text) {
        text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
        return std::stoll(text);
    };
    // Column 2 holds the IPv4 values, keyed "ipv4".
    const report::Table& udp = document.sections[1].table;
    ASSERT_EQ(udp.columns[2].key, "ipv4");
    EXPECT_EQ(number(udp.rows[0][2]), SnmpValue("Udp", "InDatagrams"));
    EXPECT_EQ(number(udp.rows[1][2]), SnmpValue("Udp", "OutDatagrams"));
    EXPECT_NE(udp.rows[0][2].find(' '), std::string::npos);  // grouped as the page shows it
    const report::Table& tcp = document.sections[0].table;
    // Row 0 of the TCP table is the algorithm, so row 1 is RtoMin.
    EXPECT_EQ(number(tcp.rows[1][2]), SnmpValue("Tcp", "RtoMin"));
    const report::Table& icmp = document.sections[3].table;
    EXPECT_EQ(number(icmp.rows[1][2]), SnmpValue("Icmp", "InMsgs"));  // after the "ICMPv4" heading

    // JSON: every count a number, digit groups and all.
    const auto json = nlohmann::json::parse(report::FormatDocument(document, report::Format::Json));
    // In JSON the row number is 1-based, and the ipv4 cell is a bare number, not the grouped text
    // the table shows.
    const auto& udpRows = json.at("sections").at(1).at("rows");
    EXPECT_EQ(udpRows.at(0).at("number"), 1);
    EXPECT_EQ(udpRows.at(0).at("ipv4"), SnmpValue("Udp", "InDatagrams"));
    EXPECT_TRUE(json.at("sections").at(0).at("rows").at(14).at("value").is_number());  // TCP connections
}

// Lines of a /proc/net socket table, its header left out.
int64_t ProcTableRows(const char* path) {
    // The count starts at -1 so the header line is not counted. A missing or empty file gives -1,
    // which is clamped to 0.
    std::ifstream in(path);
    int64_t lines = -1;
    for (std::string line; std::getline(in, line);) ++lines;
    return std::max<int64_t>(lines, 0);
}

// Runs `ip -j` with `words` and parses its JSON array. Without `member`, each entry counts once.
// With `member`, each entry adds the length of that array, e.g. all addr_info items of every link,
// and an entry lacking it adds 0. A nonzero exit is recorded as a failure, but the output is still
// parsed.
size_t IpCount(const std::vector<std::string>& words, const char* member = nullptr) {
    std::vector<std::string> command = {"ip", "-j"};
    command.insert(command.end(), words.begin(), words.end());
    const auto result = testsupport::RunCommand(command);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    size_t count = 0;
    for (const auto& entry : nlohmann::json::parse(result.output))
        count += member ? entry.value(member, nlohmann::json::array()).size() : 1;
    return count;
}

// The table counts equal what `ip -j` and /proc/net list, with a link
// without IPv4 and sockets of both kinds open.
TEST(StatisticsNetnsTest, TableCountsEqualIpAndProcNet) {
    REQUIRE_PRIVATE_NETNS();
    // The peer st1 gets no IPv4 address. The extra /16 address and the gateway route add entries
    // beyond the ones the veth setup creates.
    testsupport::AddVethPair("st0", "10.66.0.1/24", "st1", "");
    testsupport::Ip("addr add 10.67.0.1/16 dev st0");
    testsupport::Ip("route add 10.68.0.0/16 via 10.66.0.2");
    // Sockets of both UDP families and an IPv6 TCP listener make sure the socket tables are not
    // empty.
    UdpEnd four("127.0.0.1", true), six("::1", true);
    const int listener = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 any{};
    any.sin6_family = AF_INET6;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    CQuillStatistics statistics;
    ASSERT_EQ(statistics.Refresh(), 0u);
    const auto& counters = statistics.Counters();
    // Both TCP tables are summed into a single count.
    EXPECT_EQ(counters.at("Tables.TcpSockets"), ProcTableRows("/proc/net/tcp") + ProcTableRows("/proc/net/tcp6"));
    EXPECT_EQ(counters.at("Tables.Udp4Sockets"), ProcTableRows("/proc/net/udp"));
    EXPECT_EQ(counters.at("Tables.Udp6Sockets"), ProcTableRows("/proc/net/udp6"));
    EXPECT_EQ(counters.at("Tables.Links"), int64_t(IpCount({"link"})));
    EXPECT_EQ(counters.at("Tables.Ipv4Addresses"), int64_t(IpCount({"-4", "addr"}, "addr_info")));
    EXPECT_EQ(counters.at("Tables.Ipv6Addresses"), int64_t(IpCount({"-6", "addr"}, "addr_info")));
    EXPECT_EQ(counters.at("Tables.Ipv4Routes"), int64_t(IpCount({"-4", "route", "show", "table", "main"})));
    EXPECT_EQ(counters.at("Tables.Ipv6Routes"), int64_t(IpCount({"-6", "route", "show", "table", "main"})));
    close(listener);
}

}  // namespace
