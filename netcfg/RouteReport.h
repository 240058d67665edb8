#pragma once
// The routing tables as list texts, shared by the page and the `routes` verb
// of `larkspur report`.
#include <string>
#include <vector>

#include "netcfg/QuillRoute.h"

// The list's columns, in their logical order.
enum RouteColumn {
    kRouteColNumber,     // row number, "*" after it when persistent
    kRouteColDestination,
    kRouteColMask,
    kRouteColNextHop,    // every next hop, joined by ", " (IPv6 ones as they are)
    kRouteColInterfaceAddress,  // each hop's link's own address (empty where it has none)
    kRouteColMetric,
    kRouteColType,
    kRouteColInterface,  // each hop's link name
    kRouteColKind,       // the kind as `ip route` names it: unicast, local, blackhole ...
    kRouteColTable,      // the table's name or number (shown for "all tables")
    kRouteColumnCount
};

std::vector<std::string> RouteRowTexts(const CRouteRow& row, int number);
// The kind of a kernel route type as `ip route` writes it ("unicast",
// "blackhole" ...); the number for one it has no word for.
std::string RouteKindWord(uint8_t type);
// The destination as the list shows it: dotted decimal, or IPv6 text.
std::string RouteDestinationText(const CRouteRow& row);
// The rows of a view: "4", "6" or "all" and a table name, number or "all"
// into `view`; false for a word that is neither.
bool ParseRouteFamily(const std::string& word, uint8_t& family);
bool ParseRouteTable(const std::string& word, const CRouteTableNames& names, uint32_t& table);
// The type column's language text.
std::string RouteTypeText(uint32_t type);
// "10.0.0.0/8 via 10.1.0.2 (metric 5)", for questions and messages.
std::string RouteDescription(const CRouteRow& row);

// Registers `larkspur report routes`.
void RegisterRoutesReportVerbs();

// The policy rules' list columns.
enum RuleColumn { kRuleColPriority, kRuleColFamily, kRuleColSelector, kRuleColAction, kRuleColumnCount };
// A rule as `ip rule` writes it: "from 10.0.0.0/8 iif eth0", "lookup main".
std::vector<std::string> RuleRowTexts(const platform::RoutingRule& rule, const CRouteTableNames& names);
