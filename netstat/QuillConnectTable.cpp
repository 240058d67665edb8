/*
 * Keeps the TCP and UDP connection records read from a socket source. Each Refresh starts a new
 * generation, finds or adds a record for every row by a key of endpoints and namespace, and marks
 * records the pass did not find as closed. A new record is linked to the record of the row read
 * before it, and a listener hears additions, state changes, closings, removals and rule matches.
 * Rules live under a rule lock and are matched on request. Closed records stay until Tick counts
 * their hold down and PurgeClosed removes them. Namespace selection decides which namespaces the
 * source reads and drops the records of any no longer read.
 */
#include "netstat/QuillConnectTable.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <unordered_set>

#include "monitor/RuleText.h"
#include "platform/netns/NamespaceSocketTable.h"
#include "platform/services/ServiceNames.h"

namespace {

// Serial numbers of records, shared by every table of the process.
int32_t g_nextConnectionId = 0;

// IPv6 copies all 16 bytes and sets the family. IPv4 copies only the first 4 bytes and leaves the
// family as CIpAddress constructs it.
CIpAddress AddressOf(const uint8_t bytes[16], bool ipv6) {
    CIpAddress address;
    if (ipv6) {
        address.family = CIpAddress::kIpv6;
        std::copy(bytes, bytes + 16, address.address.begin());
    } else {
        std::copy(bytes, bytes + 4, address.address.begin());
    }
    return address;
}

// Writes as many bytes as the address array holds into bytes.
void CopyAddress(const CIpAddress& address, uint8_t bytes[16]) {
    std::copy(address.address.begin(), address.address.end(), bytes);
}

// Substring test that ignores case.
bool Contains(std::string_view text, std::string_view part) { return ContainsIgnoringCase(text, part); }

// The whole address of the same family; an IPv4-mapped IPv6 address is its IPv4 address.
bool SameAddress(const CIpAddress& a, const CIpAddress& b) { return a.Unmapped() == b.Unmapped(); }

// Every switched-on condition must hold, so a rule with none switched on matches any record it is
// given. Protocol 0 means any protocol, and country compares the record's country name exactly.
// Host name and process match as substrings ignoring case, so an empty record host name fails a
// non-empty hostName condition.
bool RuleMatches(const CConRule& rule, const CConnection& record) {
    if (!rule.enabled) return false;
    if (rule.protocolOn && rule.protocol != 0 && rule.protocol != record.protocol) return false;
    // Comparing unmapped forms lets a rule for an IPv4 address match a dual-stack socket that
    // reports it IPv4-mapped.
    if (rule.localAddressOn && !SameAddress(rule.localAddress, record.localAddress)) return false;
    if (rule.localPortOn && rule.localPort != record.localPort) return false;
    if (rule.stateOn && rule.state != record.state) return false;
    if (rule.countryOn && rule.country != record.countryName) return false;
    // A UDP record has no remote end, so a condition on it can never hold
    // (skipping the check instead would let "remote address X" match every
    // UDP socket).
    const bool remoteCondition = rule.remoteAddressOn || rule.remotePortOn || rule.hostNameOn;
    if (remoteCondition && !record.IsTcp()) return false;
    if (rule.remoteAddressOn && !SameAddress(rule.remoteAddress, record.remoteAddress)) return false;
    if (rule.remotePortOn && rule.remotePort != record.remotePort) return false;
    if (rule.hostNameOn && !Contains(record.hostName, rule.hostName)) return false;
    if (rule.processOn && !Contains(record.processName, rule.process)) return false;
    return true;
}

}  // namespace

// One table per process, built on the first call around the platform's socket table wrapped for
// reading other namespaces.
CQuillConnectTable& CQuillConnectTable::GetInstance() {
    static CQuillConnectTable table(std::make_unique<platform::NamespaceSocketTable>(platform::CreateSocketTable()));
    return table;
}

