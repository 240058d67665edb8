#pragma once
// `larkspur report ping HOST` and `larkspur report trace HOST`: the probes
// run on the calling thread, without a window, and the document holds what
// the pages' Save Report writes: title, header line, the probe list, then
// ping's statistics or the line that says how the trace ended.
//
// The rows come from the same functions as the pages' rows (ProbeText.h,
// CTraceHops), and the extra sections from the functions below, which the
// pages' Save Report uses too.
#include <functional>
#include <memory>
#include <string>

#include "app/report/CommandReport.h"
#include "tools/PingStatistics.h"
#include "tools/QuillIcmp.h"
#include "tools/TraceHops.h"

// Registers the "ping" and "trace" verbs.
void RegisterPingReportVerbs();

namespace probe_report {
// Makes the echo engine of a run (tests hand in a scripted one).
using EngineMaker = std::function<std::unique_ptr<IIcmpEcho>(CQuillIcmp::Path path)>;

int RunPing(const report::Arguments& args, report::Document& out, std::string& error,
            const EngineMaker& engine = {});
int RunTrace(const report::Arguments& args, report::Document& out, std::string& error,
             const EngineMaker& engine = {});
// The message of a failed Open: the page's text (105 or 106), ": " and why.
std::string OpenFailureText(uint32_t pageText, const IIcmpEcho& engine);

// The probe list's columns (number, address, host name, response, time,
// country, AS); the time is numeric, in milliseconds.
report::Table ProbeTable();
// Ping's statistics: one row of the summary the page shows under its list.
report::Section PingSummarySection(const CPingStatistics& statistics);
// The line that says how the trace ended (an empty text while it has not).
report::Section TraceEndSection(const CTraceHops& hops);
}  // namespace probe_report
