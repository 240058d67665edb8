#pragma once
// Adds the NetStat tool to the window's registry: its page, `larkspur report
// netstat`, its settings group and help page.
class CToolRegistry;

void RegisterNetstatTool(CToolRegistry& tools);
