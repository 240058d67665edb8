/*
 * Fills the tool registry by calling each tool library's registration function once; StartUp later
 * checks MissingTools, so dropping a call stops the program before any window shows.
 */
#include "app/main/AllTools.h"

#include "app/ui/ToolRegistry.h"
#include "arp/ui/ArpTool.h"
#include "netcfg/ui/NetcfgTools.h"
#include "netstat/ui/NetstatTool.h"
#include "tools/ui/DiagnosticTools.h"

void RegisterAllTools(CToolRegistry& tools) {
    RegisterNetstatTool(tools);
    RegisterStatisticsTool(tools);
    RegisterIpConfigTool(tools);
    RegisterArpTool(tools);
    RegisterDnsQueryTool(tools);
    RegisterRoutesTool(tools);
    RegisterPingTool(tools);
    RegisterTracerTool(tools);
    RegisterWhoisTool(tools);
    RegisterHttpCheckerTool(tools);
}
