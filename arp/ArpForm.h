#pragma once
// The ARP cache's add form turned into a kernel entry, with the checks that
// keep a wrong entry from ever reaching the kernel.
#include <cstdint>
#include <functional>
#include <string>

#include "core/QuillIpMap.h"
#include "monitor/XmlDatabase.h"
#include "platform/neighbour/NeighbourTable.h"

struct CArpFields {
    std::string address;    // dotted IPv4 or an IPv6 address
    std::string mac;        // any form ParseMacText reads
    std::string interface;  // a link's name or an address of a link; empty for "find it"
    bool isStatic = true;
};

enum class ArpFormError {
    None,
    BadAddress,        // empty, no address, 0.0.0.0, or IPv6 ::, ::1 or multicast
    Broadcast,         // 255.255.255.255 or the directed broadcast of the entry's link
    Multicast,         // 224.0.0.0/4: the kernel maps these itself
    Loopback,          // 127.0.0.0/8 never leaves the machine
    BadMac,            // not a six-byte hardware address
    UnknownInterface,  // the interface field names no link and no address of one
    NoInterface,       // the kernel has no route to the address
    Ipv6NeedsInterface,  // an IPv6 entry with an empty interface field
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
// An IPv6 entry needs the interface field: the same address (a link-local
// one above all) may be a neighbour on every link.
ArpFormError BuildArpEntry(const CArpFields& fields, const CQuillIpMap& addresses,
                           const ArpBestInterface& bestInterface, platform::Neighbour& entry,
                           std::string& interfaceText, int& lookupError);

// A dotted IPv4 address of a neighbour (not 0.0.0.0), network order.
bool ReadArpAddress(const std::string& text, uint32_t& address);

// A rule's address condition as the rule dialog shows it: dotted IPv4, or
// an IPv6 address with "/length" below 128.
std::string ArpRuleAddressText(const CArpRuleData& rule);
// Reads the rule dialog's address into the rule, with its family: an IPv6
// address or prefix, else dotted IPv4. Text that is neither leaves a
// condition no entry meets (255.255.255.255).
void ReadArpRuleAddress(const std::string& text, CArpRuleData& rule);

// The language text that tells the user what is wrong with the form.
uint32_t ArpFormMessage(ArpFormError error);
