#include "arp/ArpForm.h"

#include <algorithm>
#include <array>

#include "app/StringIds.h"
#include "arp/ArpText.h"
#include "core/IpAddress.h"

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
    std::array<uint8_t, 6> mac{};
    if (!ParseMacText(fields.mac, mac)) return ArpFormError::BadMac;
    std::copy(mac.begin(), mac.end(), built.hardware.begin());
    built.hardwareLength = 6;
    built.type = fields.isStatic ? platform::kNeighbourTypeStatic : platform::kNeighbourTypeDynamic;

    CQuillIpMap::Row own;
    uint32_t ownAddress = 0;
    if (ReadArpAddress(fields.interface, ownAddress) && addresses.FindByAddress(ownAddress, own)) {
        built.interfaceIndex = own.interfaceIndex;
        interfaceText = fields.interface;
    } else {
        if ((lookupError = bestInterface(built.address, built.interfaceIndex)) != 0) return ArpFormError::NoInterface;
        interfaceText.clear();
        if (addresses.FindByIndex(built.interfaceIndex, own)) interfaceText = CIpAddress::FromIpv4(own.address).ToText();
    }
    entry = built;
    return ArpFormError::None;
}

uint32_t ArpFormMessage(ArpFormError error) {
    switch (error) {
    case ArpFormError::BadAddress: return IDS_INVALID_IP_ADDRESS;
    case ArpFormError::BadMac: return IDS_INVALID_MAC_ADDRESS;
    case ArpFormError::NoInterface: return IDS_NO_INTERFACE_FOR_ADDRESS;
    case ArpFormError::None: break;
    }
    return 0;
}