// The source's pid availability is asked once here. The clock gives steady milliseconds, which
// UpdateTraffic uses to time passes.
CQuillConnectTable::CQuillConnectTable(std::unique_ptr<platform::ISocketTable> source)
    : m_source(std::move(source)), m_pidAvailable(m_source->PidAvailable()), m_clockMs([] {
          return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now().time_since_epoch())
                                           .count());
      }) {}

void CQuillConnectTable::SetTrafficWanted(bool wanted) {
    if (wanted == m_trafficWanted) return;
    m_trafficWanted = wanted;
    // The first pass after a change cannot give a rate. With generation 7, enabling sets
    // m_trafficSince to 8, so pass 8 only stores counters (lastSeen 7 is below 8). Pass 9 compares
    // against pass 8.
    m_trafficSince = m_generation + 1;
    m_source->SetTrafficWanted(wanted);
}

// lastSeen is the generation the record was last found in before this pass; a new record passes 0.
void CQuillConnectTable::UpdateTraffic(CConnection& record, const platform::SocketTraffic& counters,
                                       uint32_t lastSeen) const {
    CConnectionTraffic& traffic = record.traffic;
    // A rate needs the counters of the pass just before; a counter that went
    // down belongs to another socket on the same endpoints.
    const uint64_t elapsed = m_passMs - m_previousPassMs;
    // Rates need known counters now and before, a record seen in the directly preceding pass since
    // traffic was turned on, and time elapsed between the passes.
    const bool comparable = counters.known && traffic.known && lastSeen + 1 == m_generation &&
                            lastSeen >= m_trafficSince && elapsed > 0;
    auto rate = [&](uint64_t now, uint64_t before) {
        // Bytes per second: 150,000 more bytes over 500 ms gives 150,000 × 1000 / 500 = 300,000. A
        // counter that went down, or a pass that cannot be compared, gives 0.
        return comparable && now >= before ? (now - before) * 1000 / elapsed : 0;
    };
    traffic.sendRate = rate(counters.bytesSent, traffic.bytesSent);
    traffic.receiveRate = rate(counters.bytesReceived, traffic.bytesReceived);
    // The counters are stored after both rates are computed, so each rate uses the previous pass's
    // values.
    traffic.bytesSent = counters.bytesSent;
    traffic.bytesReceived = counters.bytesReceived;
    traffic.rttMicroseconds = counters.rttMicroseconds;
    traffic.retransmissions = counters.retransmissions;
    traffic.known = counters.known;
}

// One pass: a new generation and pass times, then the TCP tables' rows, then the UDP ones.
void CQuillConnectTable::Refresh() {
    ++m_generation;
    m_passTime = static_cast<uint32_t>(std::time(nullptr));
    m_previousPassMs = m_passMs;
    m_passMs = m_clockMs();
    // previous carries across tables, so each new record links after the record of the row read
    // just before it, whichever table that row came from.
    CConnection* previous = nullptr;
    m_source->Read(m_readUdp, m_snapshot);
    auto addRows = [&](platform::SocketTableKind kind, uint32_t protocol) {
        const auto& table = m_snapshot.tables[kind];
        if (table.result != 0) return;  // a failed read is silent: its records close
        previous = AddRows(table.rows, protocol, previous);
    };
    // The seen count and counted list are per protocol, so MarkClosed can skip a list whose
    // records were all found, and RemoveRecords knows which count to lower.
    m_seenInPass = 0;
    m_countedList = &m_tcp;
    addRows(platform::kTcp4, kProtocolTcp);
    addRows(platform::kTcp6, kProtocolTcp);
    // Runs after both TCP tables, so a record found in either address family is not closed.
    MarkClosed(m_tcp, m_seenInPass);
    // With UDP off, UDP records are neither found nor closed; they stay as they were.
    if (m_readUdp) {
        m_seenInPass = 0;
        m_countedList = &m_udp;
        addRows(platform::kUdp4, kProtocolUdp);
        addRows(platform::kUdp6, kProtocolUdp);
        MarkClosed(m_udp, m_seenInPass);
    }
}

