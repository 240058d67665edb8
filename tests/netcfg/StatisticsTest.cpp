// The statistics engine on fixed counter texts: the kernel's two file
// layouts, the rows of each tab and the coded values' texts.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/Language.h"
#include "app/StringIds.h"
#include "core/NumberText.h"
#include "netcfg/QuillStatistics.h"
#include "netcfg/StatsReport.h"

namespace {

// Paired layout: a names line, then a values line per table. It includes a negative MaxConn and an
// InSegs too large for a signed 64-bit value, both of which the row texts must still show.
constexpr const char* kSnmp =
    "Ip: Forwarding DefaultTTL InReceives InHdrErrors InAddrErrors ForwDatagrams InUnknownProtos InDiscards "
    "InDelivers OutRequests OutDiscards OutNoRoutes ReasmTimeout ReasmReqds ReasmOKs ReasmFails FragOKs FragFails "
    "FragCreates\n"
    "Ip: 2 64 1234567 0 0 0 0 0 1234560 99 0 3 0 0 0 0 0 0 0\n"
    "Icmp: InMsgs InErrors InCsumErrors InDestUnreachs OutMsgs OutErrors OutDestUnreachs\n"
    "Icmp: 7 1 0 4 6 0 4\n"
    "IcmpMsg: InType3 OutType3\n"
    "IcmpMsg: 4 4\n"
    "Tcp: RtoAlgorithm RtoMin RtoMax MaxConn ActiveOpens PassiveOpens AttemptFails EstabResets CurrEstab InSegs\n"
    "Tcp: 1 200 120000 -1 12 3 0 0 2 18446744073709551615\n"
    "Udp: InDatagrams NoPorts InErrors OutDatagrams RcvbufErrors SndbufErrors InCsumErrors IgnoredMulti MemErrors\n"
    "Udp: 10 2 0 12 0 0 0 0 0\n";

// Named layout: one counter per line, padded, then a tab and the value. The names already carry
// their protocol prefix, with no dot.
constexpr const char* kSnmp6 =
    "Ip6InReceives                   \t42\n"
    "Ip6OutForwDatagrams             \t1\n"
    "Icmp6InMsgs                     \t5\n"
    "Icmp6OutMsgs                    \t5\n"
    "Icmp6InType1                    \t2\n"
    "Icmp6OutType135                 \t3\n"
    "Udp6InDatagrams                 \t8\n";

// Read clears the map before filling it, so a repeated Refresh does not merge old values. With
// ipv6 false, no snmp6 names appear, which is what removes the ICMPv6 part of the ICMP tab.
class FixedCounters : public platform::IProtocolCounterSource {
public:
    explicit FixedCounters(bool ipv6) : m_ipv6(ipv6) {}
    int Read(platform::ProtocolCounters& counters) override {
        counters.clear();
        platform::ParsePairedCounterLines(kSnmp, counters);
        if (m_ipv6) platform::ParseNamedCounterLines(kSnmp6, counters);
        return 0;
    }

private:
    bool m_ipv6;
};

// The sizes are reset with {} first, so udpSockets[1] stays unset and shows as an empty cell.
// routes[1] is set to 0 on purpose, so it shows "0" rather than empty.
class FixedSizes : public platform::ITableSizeSource {
public:
    void Read(platform::TableSizes& sizes) override {
        sizes = {};
        sizes.tcpSockets = 120000;
        sizes.udpSockets[0] = 7;  // no IPv6 UDP table: stays unset
        sizes.links = 4;
        sizes.ipv6Links = 3;
        sizes.addresses[0] = 5;
        sizes.addresses[1] = 6;
        sizes.routes[0] = 9;
        sizes.routes[1] = 0;
    }
};

class StatisticsTest : public ::testing::Test {
protected:
    // The expected texts, such as "Retransmission algorithm", come from the English language file,
    // which is loaded once per suite from the directory named by LARKSPUR_SOURCE_DIR.
    static void SetUpTestSuite() {
        const char* source = std::getenv("LARKSPUR_SOURCE_DIR");
        ASSERT_TRUE(source);
        ASSERT_TRUE(LoadLanguageFile(std::string(source) + "/data/Language/English.rc"));
    }
};

// Paired names gain a "Table." prefix, while named lines are stored as written. The -1 comes back
// signed.
TEST_F(StatisticsTest, ReadsBothFileLayouts) {
    platform::ProtocolCounters counters;
    platform::ParsePairedCounterLines(kSnmp, counters);
    platform::ParseNamedCounterLines(kSnmp6, counters);
    EXPECT_EQ(counters.at("Ip.InReceives"), 1234567);
    EXPECT_EQ(counters.at("Tcp.MaxConn"), -1);
    EXPECT_EQ(counters.at("Udp.OutDatagrams"), 12);
    EXPECT_EQ(counters.at("IcmpMsg.OutType3"), 4);
    EXPECT_EQ(counters.at("Ip6InReceives"), 42);
    EXPECT_EQ(counters.at("Icmp6OutType135"), 3);
}

TEST_F(StatisticsTest, TabsShowTheKernelsValuesAndLeaveWhatItDoesNotKeepEmpty) {
    CQuillStatistics statistics(std::make_unique<FixedCounters>(true), std::make_unique<FixedSizes>());
    ASSERT_EQ(statistics.Refresh(), 0u);
    const auto tcp = StatsRowTexts(StatsTab::Tcp, statistics.Rows(StatsTab::Tcp));
    ASSERT_EQ(tcp.size(), 15u);
    // RtoAlgorithm 1 is shown as "Other", and MaxConn -1 is shown as the dynamic-limit text.
    EXPECT_EQ(tcp[0], (std::vector<std::string>{"1", "Retransmission algorithm", "Other"}));
    EXPECT_EQ(tcp[3][2], GetString(IDS_TCP_MAX_CONN_DYNAMIC));
    EXPECT_EQ(tcp[9][2], "18 446 744 073 709 551 615");
    EXPECT_EQ(tcp[14][2], "120 000");  // number of connections, from the socket tables
    const auto ip = StatsRowTexts(StatsTab::Ip, statistics.Rows(StatsTab::Ip));
    // Forwarding 2 reads "No". The IPv6 cell is empty because kSnmp6 has no such counter, while
    // InReceives pairs 1234567 with Ip6InReceives 42.
    EXPECT_EQ(ip[0], (std::vector<std::string>{"1", "Forwarding", "No", ""}));
    EXPECT_EQ(ip[2][2], "1 234 567");
    EXPECT_EQ(ip[2][3], "42");
    // Routing discards: no such counter, and the row says so.
    EXPECT_EQ(ip[10], (std::vector<std::string>{"11", GetString(IDS_IP_ROUTING_DISCARDS_NONE), "", ""}));
    using Cells = std::vector<std::string>;
    // These cells come from FixedSizes: links 4 and ipv6Links 3, addresses 5 and 6, routes 9 and
    // 0.
    EXPECT_EQ(Cells(ip[20].begin() + 2, ip[20].end()), (Cells{"4", "3"}));  // interfaces
    EXPECT_EQ(Cells(ip[21].begin() + 2, ip[21].end()), (Cells{"5", "6"}));  // addresses
    EXPECT_EQ(Cells(ip[22].begin() + 2, ip[22].end()), (Cells{"9", "0"}));  // routes
    const auto udp = StatsRowTexts(StatsTab::Udp, statistics.Rows(StatsTab::Udp));
    EXPECT_EQ(udp[0][2], "10");
    EXPECT_EQ(udp[0][3], "8");
    // A counter snmp6 did not list shows as empty rather than "0".
    EXPECT_EQ(udp[1][3], "");  // a counter snmp6 did not list
    EXPECT_EQ(Cells(udp[4].begin() + 2, udp[4].end()), (Cells{"7", ""}));  // listener addresses
}

TEST_F(StatisticsTest, IcmpTabHasAnIpv6PartOnlyWhereTheKernelHasIpv6) {
    CQuillStatistics withIpv6(std::make_unique<FixedCounters>(true));
    ASSERT_EQ(withIpv6.Refresh(), 0u);
    const auto rows = StatsRowTexts(StatsTab::Icmp, withIpv6.Rows(StatsTab::Icmp));
    // The row count is one heading, 13 ICMPv4 rows, a second heading and 17 ICMPv6 rows. Row 3
    // pairs InDestUnreachs 4 with OutDestUnreachs 4, and row 17 pairs Icmp6InType1 2 with a "0"
    // out count.
    ASSERT_EQ(rows.size(), 1u + 13u + 1u + 17u);
    EXPECT_EQ(rows[0][1], "ICMPv4");
    EXPECT_EQ(rows[3], (std::vector<std::string>{"3", "Destination unreachable", "4", "4"}));
    EXPECT_EQ(rows[14][1], "ICMPv6");
    EXPECT_EQ(rows[17], (std::vector<std::string>{"16", "Destination unreachable", "2", "0"}));
    // Neighbor solicitation takes its out count, 3, from Icmp6OutType135.
    EXPECT_EQ(rows[28][1], GetString(IDS_ICMP6_NEIGHBOR_SOLICIT));
    EXPECT_EQ(rows[28][3], "3");

    CQuillStatistics ipv4Only(std::make_unique<FixedCounters>(false));
    ASSERT_EQ(ipv4Only.Refresh(), 0u);
    const auto v4 = StatsRowTexts(StatsTab::Icmp, ipv4Only.Rows(StatsTab::Icmp));
    // Without IPv6 there are no headings, so the first row is already the ICMPv4 "Messages" row.
    ASSERT_EQ(v4.size(), 13u);
    EXPECT_EQ(v4[0][1], "Messages");
}

// Groups are separated by spaces, and passing false as the second argument turns grouping off.
TEST(NumberText, GroupsDigitsByThreesFromTheRight) {
    EXPECT_EQ(FormatNumber(0), "0");
    EXPECT_EQ(FormatNumber(999), "999");
    EXPECT_EQ(FormatNumber(1000), "1 000");
    EXPECT_EQ(FormatNumber(12345), "12 345");
    EXPECT_EQ(FormatNumber(123456789), "123 456 789");
    EXPECT_EQ(FormatNumber(12345, false), "12345");
}

}  // namespace
