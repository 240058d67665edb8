#pragma once
// The routing table as list texts, shared by the page and the `routes` verb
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
    kRouteColumnCount
};

std::vector<std::string> RouteRowTexts(const CRouteRow& row, int number);
// The type column's language text.
std::string RouteTypeText(uint32_t type);
// "10.0.0.0/8 via 10.1.0.2 (metric 5)", for questions and messages.
std::string RouteDescription(const CRouteRow& row);

// Registers `larkspur report routes`.
void RegisterRoutesReportVerbs();
