#pragma once
// `larkspur report dns NAME [TYPE] [--server ADDR] [--port N]` and
// `larkspur report dns-cache [--unbound-config FILE]`: the DNS Query and DNS
// cache pages' reports without a window.
#include <string>

#include "app/report/CommandReport.h"
#include "dns/DnsRecordFormat.h"

void RegisterDnsReportVerbs();

int RunDnsReportVerb(const report::Arguments& args, report::Document& out, std::string& error);
int RunDnsCacheReportVerb(const report::Arguments& args, report::Document& out, std::string& error);

// The record list of both pages as a report table (five columns).
report::Table DnsRecordTable(const std::vector<CDnsRecord>& records, const CDnsRecordFormatter& formatter);