// UDP keys drop the remote end, so one socket is one record whatever peers it talks to. The
// namespace is part of the key, so equal endpoints in two namespaces stay separate records.
CConnectionKey CQuillConnectTable::KeyOf(const platform::SocketRow& row, uint32_t protocol) {
    CConnectionKey key{AddressOf(row.local, row.ipv6), row.localPort, AddressOf(row.remote, row.ipv6),
                       row.remotePort, row.netns};
    if (protocol == kProtocolUdp) {
        key.remoteAddress = CIpAddress();
        key.remotePort = 0;
    }
    return key;
}

CConnection* CQuillConnectTable::AddRows(const std::vector<platform::SocketRow>& rows, uint32_t protocol,
                                         CConnection* previous) {
    CConnectionList& list = protocol == kProtocolTcp ? m_tcp : m_udp;
    m_rowHashes.resize(rows.size());
    // All keys are hashed first so the loop can prefetch ahead of itself; m_rowHashes keeps its
    // capacity from pass to pass.
    for (size_t i = 0; i < rows.size(); ++i) m_rowHashes[i] = CConnectionList::Hash(KeyOf(rows[i], protocol));
    // Most rows find a record at a random place in memory: ask for the slots
    // and records of the rows a little ahead, so their loads run together
    // rather than one after the other.
    constexpr size_t kSlotsAhead = 16;
    constexpr size_t kRecordsAhead = 8;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i + kSlotsAhead < rows.size()) list.PrefetchSlot(m_rowHashes[i + kSlotsAhead]);
        if (i + kRecordsAhead < rows.size()) list.PrefetchRecord(m_rowHashes[i + kRecordsAhead]);
        previous = FindOrAdd(rows[i], m_rowHashes[i], protocol, previous);
    }
    return previous;
}

CConnection* CQuillConnectTable::FindOrAdd(const platform::SocketRow& row, uint64_t hash, uint32_t protocol,
                                           CConnection* previous) {
    CConnectionList& list = protocol == kProtocolTcp ? m_tcp : m_udp;
    const CConnectionKey key = KeyOf(row, protocol);
    if (CConnection* found = list.Find(key, hash, m_generation)) {
        // Traffic is updated before the generation changes, so UpdateTraffic sees the pass the
        // record was last found in.
        if (m_trafficWanted) UpdateTraffic(*found, row.traffic, found->generation);
        // A key repeated within one pass finds the record already at this generation, so the
        // record is counted once toward m_seenInPass.
        if (found->generation != m_generation) {
            found->generation = m_generation;
            ++m_seenInPass;
        }
        // The listener hears only real state changes, not every sighting.
        if (found->state != row.state) {
            found->state = row.state;
            if (m_listener) m_listener->OnConnectionChanged(*found);
        }
        return found;
    }
    // A new record gets the next serial id, this pass's first-seen time and the new status; for
    // UDP its remote end is already blank from KeyOf.
    CConnection candidate;
    candidate.id = g_nextConnectionId++;
    candidate.firstSeen = m_passTime;
    candidate.localAddress = key.localAddress;
    candidate.localPort = key.localPort;
    candidate.remoteAddress = key.remoteAddress;
    candidate.remotePort = key.remotePort;
    candidate.netns = key.netns;
    candidate.state = row.state;
    candidate.protocol = protocol;
    candidate.status = kStatusNew;
    candidate.pid = row.pid;
    candidate.generation = m_generation;
    if (m_trafficWanted) UpdateTraffic(candidate, row.traffic, 0);
    CConnection* added;
    {
        // Appending and linking happen under the list lock; the listener is called after the lock
        // is released.
        Quill::CAutoLock lock(m_listLock);
        added = &list.Append(candidate);
        Link(*added, previous);
    }
    ++m_seenInPass;
    if (m_listener) m_listener->OnConnectionAdded(*added);
    return added;
}

