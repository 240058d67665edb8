#pragma once
// `larkspur report ping HOST` and `larkspur report trace HOST`: the probes
// run on the calling thread, without a window, and the document holds what
// the pages' Save Report writes (title, header line, the probe list).
#include <string>

#include "app/report/CommandReport.h"
#include "tools/QuillIcmp.h"

// Registers the "ping" and "trace" verbs.
void RegisterPingReportVerbs();

namespace probe_report {
int RunPing(const report::Arguments& args, report::Document& out, std::string& error);
int RunTrace(const report::Arguments& args, report::Document& out, std::string& error);
// The message of a failed Open: the page's text (105 or 106), ": " and why.
std::string OpenFailureText(uint32_t pageText, const CQuillIcmp& engine);
}  // namespace probe_report
