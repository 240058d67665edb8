/*
 * Turns the statistics engine's rows for each tab into list texts, titles and JSON keys, and
 * serves them as the `statistics` report verb. RunStatistics refreshes one CQuillStatistics, then
 * builds one section per tab in a fixed order (TCP, UDP, IP, ICMP) from the same title and row
 * helpers the page uses.
 */
#include "netcfg/StatsReport.h"

#include "app/Language.h"
#include "app/StringIds.h"
#include "app/report/CommandReport.h"
#include "core/SystemError.h"

uint32_t StatsTabTitle(StatsTab tab) {
    switch (tab) {
    case StatsTab::Tcp: return IDS_STATS_TAB_TCP;
    case StatsTab::Udp: return IDS_STATS_TAB_UDP;
    case StatsTab::Ip: return IDS_STATS_TAB_IP;
    // Icmp, and any value outside the enum, falls through to the ICMP text after the switch.
    case StatsTab::Icmp: break;
    }
    return IDS_STATS_TAB_ICMP;
}

std::vector<std::string> StatsValueTitles(StatsTab tab) {
    switch (tab) {
    case StatsTab::Tcp: return {GetString(IDS_COL_VALUE)};
    case StatsTab::Udp: return {"UDPv4", "UDPv6"};
    case StatsTab::Ip: return {"IPv4", "IPv6"};
    case StatsTab::Icmp: break;
    }
    return {GetString(IDS_ICMP_COL_IN), GetString(IDS_ICMP_COL_OUT)};
}

std::vector<std::vector<std::string>> StatsRowTexts(StatsTab tab, const std::vector<CStatsRow>& rows) {
    const int values = CQuillStatistics::ValueColumns(tab);
    std::vector<std::vector<std::string>> texts;
    int number = 0;
    for (const CStatsRow& row : rows) {
        std::vector<std::string> cells;
        // A zero string id marks a heading row: it gets no number, its heading goes in the name
        // column, and its value cells are empty, so every row has 2 + values cells. Numbers count
        // only named rows, so [heading, a, b, heading, c] gives "", 1, 2, "", 3.
        if (row.nameString == 0) {
            cells = {std::string(), row.heading};
            cells.resize(2 + values);
        } else {
            cells = {std::to_string(++number), GetString(row.nameString)};
            for (int i = 0; i < values; ++i) cells.push_back(StatsValueText(row.values[i]));
        }
        texts.push_back(std::move(cells));
    }
    return texts;
}

namespace {

// JSON keys of the value columns.
std::vector<std::string> ValueKeys(StatsTab tab) {
    switch (tab) {
    case StatsTab::Tcp: return {"value"};
    case StatsTab::Udp:
    case StatsTab::Ip: return {"ipv4", "ipv6"};
    case StatsTab::Icmp: break;
    }
    return {"incoming", "outgoing"};
}

int RunStatistics(const report::Arguments&, report::Document& out, std::string& error) {
    CQuillStatistics statistics;
    // A non-zero code from Refresh ends the verb with the formatted system error and no sections.
    if (uint32_t code = statistics.Refresh()) {
        error = FormatSystemError(code);
        return report::kExitFailed;
    }
    out.title = GetString(IDS_TOOL_STATISTICS);
    for (StatsTab tab : {StatsTab::Tcp, StatsTab::Udp, StatsTab::Ip, StatsTab::Icmp}) {
        report::Section section;
        section.heading = GetString(StatsTabTitle(tab));
        report::Table& table = section.table;
        // Counts are JSON numbers (digit groups dropped); coded values such
        // as the retransmission algorithm stay their texts.
        table.columns = {{"number", GetString(IDS_COL_NUMBER), true}, {"name", GetString(IDS_COL_PROPERTY)}};
        const std::vector<std::string> keys = ValueKeys(tab), titles = StatsValueTitles(tab);
        // The titles are indexed by the key count, so ValueKeys and StatsValueTitles must give
        // lists of the same length: one for TCP and two for each other tab.
        for (size_t i = 0; i < keys.size(); ++i) table.columns.push_back({keys[i], titles[i], true});
        table.rows = StatsRowTexts(tab, statistics.Rows(tab));
        out.sections.push_back(std::move(section));
    }
    return report::kExitOk;
}

}  // namespace

void RegisterStatisticsReportVerbs() {
    report::RegisterVerb({"statistics", "", "TCP, UDP, IP and ICMP counters for IPv4 and IPv6", {}, RunStatistics});
}