// seen counts distinct records found in this pass, so matching the list size means none are
// unseen.
void CQuillConnectTable::MarkClosed(CConnectionList& list, size_t seen) {
    if (seen == list.Size()) return;  // every record was seen: none to close
    // The index knows which records this pass did not find; the others are
    // not touched again.
    const std::vector<CConnection*> unseen = list.NotSeenIn(m_generation);
    std::unordered_set<const CConnection*> removed;
    // While this pointer is set, RemoveRecords adds to the set, so a record a close listener
    // removes is skipped rather than touched after Erase. Reset clears the pointer on every exit,
    // exceptions included.
    m_removedWhileMarking = &removed;
    struct Reset {
        std::unordered_set<const CConnection*>*& target;
        ~Reset() { target = nullptr; }
    } reset{m_removedWhileMarking};
    for (CConnection* record : unseen) {
        if (removed.count(record)) continue;  // the listener removed it
        // Records found in this pass or already closed are skipped, so a close is announced once.
        if (record->generation == m_generation || record->status == kStatusClosed) continue;
        // The last live state is kept before the state is cleared.
        record->lastState = record->state;
        record->state = kStateNone;
        record->status = kStatusClosed;
        list.NoteClosed(*record);
        if (m_listener) m_listener->OnConnectionClosed(*record);
    }
}

void CQuillConnectTable::SetShowUdp(bool show) {
    // Re-applies only on a real change.
    if (show == m_readUdp) return;
    m_readUdp = show;
    Reapply();
}

void CQuillConnectTable::SetMonitorEnabled(bool enabled) {
    if (enabled == m_monitorEnabled) return;
    m_monitorEnabled = enabled;
    Reapply();
}

// The rule's position is kept by pointer, so RemoveRule and GetNextRule find it without a walk.
// The table owns the rule; the returned pointer stays usable until the rule is removed.
CConRule* CQuillConnectTable::AddRule(std::unique_ptr<CConRule> rule) {
    CConRule* added = rule.get();
    {
        Quill::CAutoLock lock(m_ruleLock);
        m_rules.push_back(std::move(rule));
        m_rulePositions[added] = std::prev(m_rules.end());
    }
    // Re-applied after the rule lock is released.
    Reapply();
    return added;
}

// Returns copies, so the caller can read them without holding the rule lock.
std::vector<CConRule> CQuillConnectTable::GetConRules() {
    Quill::CAutoLock lock(m_ruleLock);
    std::vector<CConRule> rules;
    rules.reserve(m_rules.size());
    for (const auto& rule : m_rules) rules.push_back(*rule);
    return rules;
}

void CQuillConnectTable::RemoveRule(CConRule* rule) {
    {
        Quill::CAutoLock lock(m_ruleLock);
        const auto position = m_rulePositions.find(rule);
        // A pointer the table does not know returns without a re-apply.
        if (position == m_rulePositions.end()) return;
        m_rules.erase(position->second);
        m_rulePositions.erase(position);
    }
    Reapply();
}

CConRule* CQuillConnectTable::GetFirstRule() {
    Quill::CAutoLock lock(m_ruleLock);
    return m_rules.empty() ? nullptr : m_rules.front().get();
}

// Null for the last rule or for one not in the table; together with GetFirstRule it walks the
// rules in insertion order.
CConRule* CQuillConnectTable::GetNextRule(const CConRule* rule) {
    Quill::CAutoLock lock(m_ruleLock);
    const auto position = m_rulePositions.find(rule);
    if (position == m_rulePositions.end()) return nullptr;
    const auto next = std::next(position->second);
    return next == m_rules.end() ? nullptr : next->get();
}

void CQuillConnectTable::RemoveAllRules() {
    {
        Quill::CAutoLock lock(m_ruleLock);
        m_rules.clear();
        m_rulePositions.clear();
    }
    Reapply();
}

// Every matching rule is reported, in insertion order, not only the first. Nothing runs while
// monitoring is off or for a record that is not monitored.
void CQuillConnectTable::MatchRules(CConnection& record) {
    if (!m_monitorEnabled || !IsMonitored(record)) return;
    Quill::CAutoLock lock(m_ruleLock);
    for (auto& rule : m_rules)
        if (RuleMatches(*rule, record) && m_listener) m_listener->OnRuleMatched(*rule, record);
}

