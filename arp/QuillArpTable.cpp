/*
 * Keeps ARP entries alive across kernel snapshots and holds the ARP rules. Refresh reads rows into
 * m_rows and matches each to an entry not yet seen this round through FindUnseen. It appends rows
 * it cannot match and reports each difference to the listener, then MarkRemoved flags entries left
 * unstamped by this generation. Entries sit in a std::list, so the iterators kept in m_byAddress
 * and m_byId stay valid until RemoveEntry erases them. Rule changes take the rule lock for the
 * change, then call ReapplyRules, which ends in OnRulesChanged.
 */
#include "arp/QuillArpTable.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "core/QuillException.h"
#include "monitor/RuleText.h"

namespace {

// Ids start at 1 so that 0 can mean "no row before" in previousId and "no entry" in the view.
// Being file-scope, the counter is shared by every table in the process.
std::atomic<uint32_t> g_nextEntryId{1};

}  // namespace

bool CArpEntry::SameAs(const platform::Neighbour& row) const {
    // Lengths are compared before memcmp, which then reads only hardwareLength bytes. Bytes of the
    // array past that length never count.
    return address == row.address && interfaceIndex == row.interfaceIndex && type == row.type &&
           hardwareLength == row.hardwareLength &&
           std::memcmp(hardware.data(), row.hardware.data(), hardwareLength) == 0;
}

void CArpEntry::CopyFrom(const platform::Neighbour& row) {
    address = row.address;
    interfaceIndex = row.interfaceIndex;
    hardwareLength = row.hardwareLength;
    hardware = row.hardware;
    type = row.type;
    state = row.state;
    router = row.router;
}

platform::Neighbour CArpEntry::ToRow() const {
    platform::Neighbour row;
    row.address = address;
    row.interfaceIndex = interfaceIndex;
    row.hardwareLength = hardwareLength;
    row.hardware = hardware;
    row.type = type;
    row.state = state;
    row.router = router;
    return row;
}

CQuillArpTable& CQuillArpTable::GetInstance() {
    static CQuillArpTable instance(platform::CreateNeighbourTable());
    return instance;
}

CQuillArpTable::CQuillArpTable(std::unique_ptr<platform::INeighbourTable> source) : m_source(std::move(source)) {}

void CQuillArpTable::Refresh() {
    // Bumping the generation first makes every entry stamped by an earlier refresh count as unseen
    // in this one.
    ++m_generation;
    if (int error = m_source->Read(m_rows)) throw CQuillException(static_cast<uint32_t>(error));

    uint32_t previousId = 0;
    for (const platform::Neighbour& row : m_rows) {
        // The kernel's own entry of the loopback link for 0.0.0.0 is no
        // neighbour (its own tools do not list it either).
        if (row.address.IsZero()) continue;
        CArpEntry* entry = FindUnseen(row);
        if (!entry) {
            CArpEntry& added = Append(row, previousId);
            if (listener) listener->OnEntryAdded(added);
            previousId = added.id;
            continue;
        }
        // The stamp keeps a second row with the same address from claiming this entry, and it
        // keeps MarkRemoved from flagging it.
        entry->generation = m_generation;
        entry->previousId = previousId;
        // An entry that comes back while marked removed is new again and is reported as changed
        // even if its row is equal. A differing row then gives a second OnEntryChanged below.
        if (entry->status == EArpStatus::kRemoved) {
            entry->status = EArpStatus::kNew;
            if (listener) listener->OnEntryChanged(*entry);
        }
        // A change of identity fields goes to OnEntryChanged. A change of state or router flag
        // alone goes to OnEntryStateChanged.
        if (!entry->SameAs(row)) {
            entry->CopyFrom(row);
            if (listener) listener->OnEntryChanged(*entry);
        } else if (!entry->SameStateAs(row)) {
            entry->CopyFrom(row);
            if (listener) listener->OnEntryStateChanged(*entry);
        }
        previousId = entry->id;
    }
    MarkRemoved();
}

// The same entry is the one with the row's address not yet seen in this
// snapshot. With the address on several interfaces, the entry of the row's
// own interface is taken first, so that rows coming in another order never
// swap their entries (which would report two changes that did not happen).
CArpEntry* CQuillArpTable::FindUnseen(const platform::Neighbour& row) {
    CArpEntry* fallback = nullptr;
    auto [begin, end] = m_byAddress.equal_range(row.address);
    for (auto it = begin; it != end; ++it) {
        CArpEntry& entry = *it->second;
        if (entry.generation == m_generation) continue;
        if (entry.interfaceIndex == row.interfaceIndex) return &entry;
        // Among unseen entries on other interfaces, the lowest id wins. Example: entries 3 on link
        // 2 and 5 on link 4, and a row on link 7. Entry 3 is taken, and its interface change is
        // reported by Refresh.
        if (!fallback || entry.id < fallback->id) fallback = &entry;
    }
    return fallback;
}

CArpEntry& CQuillArpTable::Append(const platform::Neighbour& row, uint32_t previousId) {
    CArpEntry entry;
    entry.CopyFrom(row);
    // fetch_add returns the value before the increment, so the first entry gets id 1.
    entry.id = g_nextEntryId.fetch_add(1);
    entry.generation = m_generation;
    entry.status = EArpStatus::kNew;
    entry.previousId = previousId;
    // The entry is built outside the lock; only the container updates are guarded. push_back on
    // the list leaves other iterators valid.
    Quill::CAutoLock lock(m_entryLock);
    m_entries.push_back(std::move(entry));
    auto added = std::prev(m_entries.end());
    m_byAddress.emplace(row.address, added);
    m_byId.emplace(added->id, added);
    return *added;
}

