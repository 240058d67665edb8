/*
 * Turns route rows and routing rules into cell texts, parses the family and table words, and
 * provides the "routes" report verb. RouteRowTexts gives the ten cells of a route in the order of
 * RunRoutes' first ten columns. RunRoutes reads the chosen view through CQuillRoute, appends five
 * JSON-only cells to each row and fills one report section. RegisterRoutesReportVerbs registers
 * RunRoutes with its two options. RuleRowTexts writes a rule as its priority, family, selector and
 * action.
 */
#include "netcfg/RouteReport.h"

#include <cstdio>
#include <iterator>

#include "app/Language.h"
#include "app/StringIds.h"
#include "app/report/CommandReport.h"
#include "core/NumberText.h"
#include "core/SystemError.h"
#include "netcfg/RouteText.h"

std::string RouteTypeText(uint32_t type) {
    switch (type) {
    // Only the four type codes have texts; any other value reads as not available.
    case kRouteTypeOther: return GetString(IDS_TYPE_OTHER);
    case kRouteTypeInvalid: return GetString(IDS_TYPE_INVALID);
    case kRouteTypeDirect: return GetString(IDS_ROUTE_TYPE_DIRECT);
    case kRouteTypeIndirect: return GetString(IDS_ROUTE_TYPE_INDIRECT);
    default: return GetString(IDS_NOT_AVAILABLE);
    }
}

namespace {

// The hops' texts of one kind joined by ", ", empty ones left out.
template <typename Text>
std::string JoinHops(const CRouteRow& row, Text text) {
    std::string joined;
    for (const CRouteHop& hop : row.hops) {
        const std::string part = text(hop);
        if (part.empty()) continue;
        if (!joined.empty()) joined += ", ";
        joined += part;
    }
    return joined;
}

// An IPv6 route on the link has no next hop to show (`ip -6 route` names
// only its dev); an IPv4 one shows the address it sends from.
std::string NextHopText(const CRouteRow& row) {
    const std::string hops = JoinHops(row, [](const CRouteHop& hop) { return hop.nextHop; });
    // Only an IPv4 row without hop texts falls back to the row's own next hop; an IPv6 row then
    // shows an empty cell.
    if (!hops.empty() || row.family != AF_INET) return hops;
    return Ipv4Text(row.nextHop);
}

}  // namespace

std::string RouteKindWord(uint8_t type) {
    static constexpr const char* kWords[] = {"none",      "unicast",   "local",      "broadcast",
                                             "anycast",   "multicast", "blackhole",  "unreachable",
                                             "prohibit",  "throw",     "nat",        "xresolve"};
    // The kernel's route type number indexes the twelve words; any type past the list is written
    // as its number, for example 12 as "12".
    return type < std::size(kWords) ? kWords[type] : std::to_string(type);
}

std::string RouteDestinationText(const CRouteRow& row) {
    // IPv4 rows keep their destination in the row itself, while other families take it from the
    // kernel route.
    return row.family == AF_INET ? Ipv4Text(row.destination) : row.kernel.Destination().Text();
}

std::vector<std::string> RouteRowTexts(const CRouteRow& row, int number) {
    // The order of these cells must match the columns built in RunRoutes, which also replaces the
    // metric cell by index. The number gets a "*" for a persistent route: route 3 shows as "3*".
    return {std::to_string(number) + (row.persistent ? "*" : ""),
            RouteDestinationText(row),
            // IPv6 masks are written as prefix lengths, as everywhere else.
            row.family == AF_INET ? Ipv4Text(row.mask) : "/" + std::to_string(row.kernel.prefixLength),
            NextHopText(row),
            JoinHops(row, [](const CRouteHop& hop) {
                // An interface address of 0 gives an empty text, which JoinHops leaves out.
                return hop.interfaceAddress ? Ipv4Text(hop.interfaceAddress) : std::string();
            }),
            FormatNumber(row.metric1),
            RouteTypeText(row.type),
            JoinHops(row, [](const CRouteHop& hop) { return hop.interfaceName; }),
            RouteKindWord(row.kernel.type),
            row.tableName.empty() ? std::to_string(row.table) : row.tableName};
}

