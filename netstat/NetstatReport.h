#pragma once
// The NetStat tool's report without a window (`larkspur report netstat`):
// one full refresh of the connection table with owners, each new record
// looked up as the connections list looks it up (process name, country, host
// name from the host cache), the connection rules run on it, and every record
// no rule hides becomes a row with the list's columns and texts.
//
// Rules cover the rows the list's rules cover (this system's, or every
// namespace's with `monitorAllNamespaces`), and only hide and select here: closing connections, ending processes,
// sounds, programs and popups belong to the running window, never to a report.
// With `resolve`, host names missing from the host cache are asked of the
// resolver and waited for until `timeoutMs` has passed; names that arrive
// are given to the rules again, as the list does. The traffic columns the
// list shows are added after its own.
//
// `--netns NAME|all` reads another network namespace (a /run/netns name, a
// label as the list's selector shows it, or the inode) or every one; with
// "all" a Namespace column comes last.
#include <cstdint>
#include <string>

#include "app/report/CommandReport.h"
#include "netstat/NamespaceLabel.h"
#include "platform/SocketTable.h"

class CCountryDatabase;
class CQuillConnectTable;
class CQuillHostCache;
class CQuillResolver;
class IProcessNames;

struct CNetstatReportSources {
    CQuillConnectTable& table;  // fresh (no records yet), rules loaded
    IProcessNames& processes;
    const CCountryDatabase& countries;  // empty code table: no country column
    CQuillHostCache& hostCache;
    CQuillResolver& resolver;  // used only with `resolve`; started here
};

struct CNetstatReportOptions {
    bool convertPort = true;
    bool showUdp = true;
    std::string timestampFormat = "%H:%M:%S";
    bool resolve = false;
    uint32_t timeoutMs = 5000;
    // Traffic columns to add (TrafficColumnBit); a rate needs a second
    // reading of the tables, `rateIntervalMs` after the first.
    uint32_t trafficColumns = 0;
    uint32_t rateIntervalMs = 1000;
    // Which namespaces are read; with kAll, `namespaceLabels` names each row's.
    platform::NamespaceSelection namespaces;
    CNamespaceLabels namespaceLabels;
    // Rules cover the rows of every namespace, not only this system's (the
    // list's setting of the same name).
    bool monitorAllNamespaces = false;
};

// Fills `out` with the report; false with a reason when the tables could
// not be read.
bool BuildNetstatReport(CNetstatReportSources sources, const CNetstatReportOptions& options,
                        report::Document& out, std::string& error);

// Registers the `netstat` verb.
void RegisterNetstatReportVerbs();
