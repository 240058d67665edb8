#pragma once
// `larkspur report whois HOST`: the whois page's answer without a window.
#include <string>

#include "app/report/CommandReport.h"

void RegisterWhoisReportVerbs();

// The verb's body (tests call it directly).
int RunWhoisReport(const report::Arguments& args, report::Document& out, std::string& error);