bool ParseRouteFamily(const std::string& word, uint8_t& family) {
    // On an unknown word the function returns false and `family` is not set.
    if (word == "4" || word == "inet") family = AF_INET;
    else if (word == "6" || word == "inet6") family = AF_INET6;
    else if (word == "all") family = AF_UNSPEC;
    else return false;
    return true;
}

bool ParseRouteTable(const std::string& word, const CRouteTableNames& names, uint32_t& table) {
    if (word == "all") {
        table = kAllRouteTables;
        return true;
    }
    // Table 0 is no table of its own: it would read as "all".
    return names.Find(word, table) && table != kAllRouteTables;
}

std::string RouteDescription(const CRouteRow& row) {
    // The four values fill the description text's fields in this order: destination, prefix
    // length, next hop and metric.
    return FillFields(GetString(IDS_ROUTE_DESCRIPTION), {RouteDestinationText(row), std::to_string(row.kernel.prefixLength),
                                                         NextHopText(row), std::to_string(row.metric1)});
}

namespace {

int RunRoutes(const report::Arguments& arguments, report::Document& out, std::string& error) {
    CRouteView view;
    // Without options the report lists the IPv4 main table.
    const std::string family = arguments.Get("--family", "4");
    const std::string tableWord = arguments.Get("--table", "main");
    if (!ParseRouteFamily(family, view.family)) {
        error = "--family takes 4, 6 or all, not " + family;
        return report::kExitUsage;
    }
    // Table names are resolved against the system's table names, so a name or a number is
    // accepted.
    if (!ParseRouteTable(tableWord, CRouteTableNames::FromSystem(), view.table)) {
        error = "--table takes a table's name, its number or all, not " + tableWord;
        return report::kExitUsage;
    }
    CQuillRoute routes;
    routes.SetView(view);
    // A failed read gives the errno's text and kExitFailed, and no section is added.
    if (uint32_t code = routes.Refresh()) {
        error = FormatSystemError(code);
        return report::kExitFailed;
    }
    out.title = GetString(IDS_REPORT_ROUTES);
    report::Section section;
    report::Table& table = section.table;
    using Shown = report::Column::Shown;
    // The first ten columns take RouteRowTexts' cells and the last five take the cells pushed in
    // the loop below, in the same order; moving a column means moving its cell too.
    table.columns = {{"number", GetString(IDS_COL_NUMBER), false, 40, Shown::kTextOnly},
                     {"destination", GetString(IDS_ROUTE_DESTINATION)},
                     {"mask", GetString(IDS_COL_MASK)},
                     {"next_hop", GetString(IDS_ROUTE_NEXT_HOP)},
                     {"interface", GetString(IDS_COL_INTERFACE_ADDRESS)},
                     {"metric", GetString(IDS_ROUTE_METRIC), true},
                     {"type", GetString(IDS_COL_TYPE)},
                     {"interface_name", GetString(IDS_COL_INTERFACE)},
                     {"kind", GetString(IDS_ROUTE_COL_KIND)},
                     // The table is a column of its own where the rows come from several.
                     {"table", GetString(IDS_ROUTE_COL_TABLE), false, 60,
                      view.table == kAllRouteTables ? Shown::kEverywhere : Shown::kJsonOnly},
                     // JSON: the number as a number, the "*" as its own field.
                     {"number", GetString(IDS_COL_NUMBER), true, 40, Shown::kJsonOnly},
                     {"persistent", GetString(IDS_ROUTE_PERSISTENT), false, 40, Shown::kJsonOnly, true},
                     {"family", GetString(IDS_RULE_COL_FAMILY), true, 40, Shown::kJsonOnly},
                     {"prefix_length", GetString(IDS_COL_MASK), true, 40, Shown::kJsonOnly},
                     {"table_id", GetString(IDS_ROUTE_COL_TABLE), true, 40, Shown::kJsonOnly}};
    // Rows are numbered from 1 in listed order, and the JSON "number" field repeats the same
    // count.
    int number = 0;
    for (const CRouteRow& row : routes.GetRows()) {
        std::vector<std::string> texts = RouteRowTexts(row, ++number);
        texts[kRouteColMetric] = FormatNumber(row.metric1, false);  // a plain number in every format
        texts.push_back(std::to_string(number));
        texts.push_back(row.persistent ? "1" : "0");
        texts.push_back(row.family == AF_INET6 ? "6" : "4");
        texts.push_back(std::to_string(row.kernel.prefixLength));
        // The numeric table id is given even where the table column shows a name.
        texts.push_back(std::to_string(row.table));
        table.rows.push_back(std::move(texts));
    }
    out.sections.push_back(std::move(section));
    return report::kExitOk;
}

}  // namespace

