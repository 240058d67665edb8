#pragma once
// What ping and trace route show for a probe, shared by their pages and their
// command-line reports: the outcome text of a status, the resolution of the
// host the user typed, and the cells of a result row.
#include <cstdint>
#include <string>
#include <vector>

#include "core/IpAddress.h"
#include "tools/QuillIcmp.h"

// The language text number of a status's outcome.
uint32_t OutcomeTextId(uint32_t status);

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
// comes from the country database when it is enabled and loaded.
ProbeCells MakeProbeCells(uint32_t number, const IcmpEchoResult& result, bool showTime,
                          const std::string& hostName);
// The country name of an address, or "" (database off, not loaded, unknown).
std::string ProbeCountryName(const CIpAddress& address);
// The AS announcing the address, "AS<number> <name>", or "" (unknown, no AS data).
std::string ProbeAsText(const CIpAddress& address);

// A language text with its printf-style conversions (%s, %u, %d) replaced in
// order by `values` and "%%" by "%". The text comes from an editable file, so
// it is never handed to printf: a conversion without a value becomes empty.
std::string FillConversions(const std::string& text, const std::vector<std::string>& values);

// The report header lines of ping (text 602) and trace route (text 628).
std::string PingReportHeader(const CIpAddress& target, const std::string& hostName, uint32_t size);
std::string TraceReportHeader(const CIpAddress& target, const std::string& hostName);
