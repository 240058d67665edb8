#pragma once
// The ARP table: the kernel's neighbour tables (IPv4 and IPv6) as entries that live from
// the refresh that first sees them until the view lets them go after they
// disappeared. Driven from the user-interface thread; each Refresh compares
// one snapshot with the entries and reports every difference to one
// IArpListener, synchronously: OnEntryAdded for a row never seen,
// OnEntryChanged for an entry whose row differs (address, interface, hardware
// address or type) or that came back while it was marked removed,
// OnEntryStateChanged for one whose kernel state or router flag alone moved
// on (REACHABLE to STALE and back happens all the time: no rule, log line or
// notice is owed for it), OnEntryRemoved (under the entry lock) for an entry
// whose row is gone. Entries are freed only by RemoveEntry, which a listener
// must not call from inside these calls (the view lets entries go on its
// highlight tick).
//
// The kernel's internal entry for 0.0.0.0 (on the loopback link) is left
// out: it is no neighbour.
//
// The table also owns the ARP rules. MatchRules hands each enabled rule
// whose conditions hold to the listener's OnRuleMatched, which carries out
// the actions; every change of the rules or of the monitor switch gives every
// hidden entry back to the listener (OnEntryAdded) and ends in OnRulesChanged,
// so the view can run the rules over its rows again.
#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/CriticalSection.h"
#include "monitor/XmlDatabase.h"
#include "platform/neighbour/NeighbourTable.h"

enum class EArpStatus : uint32_t { kNormal = 0, kNew = 1, kRemoved = 2 };

struct CArpEntry {
    uint32_t id = 0;  // serial number, unique in the process
    uint32_t interfaceIndex = 0;
    uint32_t hardwareLength = 0;
    std::array<uint8_t, platform::kMaxHardwareLength> hardware{};
    CIpAddress address;
    uint32_t type = platform::kNeighbourTypeOther;
    uint16_t state = 0;   // the kernel's NUD_* bits
    bool router = false;  // an IPv6 neighbour that announced itself as a router
    uint32_t generation = 0;  // the refresh that last saw the entry
    int32_t holdTime = 0;     // highlight countdown in ms, kept by the view
    EArpStatus status = EArpStatus::kNew;
    std::string hostName;  // UTF-8, empty until known
    // The id of the entry of the row before this one in the last snapshot,
    // 0 for none. An id, not a pointer: that entry may be freed first.
    uint32_t previousId = 0;
    uint32_t interfaceAddress = 0xFFFFFFFFu;  // network order; all ones until known or when the link has none
    std::string interfaceName;                // the link's name ("eth0"); empty until known
    // Set by the rules and their actions.
    bool hidden = false;
    bool messageShown = false;
    bool commandRun = false;
    bool selected = false;
    bool textColourOn = false;
    uint32_t textColour = 0;  // red, green and blue bytes: 0x00BBGGRR
    bool backColourOn = false;
    uint32_t backColour = 0;
    bool bold = false;
    // The hardware address a Restore rule last saw and rewrote: the same
    // spoofed address is rewritten once, not again on every pass of the rules.
    uint32_t restoredFromLength = 0;
    std::array<uint8_t, platform::kMaxHardwareLength> restoredFrom{};

    // True when the row describes this entry as it is (address, interface,
    // hardware address and type all equal); state and router flag aside.
    bool SameAs(const platform::Neighbour& row) const;
    bool SameStateAs(const platform::Neighbour& row) const { return state == row.state && router == row.router; }
    void CopyFrom(const platform::Neighbour& row);
    // The kernel entry this one stands for (for delete and re-create).
    platform::Neighbour ToRow() const;
};

// An ARP rule: the rule file's form is the rule (conditions on the address
// and the host name, the guarded hardware address, actions and their styles).
using CArpRule = CArpRuleData;

class IArpListener {
public:
    virtual ~IArpListener() = default;
    virtual void OnEntryAdded(CArpEntry& entry) = 0;
    virtual void OnEntryChanged(CArpEntry& entry) = 0;
    // Only the kernel's state or the router flag changed (shown, not acted on).
    virtual void OnEntryStateChanged(CArpEntry&) {}
    virtual void OnEntryRemoved(CArpEntry& entry) = 0;
    virtual void OnRuleMatched(const CArpRule& rule, CArpEntry& entry) = 0;
    virtual void OnRulesChanged() = 0;
};

