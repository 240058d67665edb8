#include "arp/ArpForm.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>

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
    return address != 0;  // unreadable text and 0.0.0.0 alike: no neighbour
}

ArpFormError BuildArpEntry(const CArpFields& fields, const CQuillIpMap& addresses,
                           const ArpBestInterface& bestInterface, platform::Ipv4Neighbour& entry,
                           std::string& interfaceText, int& lookupError) {
    lookupError = 0;
    platform::Ipv4Neighbour built;
    if (!ReadArpAddress(fields.address, built.address)) return ArpFormError::BadAddress;
    if (const ArpFormError kind = KindOfAddress(built.address); kind != ArpFormError::None) return kind;
    std::array<uint8_t, 6> mac{};
    if (!ParseMacText(fields.mac, mac)) return ArpFormError::BadMac;
    std::copy(mac.begin(), mac.end(), built.hardware.begin());
    built.hardwareLength = 6;
    built.type = fields.isStatic ? platform::kNeighbourTypeStatic : platform::kNeighbourTypeDynamic;

    CQuillIpMap::Row own;
    uint32_t ownAddress = 0;
    if (fields.interface.empty()) {
        if ((lookupError = bestInterface(built.address, built.interfaceIndex)) != 0) return ArpFormError::NoInterface;
        interfaceText = addresses.LinkName(built.interfaceIndex);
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
    if (IsLinkBroadcast(built.address, built.interfaceIndex, addresses)) return ArpFormError::Broadcast;
    entry = built;
    return ArpFormError::None;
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
    case ArpFormError::None: break;
    }
    return 0;
}