// Undoes rule effects on every record. Selection is cleared, and hidden records become normal
// again, relinked after the record before them; the listener hears an add for each it had not
// shown. The listener is then told the rules changed.
void CQuillConnectTable::Reapply() {
    CConnection* previous = nullptr;
    // previous runs across TCP then UDP, so the first UDP record follows the last TCP one.
    for (CConnectionList* list : {&m_tcp, &m_udp}) {
        for (CConnection& record : *list) {
            record.selected = false;
            if (record.flags & kFlagHidden) {
                Link(record, previous);
                record.flags &= ~kFlagHidden;
                record.status = kStatusNormal;
                if (!(record.flags & kFlagShown) && m_listener) m_listener->OnConnectionAdded(record);
            }
            previous = &record;
        }
    }
    if (m_listener) m_listener->OnRulesChanged();
}

void CQuillConnectTable::Tick(int32_t ms) {
    // Every record's hold counts down, whether the view holds it or not.
    auto tick = [ms](CConnection& record) { record.hold -= ms; };
    m_tcp.ForEachUnordered(tick);
    // UDP records count down only while UDP is read.
    if (m_readUdp) m_udp.ForEachUnordered(tick);
}

void CQuillConnectTable::PurgeClosed() {
    std::vector<CConnection*> expired;
    auto collect = [&](CConnectionList& list) {
        std::vector<CConnection*> reopened;  // shown again as normal by a re-apply
        for (CConnection* record : list.Closed()) {
            // A record in the closed index whose status is no longer closed was reopened by a
            // re-apply. It is dropped from the index after the walk, so the walk does not change
            // what it iterates.
            if (record->status != kStatusClosed)
                reopened.push_back(record);
            else if (record->hold <= 0)
                expired.push_back(record);
        }
        for (CConnection* record : reopened) list.ForgetClosed(*record);
    };
    collect(m_tcp);
    // Closed UDP records are purged only while UDP is read.
    if (m_readUdp) collect(m_udp);
    if (!expired.empty()) RemoveRecords(expired);
}

void CQuillConnectTable::Remove(CConnection* record) {
    if (record) RemoveRecords({record});
}

void CQuillConnectTable::RemoveRecords(const std::vector<CConnection*>& records) {
    // The listener hears each removal before any link changes or any record is erased.
    if (m_listener)
        for (CConnection* record : records) m_listener->OnConnectionRemoved(*record);
    Quill::CAutoLock lock(m_listLock);
    // A record whose predecessor goes follows that record's own predecessor,
    // so no record keeps a link to a destroyed one; chains through several
    // removed records lead to the first one that stays. One walk per purge
    // that removes anything: cheaper in memory than a reverse index kept
    // for every record.
    const std::unordered_set<const CConnection*> removed(records.begin(), records.end());
    // With A <- B <- C <- D, removing B and C makes D's predecessor C, then B, then A, which
    // stays.
    for (CConnectionList* list : {&m_tcp, &m_udp})
        for (CConnection& record : *list)
            while (record.predecessor && removed.count(record.predecessor))
                record.predecessor = record.predecessor->predecessor;
    for (CConnection* record : records) {
        CConnectionList& list = record->IsTcp() ? m_tcp : m_udp;
        // A listener may remove records during a pass; keep the count of
        // seen records true so mark-closed is not skipped wrongly.
        if (&list == m_countedList && record->generation == m_generation && m_seenInPass) --m_seenInPass;
        if (m_removedWhileMarking) m_removedWhileMarking->insert(record);
        // Erased only after the relinking, which reads the removed records' own predecessor
        // fields.
        list.Erase(*record);
    }
}

void CQuillConnectTable::ReplayShown() {
    // The listener is called while the list lock is held.
    Quill::CAutoLock lock(m_listLock);
    if (!m_listener) return;
    for (CConnectionList* list : {&m_tcp, &m_udp})
        for (CConnection& record : *list)
            if (record.flags & kFlagShown) m_listener->OnConnectionAdded(record);
}