// True when every condition of the enabled rule that is on holds for an
// entry of the rule's family: the address (an IPv6 rule's prefix), and the
// host name containing the rule's text in any case.
bool ArpRuleMatches(const CArpRule& rule, const CArpEntry& entry);

class CQuillArpTable : public IArpRuleSet {
public:
    // The table of this process, reading the kernel's neighbour table.
    static CQuillArpTable& GetInstance();

    explicit CQuillArpTable(std::unique_ptr<platform::INeighbourTable> source);
    CQuillArpTable(const CQuillArpTable&) = delete;
    CQuillArpTable& operator=(const CQuillArpTable&) = delete;

    IArpListener* listener = nullptr;

    // One snapshot. Throws CQuillException with the errno when the kernel's
    // table cannot be read; the entries are then left as they were.
    void Refresh();
    // Takes the entry out of the table and frees it (under the entry lock).
    void RemoveEntry(uint32_t id);
    // The entry with that id, or null (valid until RemoveEntry of that id).
    CArpEntry* FindEntry(uint32_t id);
    // The entries in insertion order (under EntryLock when another thread reads).
    const std::list<CArpEntry>& Entries() const { return m_entries; }
    size_t GetCount() const { return m_entries.size(); }
    Quill::CCriticalSection& EntryLock() { return m_entryLock; }

    // The kernel operations of the add form and the delete command; 0 or the errno.
    int SetEntry(const platform::Neighbour& row) { return m_source->Set(row); }
    int DeleteEntry(const platform::Neighbour& row) { return m_source->Delete(row); }
    int BestInterface(uint32_t destination, uint32_t& interfaceIndex) {
        return m_source->BestInterface(destination, interfaceIndex);
    }

    // ---- rules ----
    // Each takes the rule lock for its change, then re-applies the rules.
    CArpRule* AddRule(std::unique_ptr<CArpRule> rule);
    void RemoveRule(const CArpRule* rule);
    void ClearRules();
    // Changes a rule in place (under the rule lock) and re-applies the rules.
    void ChangeRule(CArpRule* rule, const CArpRule& value);
    // The rules in their order (under RuleLock when another thread changes them).
    const std::vector<std::unique_ptr<CArpRule>>& Rules() const { return m_rules; }
    size_t GetRuleCount() const { return m_rules.size(); }
    Quill::CCriticalSection& RuleLock() { return m_ruleLock; }
    // The monitor switch: on when the table is made; off, no rule matches.
    void SetMonitorEnabled(bool on);
    bool GetMonitorEnabled() const { return m_monitorEnabled; }
    // Calls the listener's OnRuleMatched for every rule that matches the entry.
    void MatchRules(CArpEntry& entry);
    // Clears every selection, gives hidden entries back to the listener as
    // added, then OnRulesChanged.
    void ReapplyRules();

    // IArpRuleSet: the rule file's side.
    void AddArpRule(const CArpRuleData& rule) override;
    std::vector<CArpRuleData> GetArpRules() override;

private:
    CArpEntry* FindUnseen(const platform::Neighbour& row);
    CArpEntry& Append(const platform::Neighbour& row, uint32_t previousId);
    void MarkRemoved();

    std::unique_ptr<platform::INeighbourTable> m_source;
    uint32_t m_generation = 0;
    Quill::CCriticalSection m_entryLock;
    std::list<CArpEntry> m_entries;
    // Entries by address (several per address: one per interface).
    std::unordered_multimap<CIpAddress, std::list<CArpEntry>::iterator, CIpAddressHash> m_byAddress;
    // Entries by id: the view finds the entry of a row and of a held id without a walk.
    std::unordered_map<uint32_t, std::list<CArpEntry>::iterator> m_byId;
    std::vector<platform::Neighbour> m_rows;  // the snapshot, kept for its capacity

    Quill::CCriticalSection m_ruleLock;
    std::vector<std::unique_ptr<CArpRule>> m_rules;
    bool m_monitorEnabled = true;
};
