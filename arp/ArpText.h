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
    kArpColumnCount
};

// The cells of an entry, in ArpColumn order.
std::vector<std::string> ArpRowTexts(const CArpEntry& entry);

// Gives the entry its link's name and own (primary) address from `addresses`.
void FillInterface(CArpEntry& entry, const CQuillIpMap& addresses);
