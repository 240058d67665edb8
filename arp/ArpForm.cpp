/*
 * Turns the ARP add form's text fields into a kernel neighbour entry and reads and shows the rule
 * dialog's address condition. BuildArpEntry checks the address, the hardware address and the
 * interface in that order, and returns the first failure as an ArpFormError. It writes the entry
 * only when every check passes. The interface comes from the field or from the bestInterface
 * callback, and CQuillIpMap supplies the link names, link addresses and broadcast addresses.
 * ArpFormMessage maps each error to the language text the form shows.
 */
#include "arp/ArpForm.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <optional>

#include "app/StringIds.h"
#include "arp/ArpText.h"
#include "platform/IpAddress.h"

namespace {

// What kind of address no neighbour can have; None for a unicast address.
ArpFormError KindOfAddress(uint32_t address) {
    const uint32_t host = ntohl(address);
    if (host == 0xFFFFFFFFu) return ArpFormError::Broadcast;
    if ((host >> 28) == 0xE) return ArpFormError::Multicast;
    if ((host >> 24) == 127) return ArpFormError::Loopback;
    return ArpFormError::None;
}

// True when the address is a broadcast address of one of the link's networks.
bool IsLinkBroadcast(uint32_t address, uint32_t interfaceIndex, const CQuillIpMap& addresses) {
    // Only rows of the entry's link count. Both the broadcast address the map reports and the one
    // derived from address and mask are checked.
    for (const auto& [own, row] : addresses.Rows()) {
        if (row.interfaceIndex != interfaceIndex) continue;
        if (row.broadcast && row.broadcast == address) return true;
        // Networks of /31 and /32 have no broadcast address.
        if (ntohl(row.mask) < 0xFFFFFFFEu && address == ((row.address & row.mask) | ~row.mask)) return true;
    }
    return false;
}

}  // namespace

bool ReadArpAddress(const std::string& text, uint32_t& address) {
    const CIpAddress parsed = CIpAddress::FromText(text);
    if (parsed.IsIpv6()) return false;
    address = parsed.Ipv4();
    // Any IPv4 result, including a failed parse, goes through `address`; only a nonzero value is
    // accepted.
    return address != 0;  // unreadable text and 0.0.0.0 alike: no neighbour
}

ArpFormError BuildArpEntry(const CArpFields& fields, const CQuillIpMap& addresses,
                           const ArpBestInterface& bestInterface, platform::Neighbour& entry,
                           std::string& interfaceText, int& lookupError) {
    // Cleared first, so it stays 0 on every path except a failed kernel look-up.
    lookupError = 0;
    // Filled locally and copied to `entry` only at the end, so `entry` is left untouched on any
    // error.
    platform::Neighbour built;
    const std::optional<CIpAddress> parsed = CIpAddress::Parse(fields.address);
    const bool ipv6 = parsed && parsed->IsIpv6();
    uint32_t address = 0;
    if (ipv6) {
        // Here IPv6 refuses only what IsUnicastIpv6Neighbour rejects; the IPv4 prefix and
        // broadcast checks never run for it.
        if (!platform::IsUnicastIpv6Neighbour(*parsed)) return ArpFormError::BadAddress;
        built.address = *parsed;
    } else {
        // Text that does not parse at all also takes this branch and fails here as BadAddress.
        if (!ReadArpAddress(fields.address, address)) return ArpFormError::BadAddress;
        if (const ArpFormError kind = KindOfAddress(address); kind != ArpFormError::None) return kind;
        built.address = CIpAddress::FromIpv4(address);
    }
    std::array<uint8_t, 6> mac{};
    if (!ParseMacText(fields.mac, mac)) return ArpFormError::BadMac;
    std::copy(mac.begin(), mac.end(), built.hardware.begin());
    built.hardwareLength = 6;
    built.type = fields.isStatic ? platform::kNeighbourTypeStatic : platform::kNeighbourTypeDynamic;

    CQuillIpMap::Row own;
    uint32_t ownAddress = 0;
    // The IPv6 case is checked only after the MAC, so a bad MAC is reported first.
    if (fields.interface.empty() && ipv6) {
        return ArpFormError::Ipv6NeedsInterface;
    } else if (fields.interface.empty()) {
        // The callback takes only an IPv4 destination; IPv6 never reaches it because of the branch
        // above.
        if ((lookupError = bestInterface(address, built.interfaceIndex)) != 0) return ArpFormError::NoInterface;
        interfaceText = addresses.LinkName(built.interfaceIndex);
        // Falls back to the link's own address only when the link has no name and the map knows
        // that index.
        if (interfaceText.empty() && addresses.FindByIndex(built.interfaceIndex, own))
            interfaceText = CIpAddress::FromIpv4(own.address).ToText();
    } else if (const uint32_t named = addresses.LinkIndex(fields.interface)) {
        built.interfaceIndex = named;
        interfaceText = fields.interface;
    } else if (ReadArpAddress(fields.interface, ownAddress) && addresses.FindByAddress(ownAddress, own)) {
        built.interfaceIndex = own.interfaceIndex;
        interfaceText = fields.interface;
    } else {
        return ArpFormError::UnknownInterface;
    }
    // Runs last because it needs the chosen link. `interfaceText` may already be set when this
    // check refuses the entry.
    if (!ipv6 && IsLinkBroadcast(address, built.interfaceIndex, addresses)) return ArpFormError::Broadcast;
    entry = built;
    return ArpFormError::None;
}

std::string ArpRuleAddressText(const CArpRuleData& rule) {
    if (!rule.ipv6) return CIpAddress::FromIpv4(rule.ip).ToText();
    std::string text = CIpAddress::FromIpv6(rule.ip6.data()).ToText();
    // A full /128 host address is shown without a suffix, so it reads back the same through
    // ReadArpRuleAddress.
    if (rule.prefixLength6 < 128) text += "/" + std::to_string(rule.prefixLength6);
    return text;
}

void ReadArpRuleAddress(const std::string& text, CArpRuleData& rule) {
    // Any colon makes the text IPv6, so the family is fixed even when the parse fails.
    if (text.find(':') != std::string::npos) {
        rule.ipv6 = true;
        if (ParseIpv6Prefix(text, rule.ip6, rule.prefixLength6)) return;
        // ff00:: is multicast: no cache entry has it.
        rule.ip6 = {0xff};
        rule.prefixLength6 = 128;
        return;
    }
    rule.ipv6 = false;
    if (!ReadArpAddress(text, rule.ip)) rule.ip = 0xFFFFFFFFu;
}

uint32_t ArpFormMessage(ArpFormError error) {
    switch (error) {
    case ArpFormError::BadAddress: return IDS_INVALID_IP_ADDRESS;
    case ArpFormError::Broadcast: return IDS_ARP_BROADCAST_ADDRESS;
    case ArpFormError::Multicast: return IDS_ARP_MULTICAST_ADDRESS;
    case ArpFormError::Loopback: return IDS_ARP_LOOPBACK_ADDRESS;
    case ArpFormError::BadMac: return IDS_INVALID_MAC_ADDRESS;
    case ArpFormError::UnknownInterface: return IDS_ARP_NO_SUCH_INTERFACE;
    case ArpFormError::NoInterface: return IDS_NO_INTERFACE_FOR_ADDRESS;
    case ArpFormError::Ipv6NeedsInterface: return IDS_ARP_IPV6_NEEDS_INTERFACE;
    case ArpFormError::None: break;
    }
    // None and any value not listed give 0, meaning no message.
    return 0;
}
