#pragma once
// The connection table: the machine's TCP and UDP endpoints as records that
// live from the pass that first sees them until the view lets them go after
// they closed, the connection rules, and the text forms used by the
// connections monitor. Driven from the user-interface thread; it reports to
// one IConnectListener.
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/CriticalSection.h"
#include "monitor/ConRule.h"
#include "netstat/ConnectListener.h"
#include "netstat/Connection.h"
#include "netstat/ConnectionList.h"
#include "platform/SocketTable.h"

class CQuillConnectTable : public IConRuleSet {
public:
    // The table of this process, reading the kernel's tables.
    static CQuillConnectTable& GetInstance();

    explicit CQuillConnectTable(std::unique_ptr<platform::ISocketTable> source);
    CQuillConnectTable(const CQuillConnectTable&) = delete;
    CQuillConnectTable& operator=(const CQuillConnectTable&) = delete;

    void SetListener(IConnectListener* listener) { m_listener = listener; }
    bool PidAvailable() const { return m_pidAvailable; }

    // One pass: new rows are added (OnConnectionAdded), rows whose state
    // changed are updated (OnConnectionChanged), records whose row is gone
    // are marked closed (OnConnectionClosed).
    void Refresh();
    // 0, or the errno of that table's read in the last Refresh (a table that
    // failed counts as empty: its records close).
    int GetReadError(platform::SocketTableKind kind) const { return m_snapshot.tables[kind].result; }

    // Whether each pass reads the TCP records' traffic counters; rates are
    // known from the second pass that reads them. `clockMs` (tests) replaces
    // the steady clock that times the passes.
    void SetTrafficWanted(bool wanted);
    bool GetTrafficWanted() const { return m_trafficWanted; }
    void SetClock(std::function<uint64_t()> clockMs) { m_clockMs = std::move(clockMs); }

    void SetShowUdp(bool show);
    bool GetShowUdp() const { return m_readUdp; }
    void SetMonitorEnabled(bool enabled);
    bool GetMonitorEnabled() const { return m_monitorEnabled; }
    // Ports are shown as service names while this is on (the "Convert Port"
    // setting; on by default).
    void SetConvertPort(bool convert) { m_convertPort = convert; }

    // Rules. The table owns them; iteration is in insertion order.
    CConRule* AddRule(std::unique_ptr<CConRule> rule);
    void RemoveRule(CConRule* rule);
    CConRule* GetFirstRule();
    CConRule* GetNextRule(const CConRule* rule);  // null after the last one
    void RemoveAllRules();
    // The rule file's side (monitor/XmlDatabase.h).
    void AddConRule(std::unique_ptr<CConRule> rule) override { AddRule(std::move(rule)); }
    std::vector<CConRule> GetConRules() override;
    // Held by callers that change a rule in place or call MatchRules.
    Quill::CCriticalSection& RuleLock() { return m_ruleLock; }
    // Guards the two record lists.
    Quill::CCriticalSection& ListLock() { return m_listLock; }
    // Calls OnRuleMatched for every enabled rule that matches the record,
    // in rule order; nothing while the monitor is off or does not cover the
    // record's namespace (IsMonitored).
    void MatchRules(CConnection& record);
    // Shows again the records hidden by rules, then OnRulesChanged.
    void Reapply();

    // Lowers every record's hold time by `ms` (UDP records only while UDP is shown).
    void Tick(int32_t ms);
    // Removes the closed records whose hold time has run out (is 0 or below:
    // a record closed with no highlight time, or never held by the view, is
    // below 0 after its first tick and must still go). The listener hears of
    // every record before it is destroyed (OnConnectionRemoved), as it does
    // from Remove.
    void PurgeClosed();
    void Remove(CConnection* record);
    // OnConnectionAdded for every record the view shows.
    void ReplayShown();

    uint32_t GetTcpCount() const { return static_cast<uint32_t>(m_tcp.Size()); }
    uint32_t GetUdpCount() const { return static_cast<uint32_t>(m_udp.Size()); }
    uint32_t GetRuleCount() const { return static_cast<uint32_t>(m_rules.size()); }
    // TCP and UDP records of the namespaces the view shows.
    std::pair<uint32_t, uint32_t> CountInView() const;
    // The records, in insertion order (under ListLock).
    const CConnectionList& GetTcpList() const { return m_tcp; }
    const CConnectionList& GetUdpList() const { return m_udp; }

