#pragma once
// The ARP cache's add form turned into a kernel entry, with the checks that
// keep a wrong entry from ever reaching the kernel.
#include <cstdint>
#include <functional>
#include <string>

#include "core/QuillIpMap.h"
#include "platform/neighbour/NeighbourTable.h"

struct CArpFields {
    std::string address;    // dotted IPv4
    std::string mac;        // any form ParseMacText reads
    std::string interface;  // an address of this machine, or anything else for "find it"
    bool isStatic = true;
};

enum class ArpFormError {
    None,
    BadAddress,   // empty, not dotted IPv4, or 0.0.0.0
    BadMac,       // not a six-byte hardware address
    NoInterface,  // the kernel has no route to the address
};

// The kernel's choice of interface for a destination (0 or an errno).
using ArpBestInterface = std::function<int(uint32_t destination, uint32_t& interfaceIndex)>;

// Builds `entry` from the fields, checked in form order. An interface field
// naming one of this machine's addresses gives that address's interface;
// otherwise the interface is the one the kernel would use for the address,
// and `interfaceText` receives that interface's first address (empty when
// it has none) for the form to show. `lookupError` receives the errno of a
// failed look-up.
ArpFormError BuildArpEntry(const CArpFields& fields, const CQuillIpMap& addresses,
                           const ArpBestInterface& bestInterface, platform::Ipv4Neighbour& entry,
                           std::string& interfaceText, int& lookupError);

// A dotted IPv4 address of a neighbour (not 0.0.0.0), network order.
bool ReadArpAddress(const std::string& text, uint32_t& address);

// The language text that tells the user what is wrong with the form.
uint32_t ArpFormMessage(ArpFormError error);
