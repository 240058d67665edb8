#pragma once
// `larkspur report http [URL ...] [--stored]`: checks the given addresses (or
// the items of the rule file) once, with the checker's settings, and reports
// the list as the page's Save Report shows it.
#include <string>

#include "app/report/CommandReport.h"
#include "tools/HttpChecker.h"

class IDatabase;

void RegisterHttpReportVerbs();

// The verb's body. `requests` makes the workers' requests; `store` is the
// rule file read for --stored (nothing is written to it).
int RunHttpReport(const report::Arguments& args, report::Document& out, std::string& error,
                  const CHttpChecker::RequestFactory& requests, IDatabase& store);

// The checker's settings group as checker options.
CHttpCheckerOptions HttpCheckerOptionsFromSettings();
