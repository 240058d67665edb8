/*
 * Carries out a matching ARP rule's actions on a cache entry. Apply runs them in a fixed order
 * through the injected services. Restore and MakeStatic build a kernel row and send it through
 * Write, which logs only failures. Flags kept on the entry (restoredFrom, commandRun,
 * messageShown) stop an action from repeating when rules run over the same entry again. Helpers
 * also build the placeholder values, the notice text and rules made from an entry.
 */
#include "arp/ArpRuleActions.h"

#include <cstring>

#include "arp/ArpText.h"
#include "platform/IpAddress.h"
#include "monitor/RuleProgram.h"

namespace {

// Restore and rule creation handle only six-byte hardware addresses.
constexpr uint32_t kEthernetLength = 6;

bool SameHardware(const CArpEntry& entry, uint32_t length, const uint8_t* bytes) {
    // The lengths are compared first, so memcmp never reads beyond the entry's address.
    return entry.hardwareLength == length && std::memcmp(entry.hardware.data(), bytes, length) == 0;
}

std::string AddressText(const CIpAddress& address) { return address.ToText(); }

}  // namespace

void CArpRuleActions::Apply(const CArpRule& rule, CArpEntry& entry) {
    const uint32_t actions = rule.actions;
    // Select runs after hide, so a rule with both actions leaves the entry shown and selected.
    if (actions & kActionHide) entry.hidden = true;
    if (actions & kActionSelect) {
        entry.hidden = false;
        entry.selected = true;
        entry.textColourOn = rule.textColorOn;
        entry.textColour = rule.textColor;
        entry.backColourOn = rule.backColorOn;
        entry.backColour = rule.backColor;
        entry.bold = rule.bold;
        // The selection shows instead of the new-entry highlight.
        if (entry.status == EArpStatus::kNew) entry.status = EArpStatus::kNormal;
    }
    if (actions & kActionSound) m_services.sound.Play(m_waveFile);
    if (actions & kArpActionRestore) Restore(rule, entry);
    if (actions & kArpActionAdd) MakeStatic(entry);
    // Marked before launching, so the program is not started again until OnNameResolved clears the
    // mark.
    if ((actions & kActionRunProgram) && !entry.commandRun) {
        entry.commandRun = true;
        LaunchCommandText(m_services.launcher, rule.command, ArpPlaceholders(entry), false);
    }
    if ((actions & kActionMessage) && !entry.messageShown) {
        entry.messageShown = true;
        m_services.notifier.ShowArpNotice(entry, rule.message);
    }
}

void CArpRuleActions::Restore(const CArpRule& rule, CArpEntry& entry) {
    // Only the first six bytes of the rule's address are used, and shorter addresses disable the
    // restore.
    if (!rule.macOn || rule.mac.size() < kEthernetLength) return;
    // Once the entry shows the guarded address again, the memory is cleared so that a later
    // different address is restored anew.
    if (SameHardware(entry, kEthernetLength, rule.mac.data())) {
        entry.restoredFromLength = 0;
        return;
    }
    // Once per hardware address seen (see the header).
    if (entry.restoredFromLength == entry.hardwareLength &&
        std::memcmp(entry.restoredFrom.data(), entry.hardware.data(), entry.hardwareLength) == 0)
        return;
    // Recorded before the write, so a failed write is not retried for the same hardware address.
    entry.restoredFromLength = entry.hardwareLength;
    entry.restoredFrom = entry.hardware;
    // Keeps the entry's address, link and type and replaces only the hardware address with the
    // rule's six bytes.
    platform::Neighbour row = entry.ToRow();
    row.hardwareLength = kEthernetLength;
    row.hardware = {};
    std::memcpy(row.hardware.data(), rule.mac.data(), kEthernetLength);
    if (m_services.log)
        m_services.log("  restore " + AddressText(entry.address) + ": " +
                       MacText(entry.hardware.data(), entry.hardwareLength) + " -> " +
                       MacText(row.hardware.data(), kEthernetLength));
    Write(row, "restore");
}

void CArpRuleActions::MakeStatic(CArpEntry& entry) {
    // An entry without a hardware address (incomplete, failed) cannot be made static.
    if (entry.type == platform::kNeighbourTypeStatic || entry.hardwareLength != kEthernetLength) return;
    // The local type changes first; a failed write is only logged.
    entry.type = platform::kNeighbourTypeStatic;
    Write(entry.ToRow(), "make static");
}

void CArpRuleActions::Write(const platform::Neighbour& row, const char* what) {
    // Without a writer the write counts as succeeded, and nothing is logged.
    const int error = m_services.writeEntry ? m_services.writeEntry(row) : 0;
    if (error && m_services.log)
        m_services.log(std::string("  ") + what + " " + AddressText(row.address) + ": error " + std::to_string(error));
}

PlaceholderValues ArpPlaceholders(const CArpEntry& entry) {
    return {{"%IP_ADDR%", AddressText(entry.address)},
            {"%MAC_ADDR%", MacText(entry.hardware.data(), entry.hardwareLength)},
            {"%HOSTNAME%", entry.hostName}};
}

std::string ArpNoticeText(const CArpEntry& entry, const std::string& message) {
    const std::string address = AddressText(entry.address);
    std::string text = address + "\n";
    if (!entry.hostName.empty() && entry.hostName != address) text += entry.hostName + "\n";
    text += MacText(entry.hardware.data(), entry.hardwareLength) + "\n";
    if (!message.empty()) text += "\n" + message;
    return text;
}

CArpRule MakeRuleFromEntry(const CArpEntry& entry, const std::string& name, bool hide) {
    CArpRule rule;
    rule.name = name;
    rule.enabled = true;
    rule.ipOn = true;
    rule.ipv6 = entry.address.IsIpv6();
    if (rule.ipv6) {
        rule.ip6 = entry.address.address;
        // An IPv6 entry becomes an exact /128 condition.
        rule.prefixLength6 = 128;
    } else {
        rule.ip = entry.address.Ipv4();
    }
    // A missing or non-Ethernet hardware address leaves the MAC condition off.
    if (entry.hardwareLength == kEthernetLength) {
        rule.macOn = true;
        rule.mac.assign(entry.hardware.begin(), entry.hardware.begin() + kEthernetLength);
    }
    if (hide) {
        rule.actions = kActionHide;
    } else {
        // The host name condition is set only for Add to Rules; the Hide rule matches on address
        // and hardware only.
        rule.hostNameOn = !entry.hostName.empty();
        rule.hostName = entry.hostName;
    }
    return rule;
}