void CQuillArpTable::MarkRemoved() {
    Quill::CAutoLock lock(m_entryLock);
    for (CArpEntry& entry : m_entries) {
        // Skipping entries already removed makes OnEntryRemoved fire once per disappearance, not
        // on every later refresh.
        if (entry.generation == m_generation || entry.status == EArpStatus::kRemoved) continue;
        entry.status = EArpStatus::kRemoved;
        if (listener) listener->OnEntryRemoved(entry);
    }
}

CArpEntry* CQuillArpTable::FindEntry(uint32_t id) {
    auto found = m_byId.find(id);
    // The pointer refers into the list element and lives as long as it does.
    return found == m_byId.end() ? nullptr : &*found->second;
}

void CQuillArpTable::RemoveEntry(uint32_t id) {
    Quill::CAutoLock lock(m_entryLock);
    auto found = m_byId.find(id);
    if (found == m_byId.end()) return;
    // Both indexes hold iterators to the element, so they are cleaned before m_entries.erase. Only
    // the multimap item pointing at this element is erased; other interfaces' entries for the
    // address stay.
    const auto it = found->second;
    m_byId.erase(found);
    auto [begin, end] = m_byAddress.equal_range(it->address);
    for (auto index = begin; index != end; ++index) {
        if (index->second == it) {
            m_byAddress.erase(index);
            break;
        }
    }
    m_entries.erase(it);
}

// ---- rules ----------------------------------------------------------------------------

bool ArpRuleMatches(const CArpRule& rule, const CArpEntry& entry) {
    // A disabled rule or one of the other family fails at once. Then an IPv6 rule's address test
    // is a prefix match and an IPv4 rule's is exact equality.
    if (!rule.enabled) return false;
    if (rule.ipv6 != entry.address.IsIpv6()) return false;
    if (rule.ipOn && !(rule.ipv6 ? InIpv6Prefix(entry.address.address, rule.ip6, rule.prefixLength6)
                                 : rule.ip == entry.address.Ipv4()))
        return false;
    if (rule.hostNameOn && !ContainsIgnoringCase(entry.hostName, rule.hostName)) return false;
    return true;
}

CArpRule* CQuillArpTable::AddRule(std::unique_ptr<CArpRule> rule) {
    // The raw pointer is taken before the move. Moving the unique_ptr hands over ownership without
    // moving the rule object, so the pointer stays valid.
    CArpRule* added = rule.get();
    {
        Quill::CAutoLock lock(m_ruleLock);
        m_rules.push_back(std::move(rule));
    }
    ReapplyRules();
    return added;
}

void CQuillArpTable::RemoveRule(const CArpRule* rule) {
    {
        Quill::CAutoLock lock(m_ruleLock);
        std::erase_if(m_rules, [rule](const std::unique_ptr<CArpRule>& held) { return held.get() == rule; });
    }
    ReapplyRules();
}

void CQuillArpTable::ClearRules() {
    {
        Quill::CAutoLock lock(m_ruleLock);
        m_rules.clear();
    }
    ReapplyRules();
}

void CQuillArpTable::ChangeRule(CArpRule* rule, const CArpRule& value) {
    {
        Quill::CAutoLock lock(m_ruleLock);
        *rule = value;
    }
    ReapplyRules();
}

void CQuillArpTable::SetMonitorEnabled(bool on) {
    // An unchanged switch returns early, so no re-apply and no OnRulesChanged follow.
    if (on == m_monitorEnabled) return;
    m_monitorEnabled = on;
    ReapplyRules();
}

void CQuillArpTable::MatchRules(CArpEntry& entry) {
    // With the monitor off or no listener, no rule is matched at all.
    if (!m_monitorEnabled || !listener) return;
    Quill::CAutoLock lock(m_ruleLock);
    for (const auto& rule : m_rules)
        if (ArpRuleMatches(*rule, entry)) listener->OnRuleMatched(*rule, entry);
}

void CQuillArpTable::ReapplyRules() {
    uint32_t previousId = 0;
    for (CArpEntry& entry : m_entries) {
        // Every selection is cleared. A hidden entry becomes normal and is re-announced, anchored
        // to the entry before it in insertion order rather than snapshot order.
        entry.selected = false;
        if (entry.hidden) {
            entry.hidden = false;
            entry.status = EArpStatus::kNormal;
            entry.previousId = previousId;
            if (listener) listener->OnEntryAdded(entry);
        }
        previousId = entry.id;
    }
    if (listener) listener->OnRulesChanged();
}

void CQuillArpTable::AddArpRule(const CArpRuleData& rule) {
    Quill::CAutoLock lock(m_ruleLock);
    // Unlike AddRule, this does not call ReapplyRules.
    m_rules.push_back(std::make_unique<CArpRule>(rule));
}

std::vector<CArpRuleData> CQuillArpTable::GetArpRules() {
    Quill::CAutoLock lock(m_ruleLock);
    std::vector<CArpRuleData> rules;
    // Copies each rule out under the lock, so the caller's vector does not share the held rules.
    for (const auto& rule : m_rules) rules.push_back(*rule);
    return rules;
}
