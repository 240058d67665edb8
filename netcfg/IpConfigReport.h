#pragma once
// The `interfaces`, `adapters` and `network` verbs of `larkspur report`:
// the IP Config tool's Interface, Adapters and Network tabs without a window.
// The page shows one interface or adapter at a time; a verb writes every one
// (or the one named with --interface), each as its own section.
#include <string>
#include <vector>

#include "app/report/CommandReport.h"
#include "netcfg/IpConfigRows.h"

// A (number, property, value) table of property rows.
report::Table PropertyTable(const std::vector<CPropertyRow>& rows);

void RegisterInterfacesReportVerbs();
void RegisterAdaptersReportVerbs();
void RegisterNetworkReportVerbs();
