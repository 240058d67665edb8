#pragma once
// The `arp` verb of `larkspur report`: the kernel's IPv4 neighbour table with
// the columns of the ARP tool's list.

// Registers `larkspur report arp`.
void RegisterArpReportVerbs();
