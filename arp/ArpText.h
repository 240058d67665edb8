#pragma once
// Text forms of the ARP tool, shared by the page and the `arp` verb of
// `larkspur report`.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "arp/QuillArpTable.h"
#include "core/MacAddressText.h"
#include "core/QuillIpMap.h"

// The type column: invalid, dynamic, static or other.
std::string ArpTypeText(uint32_t type);

// The list's columns, in their logical order.
enum ArpColumn {
    kArpColAddress,
    kArpColHostName,
    kArpColMac,
    kArpColInterfaceAddress,  // the link's own address; empty when it has none
    kArpColType,
    kArpColInterface,         // the link's name
    kArpColState,             // the kernel's state ("REACHABLE"), with the router mark
    kArpColumnCount
};

// The cells of an entry, in ArpColumn order.
std::vector<std::string> ArpRowTexts(const CArpEntry& entry);

// The families the list shows. Numbers are stored in the settings.
enum class EArpFamilyFilter : int { kIpv4 = 0, kIpv6 = 1, kBoth = 2 };
// True when the filter shows the entry's family.
bool ArpFamilyShown(EArpFamilyFilter filter, const CArpEntry& entry);
// The filter of a stored number; an unknown one shows IPv4, as the list did
// before it knew IPv6.
EArpFamilyFilter ArpFamilyFilterOf(int stored);

// Gives the entry its link's name and own (primary) address from `addresses`.
void FillInterface(CArpEntry& entry, const CQuillIpMap& addresses);
