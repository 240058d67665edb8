#pragma once
// What a matching ARP rule does to an entry (the ARP cache page calls Apply
// from its OnRuleMatched), with the services the actions reach out to
// replaceable in tests. Kernel writes, the program start and the sound are
// not awaited and report nothing to the user; a failed kernel write is logged.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "arp/QuillArpTable.h"
#include "core/CommandLine.h"
#include "platform/launch/ProgramLauncher.h"
#include "platform/neighbour/NeighbourTable.h"
#include "platform/sound/SoundPlayer.h"

class IArpNotifier {
public:
    virtual ~IArpNotifier() = default;
    // Shows (or updates) the popup notice of the entry with the rule's message.
    virtual void ShowArpNotice(const CArpEntry& entry, const std::string& message) = 0;
};

struct CArpRuleServices {
    // Creates or replaces a kernel entry; 0 or the errno.
    std::function<int(const platform::Neighbour&)> writeEntry;
    platform::IProgramLauncher& launcher;
    platform::ISoundPlayer& sound;
    IArpNotifier& notifier;
    // One line for the diagnostic log (rewrites and failed writes).
    std::function<void(const std::string&)> log;
};

class CArpRuleActions {
public:
    explicit CArpRuleActions(CArpRuleServices services) : m_services(std::move(services)) {}

    // The file played by the sound action (the "Wave File" setting).
    void SetWaveFile(std::string file) { m_waveFile = std::move(file); }

    // Every action of the rule, in this order: hide; select (which shows a
    // hidden entry again); sound; restore the guarded hardware address; make
    // the entry static; run the program (once until the entry's program mark
    // is cleared); show the popup notice (once until its message mark is
    // cleared).
    //
    // Restore rewrites the kernel entry with the rule's address when the
    // entry shows another one, once for each hardware address seen: running
    // the rules again over the same spoofed entry (a name resolved, a rule
    // edited) writes nothing more, and a kernel that keeps refusing is not
    // asked in a loop.
    void Apply(const CArpRule& rule, CArpEntry& entry);

    // Marks that let the notice and the program act again: a changed entry
    // re-arms the notice, a resolved host name both.
    static void OnEntryChanged(CArpEntry& entry) { entry.messageShown = false; }
    static void OnNameResolved(CArpEntry& entry) { entry.messageShown = entry.commandRun = false; }

private:
    void Restore(const CArpRule& rule, CArpEntry& entry);
    void MakeStatic(CArpEntry& entry);
    void Write(const platform::Neighbour& row, const char* what);

    CArpRuleServices m_services;
    std::string m_waveFile;
};

// %IP_ADDR%, %MAC_ADDR% and %HOSTNAME% of an entry.
PlaceholderValues ArpPlaceholders(const CArpEntry& entry);

// The text of an entry's popup notice: the address, the host name when it
// is known and differs from the address, the hardware address, each on a
// line of its own, then an empty line and the message when there is one.
std::string ArpNoticeText(const CArpEntry& entry, const std::string& message);

// Rules made from a cache entry, of the entry's family: Hide (the Hide
// action, the entry's address as condition and its hardware address as the
// guarded one) and Add to Rules (no action, the same address and hardware
// address, and the host name as a condition when the entry has one). Enabled.
CArpRule MakeRuleFromEntry(const CArpEntry& entry, const std::string& name, bool hide);
