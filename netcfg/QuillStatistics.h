#pragma once
// The protocol counters of the Statistics tool, as the rows of its four tabs.
//
// Linux keeps one TCP counter set for both families, so the TCP tab has one
// value column; the UDP and IP tabs have an IPv4 and an IPv6 column, the ICMP
// tab an incoming and an outgoing column with an "ICMPv4" and an "ICMPv6"
// part (the IPv6 part only where the kernel has IPv6). A value the kernel
// does not keep is absent and shows as an empty cell.
//
// The table counts come from the tables themselves: TCP connections (every
// TCP socket of both families, listeners and time-wait included, as the
// connection table lists them), UDP listener addresses (UDP sockets), the
// links (IPv6: links with an IPv6 address), addresses and routes of the main
// table. Linux keeps no count of routing entries discarded while valid: that
// row says so in its name and has no value.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/netlink/TableSizes.h"
#include "platform/proc/ProtocolCounters.h"

enum class StatsTab { Tcp = 0, Udp = 1, Ip = 2, Icmp = 3 };

// How a value is written: a grouped number, or a language text chosen by it.
enum class StatsFormat { Number, RtoAlgorithm, MaxConnections, Forwarding };

struct CStatsValue {
    std::optional<int64_t> value;
    StatsFormat format = StatsFormat::Number;
};

struct CStatsRow {
    uint32_t nameString = 0;  // language text of the name; 0 for a heading row
    std::string heading;      // "ICMPv4", "ICMPv6" on heading rows
    CStatsValue values[2];    // the value columns (the TCP tab uses the first)
};

class CQuillStatistics {
public:
    // Null reads the kernel's counters and tables; with a counter source but
    // no table source the table counts stay empty.
    explicit CQuillStatistics(std::unique_ptr<platform::IProtocolCounterSource> source = nullptr,
                              std::unique_ptr<platform::ITableSizeSource> sizes = nullptr);

    // Reads every counter; 0 or the errno (the previous values then stay).
    uint32_t Refresh();
    // The rows of a tab from the last successful refresh (all values absent before).
    std::vector<CStatsRow> Rows(StatsTab tab) const;
    // Number of value columns of a tab (1 for TCP, else 2).
    static int ValueColumns(StatsTab tab) { return tab == StatsTab::Tcp ? 1 : 2; }
    const platform::ProtocolCounters& Counters() const { return m_counters; }

private:
    // Made before the counter source: whether it is made depends on that source being given.
    std::unique_ptr<platform::ITableSizeSource> m_sizes;
    std::unique_ptr<platform::IProtocolCounterSource> m_source;
    platform::ProtocolCounters m_counters;
};

// The text of a value: empty when absent, else as its format says
// (language texts 462-465, 201, 202 for the coded values).
std::string StatsValueText(const CStatsValue& value);
