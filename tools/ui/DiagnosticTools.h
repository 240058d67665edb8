#pragma once
// Add the diagnostic tools to the window's registry: each with its page, its
// verb of `larkspur report`, its settings group and help page.
class CToolRegistry;

void RegisterDnsQueryTool(CToolRegistry& tools);
void RegisterPingTool(CToolRegistry& tools);
void RegisterTracerTool(CToolRegistry& tools);
void RegisterWhoisTool(CToolRegistry& tools);
void RegisterHttpCheckerTool(CToolRegistry& tools);
