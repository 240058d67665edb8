#pragma once
// The statistics tabs as list texts, shared by the page and the `statistics`
// verb of `larkspur report`.
#include <string>
#include <vector>

#include "netcfg/QuillStatistics.h"

// Language text of a tab's title (TCP, UDP, IP, ICMP).
uint32_t StatsTabTitle(StatsTab tab);
// Titles of a tab's value columns: "TCP" text 164; "UDPv4"/"UDPv6",
// "IPv4"/"IPv6"; ICMP texts 497/498.
std::vector<std::string> StatsValueTitles(StatsTab tab);
// The texts of every row of a tab: number (empty on heading rows), name,
// then one text per value column.
std::vector<std::vector<std::string>> StatsRowTexts(StatsTab tab, const std::vector<CStatsRow>& rows);

// Registers `larkspur report statistics`.
void RegisterStatisticsReportVerbs();
