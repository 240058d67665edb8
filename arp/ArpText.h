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

// The type column: invalid, dynamic, static or other.
std::string ArpTypeText(uint32_t type);

// The five cells of an entry: address, host name, hardware address,
// interface address, type.
std::vector<std::string> ArpRowTexts(const CArpEntry& entry);