void RegisterRoutesReportVerbs() {
    report::RegisterVerb({"routes",
                          "",
                          "the routing tables (IPv4 main table unless asked for others)",
                          {{"--family", "4|6|all", "the address family (default 4)"},
                           {"--table", "NAME|N|all", "a table by name or number, or every table (default main)"}},
                          RunRoutes});
}

namespace {

// "all", an address, or an address and its prefix length where it is shorter
// than the address.
std::string RuleAddressText(const platform::RouteAddress& address, uint8_t length, uint8_t family) {
    // An unset address with length 0 matches every address. An unset address with another length
    // is written as the zero address with that prefix.
    if (!address.IsSet() && length == 0) return "all";
    std::string text = address.IsSet() ? address.Text() : (family == AF_INET6 ? "::" : "0.0.0.0");
    if (length != (family == AF_INET6 ? 128 : 32)) text += "/" + std::to_string(length);
    return text;
}

std::string Hex(uint32_t value) {
    char text[16];
    // Example: 16 gives "0x10", and the longest value, "0xffffffff", fits the buffer.
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

}  // namespace

std::vector<std::string> RuleRowTexts(const platform::RoutingRule& rule, const CRouteTableNames& names) {
    // The selector always has a "from" part, which is "all" when the rule has no source.
    std::string selector = rule.invert ? "not " : "";
    selector += "from " + RuleAddressText(rule.source, rule.sourceLength, rule.family);
    // The "to" part appears only when the rule has a destination address or prefix length.
    if (rule.destination.IsSet() || rule.destinationLength)
        selector += " to " + RuleAddressText(rule.destination, rule.destinationLength, rule.family);
    if (rule.tos) selector += " tos " + Hex(rule.tos);
    if (rule.hasFwmark) {
        selector += " fwmark " + Hex(rule.fwmark);
        // A mask of 0 or of all ones adds nothing, so only a partial mask is written.
        if (rule.fwmask && rule.fwmask != 0xffffffffu) selector += "/" + Hex(rule.fwmask);
    }
    if (!rule.inputInterface.empty()) selector += " iif " + rule.inputInterface;
    if (!rule.outputInterface.empty()) selector += " oif " + rule.outputInterface;

    std::string action;
    switch (rule.action) {
    case platform::kRuleLookup:
        // An l3mdev rule has no fixed table, so a placeholder stands in place of a table name.
        action = "lookup " + (rule.l3mdev ? std::string("[l3mdev-table]") : names.Name(rule.table));
        // A negative suppress prefix length means unset, and nothing is written.
        if (rule.suppressPrefixLength >= 0)
            action += " suppress_prefixlength " + std::to_string(rule.suppressPrefixLength);
        break;
    case platform::kRuleGoto: action = "goto " + std::to_string(rule.gotoPriority); break;
    case platform::kRuleNop: action = "nop"; break;
    case platform::kRuleBlackhole: action = "blackhole"; break;
    case platform::kRuleUnreachable: action = "unreachable"; break;
    case platform::kRuleProhibit: action = "prohibit"; break;
    // Actions without a word are written by their number.
    default: action = "action " + std::to_string(rule.action); break;
    }
    // The four cells are the priority, the family text, the selector and the action.
    return {std::to_string(rule.priority),
            GetString(rule.family == AF_INET6 ? IDS_ROUTE_FAMILY_IPV6 : IDS_ROUTE_FAMILY_IPV4), selector, action};
}
