#pragma once
// The routing table as list texts, shared by the page and the `routes` verb
// of `larkspur report`.
#include <string>
#include <vector>

#include "netcfg/QuillRoute.h"

// Columns: number (with "*" when persistent), destination, mask, next hop,
// interface address (empty when none), metric, type text.
std::vector<std::string> RouteRowTexts(const CRouteRow& row, int number);
// The type column's language text.
std::string RouteTypeText(uint32_t type);

// Registers `larkspur report routes`.
void RegisterRoutesReportVerbs();