// View-only reads exactly the view. Monitoring all namespaces reads every one. Otherwise a single
// other namespace is read together with the own one (withOwn), and Selects keeps both.
platform::NamespaceSelection CQuillConnectTable::ReadSelection(const platform::NamespaceSelection& view,
                                                              bool monitorAll) const {
    platform::NamespaceSelection read = view;
    if (m_viewOnly) return read;
    if (monitorAll) return {platform::NamespaceSelection::kAll, 0};
    read.withOwn = view.kind == platform::NamespaceSelection::kOne;
    return read;
}

int CQuillConnectTable::SelectRead(const platform::NamespaceSelection& read) {
    // The source is switched first; on error it returns before any record is touched.
    if (int error = m_source->SelectNamespaces(read)) return error;
    // Records of namespaces no longer read go at once, without a closed
    // time: their connections did not close. The others stay as they are.
    std::vector<CConnection*> leaving;
    for (CConnectionList* list : {&m_tcp, &m_udp})
        for (CConnection& record : *list)
            if (!Selects(read, record.netns)) leaving.push_back(&record);
    RemoveRecords(leaving);
    return 0;
}

int CQuillConnectTable::SelectNamespaces(const platform::NamespaceSelection& selection) {
    // On error the previous view stays. On success m_selection holds the view itself, with withOwn
    // cleared.
    if (int error = SelectRead(ReadSelection(selection, m_monitorAll))) return error;
    m_selection = selection;
    m_selection.withOwn = false;
    return 0;
}

int CQuillConnectTable::SetMonitorAllNamespaces(bool all) {
    // No change: returns 0 without reading or re-applying.
    if (all == m_monitorAll) return 0;
    if (int error = SelectRead(ReadSelection(m_selection, all))) return error;
    m_monitorAll = all;
    Reapply();
    return 0;
}

std::pair<uint32_t, uint32_t> CQuillConnectTable::CountInView() const {
    // When the records read are exactly the view, the list sizes are the answer. Otherwise (one
    // other namespace read with the own one), only records InView are counted.
    const bool readIsView = m_viewOnly || m_selection.kind == platform::NamespaceSelection::kAll ||
                            (m_selection.kind == platform::NamespaceSelection::kOwn && !m_monitorAll);
    if (readIsView) return {GetTcpCount(), GetUdpCount()};
    auto count = [this](const CConnectionList& list) {
        uint32_t shown = 0;
        for (const CConnection& record : list) shown += InView(record) ? 1 : 0;
        return shown;
    };
    return {count(m_tcp), count(m_udp)};
}

// netns 0 is the own namespace. For kOne with inode 5 and withOwn, netns 5 and 0 pass and netns 7
// does not.
bool CQuillConnectTable::Selects(const platform::NamespaceSelection& selection, uint32_t netns) {
    switch (selection.kind) {
    case platform::NamespaceSelection::kOwn: return netns == 0;
    case platform::NamespaceSelection::kOne: return netns == selection.inode || (selection.withOwn && netns == 0);
    case platform::NamespaceSelection::kAll: return true;
    }
    return false;
}

int CQuillConnectTable::CloseConnection(const CConnection& record) {
    // A UDP record is not closed; 0 is returned without calling the source.
    if (!record.IsTcp()) return 0;
    platform::SocketRow row{};
    row.ipv6 = record.localAddress.IsIpv6();
    CopyAddress(record.localAddress, row.local);
    CopyAddress(record.remoteAddress, row.remote);
    row.localPort = record.localPort;
    row.remotePort = record.remotePort;
    row.netns = record.netns;
    // The row is built from the record's endpoints and namespace; no pid is given.
    row.pid = -1;
    return m_source->CloseTcp(row);
}

const char* CQuillConnectTable::GetStateName(uint32_t state) { return TcpStateName(state); }

uint32_t CQuillConnectTable::GetStateByName(std::string_view name) { return TcpStateByName(name); }

// The port is kept in network byte order: ntohs gives the number shown when conversion is off or
// no service name is known.
std::string CQuillConnectTable::GetPortText(uint16_t port, bool isTcp) const {
    if (m_convertPort)
        if (std::string name = platform::ServiceNameOfPort(port, isTcp); !name.empty()) return name;
    return std::to_string(ntohs(port));
}