    // The monitor (rules, and the log and popups they drive) covers this
    // system's namespace, or with SetMonitorAllNamespaces every namespace,
    // whatever the view shows. The passes read the namespaces the monitor
    // covers and those the view shows, so a change of view never removes,
    // re-adds or judges again a record the monitor covers.
    //
    // Which namespaces the view shows (the program's own at first). Records
    // of namespaces neither the view nor the monitor covers any longer are
    // removed (OnConnectionRemoved); the next Refresh adds those of
    // namespaces the view brings in. 0, or the source's errno (nothing
    // changes then).
    int SelectNamespaces(const platform::NamespaceSelection& selection);
    const platform::NamespaceSelection& GetNamespaceSelection() const { return m_selection; }
    // Rules and the log cover every namespace (off at first); the records
    // are judged again as after a change of the rules. 0, or the source's
    // errno (nothing changes then).
    int SetMonitorAllNamespaces(bool all);
    bool GetMonitorAllNamespaces() const { return m_monitorAll; }
    // A table that only lists what the view shows (the command-line report)
    // reads nothing more for the monitor; rules still cover what IsMonitored says.
    void SetViewOnly(bool viewOnly) { m_viewOnly = viewOnly; }
    // Whether the monitor covers the record: rules run on it and the log hears of it.
    bool IsMonitored(const CConnection& record) const { return m_monitorAll || record.netns == 0; }
    // Whether the view shows the record's namespace.
    bool InView(const CConnection& record) const { return Selects(m_selection, record.netns); }
    // Whether a record of namespace `netns` belongs to the selection.
    static bool Selects(const platform::NamespaceSelection& selection, uint32_t netns);

    // Resets a TCP connection in its namespace; 0 or the system's error code. UDP: 0, nothing done.
    int CloseConnection(const CConnection& record);

    static const char* GetStateName(uint32_t state);
    static uint32_t GetStateByName(std::string_view name);
    std::string GetPortText(uint16_t port, bool isTcp) const;
    static std::string GetAddressText(const CIpAddress& address) { return address.ToText(); }

private:
    // `hash` is CConnectionList::Hash of the row's key (KeyOf).
    CConnection* FindOrAdd(const platform::SocketRow& row, uint64_t hash, uint32_t protocol, CConnection* previous);
    static CConnectionKey KeyOf(const platform::SocketRow& row, uint32_t protocol);
    // Find-or-add of every row of one table, in order.
    CConnection* AddRows(const std::vector<platform::SocketRow>& rows, uint32_t protocol, CConnection* previous);
    void MarkClosed(CConnectionList& list, size_t seen);
    // Destroys the records and moves predecessor links off them.
    void RemoveRecords(const std::vector<CConnection*>& records);
    // New counters of a record seen before in this pass (`lastSeen`: its
    // generation before this pass).
    void UpdateTraffic(CConnection& record, const platform::SocketTraffic& counters, uint32_t lastSeen) const;
    // What the passes read for a view and monitor.
    platform::NamespaceSelection ReadSelection(const platform::NamespaceSelection& view, bool monitorAll) const;
    // Has the source read `read`, and drops the records it leaves out.
    int SelectRead(const platform::NamespaceSelection& read);
    // Sets the record's predecessor.
    static void Link(CConnection& record, CConnection* predecessor) { record.predecessor = predecessor; }

    std::unique_ptr<platform::ISocketTable> m_source;
    platform::SocketSnapshot m_snapshot;
    platform::NamespaceSelection m_selection;  // the view's
    bool m_monitorAll = false;
    bool m_viewOnly = false;
    IConnectListener* m_listener = nullptr;
    Quill::CCriticalSection m_listLock;
    Quill::CCriticalSection m_ruleLock;
    CConnectionList m_tcp;
    CConnectionList m_udp;
    std::list<std::unique_ptr<CConRule>> m_rules;
    // Where each rule sits in m_rules, so walking the rules is linear.
    std::unordered_map<const CConRule*, std::list<std::unique_ptr<CConRule>>::iterator> m_rulePositions;
    uint32_t m_generation = 0;
    // Records of the list being read (m_countedList) that this pass has seen.
    size_t m_seenInPass = 0;
    const CConnectionList* m_countedList = nullptr;
    // While mark-closed calls the listener: the records it removed meanwhile.
    std::unordered_set<const CConnection*>* m_removedWhileMarking = nullptr;
    uint32_t m_passTime = 0;
    std::vector<uint64_t> m_rowHashes;  // of the table being read; kept to spare allocations
    bool m_readUdp = true;
    bool m_monitorEnabled = true;
    bool m_convertPort = true;
    bool m_pidAvailable = false;
    bool m_trafficWanted = false;
    uint32_t m_trafficSince = 0;     // the first pass that read the counters
    uint64_t m_passMs = 0;           // when this pass and the one before read the tables
    uint64_t m_previousPassMs = 0;
    std::function<uint64_t()> m_clockMs;
};
