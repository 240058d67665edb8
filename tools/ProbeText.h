#pragma once
// What ping and trace route show for a probe, shared by their pages and their
// command-line reports: the outcome text of a status, the resolution of the
// host the user typed, and the cells of a result row.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/IpAddress.h"
#include "tools/QuillIcmp.h"
#include "tools/TraceHops.h"

// The language text number of a status's outcome.
uint32_t OutcomeTextId(uint32_t status);

// Whether somebody answered the probe. An outcome that came from nobody (a
// time-out, a wait cut short, a send the kernel refused) has no address,
// whatever address an engine put into it, and its row shows kNoAnswerText in
// the address column.
bool HasAnswerer(const IcmpEchoResult& result);
inline constexpr const char* kNoAnswerText = "*";

// The round trip of a result in microseconds: the fine measure when the
// engine has one, else its milliseconds.
uint64_t ProbeRoundTripMicroseconds(const IcmpEchoResult& result);
// A round trip as the lists, panes and reports show it, in milliseconds:
// below 10 ms with three decimals ("0.041", "9.870"), from 10 ms on whole
// milliseconds rounded and grouped ("12", "1 234").
std::string FormatRoundTrip(uint64_t microseconds);
// The reading of such a text back into microseconds ("1 234" is 1234000);
// 0 for a text that is not one.
uint64_t ParseRoundTrip(const std::string& text);

// The mark trace route puts beside the outcome of a router that says the
// destination cannot be reached: "!N" (network), "!H" (host), "!P"
// (protocol); "" for any other status.
const char* UnreachableMark(uint32_t status);

// A host text ping and trace route may look up: not empty, and without
// control characters or line breaks (which a message must never echo raw).
bool IsProbeHostText(const std::string& host);

// The target of a run: the host text read as an address, or its first IPv4
// address, or (when it has none) its first IPv6 address. False when the
// name resolves to nothing.
bool ResolveProbeTarget(const std::string& host, CIpAddress& target);

// The seven cells of a probe row: number, address, host name, outcome, time
// (empty unless `showTime`), country name, AS ("AS13335 Cloudflare, Inc.").
struct ProbeCells {
    std::string number;
    std::string address;
    std::string hostName;
    std::string outcome;
    std::string time;
    std::string country;
    std::string as;

    std::vector<std::string> ToVector() const { return {number, address, hostName, outcome, time, country, as}; }
};

// `hostName` is the cached name ("" when name look-ups are off); the country
// comes from the country database when it is enabled and loaded. A probe
// nobody answered shows kNoAnswerText as its address and nothing else of it.
// `traceMarks` adds the unreachable marks to the outcome.
ProbeCells MakeProbeCells(uint32_t number, const IcmpEchoResult& result, bool showTime,
                          const std::string& hostName, bool traceMarks = false);
// The country name of an address, or "" (database off, not loaded, unknown).
std::string ProbeCountryName(const CIpAddress& address);
// The AS announcing the address, "AS<number> <name>", or "" (unknown, no AS data).
std::string ProbeAsText(const CIpAddress& address);

// A language text with its printf-style conversions (%s, %u, %d) replaced in
// order by `values` and "%%" by "%". The text comes from an editable file, so
// it is never handed to printf: a conversion without a value becomes empty.
std::string FillConversions(const std::string& text, const std::vector<std::string>& values);

// The line that says how a trace ended: the destination reached at a hop,
// not reached within the hops probed, or a router's unreachable answer that
// stopped it ("" while the trace has not ended).
std::string TraceEndText(const CTraceHops::End& end);

// The report header lines of ping (text 602) and trace route (text 628).
std::string PingReportHeader(const CIpAddress& target, const std::string& hostName, uint32_t size);
std::string TraceReportHeader(const CIpAddress& target, const std::string& hostName);
