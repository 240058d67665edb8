#pragma once
// Add the network configuration tools to the window's registry: each with its
// page, its verbs of `larkspur report`, its settings group and help page.
class CToolRegistry;

void RegisterStatisticsTool(CToolRegistry& tools);
void RegisterIpConfigTool(CToolRegistry& tools);
void RegisterRoutesTool(CToolRegistry& tools);
