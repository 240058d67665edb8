/*
 * Turns an ARP entry into the texts of its list columns and decides which entries the family
 * filter lets through. ArpRowTexts builds the cells in ArpColumn order with two local helpers.
 * FillInterface must run on an entry first, or its interface cells stay empty. It takes the link's
 * IPv4 address and name from the address map. ArpFamilyFilterOf maps the number kept in the
 * settings back to a filter.
 */
#include "arp/ArpText.h"

#include "app/Language.h"
#include "app/StringIds.h"
#include "platform/IpAddress.h"

namespace {

std::string Ipv4Text(uint32_t address) { return CIpAddress::FromIpv4(address).ToText(); }

std::string StateText(const CArpEntry& entry) {
    std::string text = platform::NeighbourStateText(entry.state);
    // The router mark follows the state with a comma only when the state text is not empty. A
    // router entry whose state has no text therefore shows the router word alone.
    if (entry.router) text += (text.empty() ? "" : ", ") + GetString(IDS_ARP_ROUTER);
    return text;
}

}  // namespace

std::string ArpTypeText(uint32_t type) {
    switch (type) {
    case platform::kNeighbourTypeInvalid: return GetString(IDS_TYPE_INVALID);
    case platform::kNeighbourTypeDynamic: return GetString(IDS_ARP_TYPE_DYNAMIC);
    case platform::kNeighbourTypeStatic: return GetString(IDS_ARP_TYPE_STATIC);
    default: return GetString(IDS_TYPE_OTHER);
    }
}

std::vector<std::string> ArpRowTexts(const CArpEntry& entry) {
    // The interface address cell stays empty when the field holds all ones. FillInterface stores
    // that value for a link without an IPv4 address.
    return {entry.address.ToText(),
            entry.hostName,
            MacText(entry.hardware.data(), entry.hardwareLength),
            entry.interfaceAddress == 0xFFFFFFFFu ? std::string() : Ipv4Text(entry.interfaceAddress),
            ArpTypeText(entry.type),
            entry.interfaceName,
            StateText(entry)};
}

bool ArpFamilyShown(EArpFamilyFilter filter, const CArpEntry& entry) {
    switch (filter) {
    case EArpFamilyFilter::kIpv6: return entry.address.IsIpv6();
    case EArpFamilyFilter::kBoth: return true;
    // The default covers kIpv4 and any out-of-range value cast into the enum. Both show only
    // entries that are not IPv6.
    default: return !entry.address.IsIpv6();
    }
}

// Any other number, such as 7 or -1, falls back to kIpv4.
EArpFamilyFilter ArpFamilyFilterOf(int stored) {
    if (stored == int(EArpFamilyFilter::kIpv6)) return EArpFamilyFilter::kIpv6;
    if (stored == int(EArpFamilyFilter::kBoth)) return EArpFamilyFilter::kBoth;
    return EArpFamilyFilter::kIpv4;
}

void FillInterface(CArpEntry& entry, const CQuillIpMap& addresses) {
    // The map holds the links' IPv4 addresses: an IPv6 neighbour shows none
    // rather than an address of the other family.
    CQuillIpMap::Row own;
    // The && stops before the lookup for an IPv6 entry, so found is false and the address becomes
    // all ones. The link name below is filled for both families.
    const bool found = !entry.address.IsIpv6() && addresses.FindByIndex(entry.interfaceIndex, own);
    entry.interfaceAddress = found ? own.address : 0xFFFFFFFFu;
    entry.interfaceName = addresses.LinkName(entry.interfaceIndex);
}
