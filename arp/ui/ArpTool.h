#pragma once
// Adds the ARP tool to the window's registry: its page, `larkspur report
// arp`, its settings group and help page.
class CToolRegistry;

void RegisterArpTool(CToolRegistry& tools);
