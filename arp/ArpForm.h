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
    std::string interface;  // a link's name or an address of a link; empty for "find it"
    bool isStatic = true;
};

enum class ArpFormError {
    None,
    BadAddress,        // empty, not dotted IPv4, or 0.0.0.0
    Broadcast,         // 255.255.255.255 or the directed broadcast of the entry's link
    Multicast,         // 224.0.0.0/4: the kernel maps these itself
    Loopback,          // 127.0.0.0/8 never leaves the machine
    BadMac,            // not a six-byte hardware address
    UnknownInterface,  // the interface field names no link and no address of one
    NoInterface,       // the kernel has no route to the address
};

// The kernel's choice of interface for a destination (0 or an errno).
using ArpBestInterface = std::function<int(uint32_t destination, uint32_t& interfaceIndex)>;

// Builds `entry` from the fields, checked in form order. An interface field
// holding a link's name or one of that link's addresses gives that link;
// an empty one the link the kernel would use for the address, and
// `interfaceText` then receives that link's name (or, without one, its
// address) for the form to show. An address that is a broadcast address of
// that link is refused: a static entry for it would send every broadcast
// to one host. `lookupError` receives the errno of a failed look-up.
ArpFormError BuildArpEntry(const CArpFields& fields, const CQuillIpMap& addresses,
                           const ArpBestInterface& bestInterface, platform::Ipv4Neighbour& entry,
                           std::string& interfaceText, int& lookupError);

// A dotted IPv4 address of a neighbour (not 0.0.0.0), network order.
bool ReadArpAddress(const std::string& text, uint32_t& address);

// The language text that tells the user what is wrong with the form.
uint32_t ArpFormMessage(ArpFormError error);
