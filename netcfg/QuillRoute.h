#pragma once
// The routing tables of the routing tool, IPv4 and IPv6.
//
// The page drives it on the user-interface thread: Refresh reads the kernel's
// tables, keeps the routes of the view (a family or both, one table or all)
// and marks the routes that have a persistent value; Add, Change and
// Delete change one route and keep the persistent values in step. Every
// operation acts on exactly the route it is given, as the kernel reported it
// (table, kind, destination, prefix, TOS, metric, every next hop): Change
// replaces that route in one step where the kernel allows it, else adds the
// new route before it deletes the old one, so the destination is never
// without a route; a route a failed change took out is put back exactly as
// it was read. Every operation returns 0 or an errno.
//
// The watcher (Run on its own thread, started by StartWatcher) waits for the
// kernel's route notifications and calls the listener's first slot on each
// change, or its second slot with the error that ended the wait.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/CriticalSection.h"
#include "core/Executable.h"
#include "core/Listeners.h"
#include "core/QuillIpMap.h"
#include "core/QuillThread.h"
#include "netcfg/PersistentRoutes.h"
#include "netcfg/RouteTableNames.h"
#include "platform/route/RouteTable.h"
#include "platform/route/RuleTable.h"

// Route types shown in the list.
inline constexpr uint32_t kRouteTypeOther = 1;
inline constexpr uint32_t kRouteTypeInvalid = 2;   // blackhole, unreachable, prohibit, throw
inline constexpr uint32_t kRouteTypeDirect = 3;    // the destination is on the link
inline constexpr uint32_t kRouteTypeIndirect = 4;  // through a gateway

// One next hop as the list shows it.
struct CRouteHop {
    std::string nextHop;            // the gateway (IPv4 or IPv6); of a direct route the link's own address
    uint32_t interfaceIndex = 0;
    std::string interfaceName;      // "eth0"; empty when the kernel named no link
    uint32_t interfaceAddress = 0;  // the link's own (primary) address; 0 when it has none
};

struct CRouteRow {
    uint8_t family = AF_INET;
    uint32_t table = platform::kTableMain;
    std::string tableName;     // "main", "local", a name of rt_tables or the number
    // An IPv4 route's destination and mask; an IPv6 route's destination and
    // prefix length are those of `kernel`.
    uint32_t destination = 0;  // network order
    uint32_t mask = 0;         // network order
    // The IPv4 next hop of the first hop, as the persistent value and the
    // form name it; for a direct route the link's own address. 0 for IPv6.
    uint32_t nextHop = 0;
    uint32_t interfaceIndex = 0;    // of the first hop
    uint32_t type = kRouteTypeOther;
    uint32_t protocol = 0;     // the kernel's route protocol (2 kernel, 3 boot, 4 static ...)
    uint32_t metric1 = 0;
    bool persistent = false;
    uint32_t interfaceAddress = 0;  // of the first hop; 0 when its link has none
    std::vector<CRouteHop> hops;    // every next hop (none for a blackhole and its kin)
    int rowIndex = -1;
    // The route in the kernel's terms: as read, so that a deleted route can be
    // put back whole, or as built from the form.
    platform::KernelRoute kernel;

    CPersistentRoute PersistentValue() const;
    // The route of a row read from the kernel; `addresses` gives each hop's
    // link name and own IPv4 address, which is also the next hop of a direct
    // IPv4 route without a preferred source (an IPv6 one has none to show).
    static CRouteRow FromKernel(const platform::KernelRoute& route, const CQuillIpMap& addresses);
};

// Which routes the list shows: a family (AF_UNSPEC for both) and a table
// (kAllRouteTables for every one).
inline constexpr uint32_t kAllRouteTables = platform::kTableAny;
struct CRouteView {
    uint8_t family = AF_INET;
    uint32_t table = platform::kTableMain;

    bool Shows(const platform::KernelRoute& route) const {
        return (family == AF_UNSPEC || route.family == family) && (table == kAllRouteTables || route.table == table);
    }
};

// True when the persistent-route file can bring the route back as it is: a
// plain unicast route of one IPv4 next hop (not forced onlink), or a
// blackhole, unreachable, prohibit or throw route.
bool CanBePersistent(const CRouteRow& row);

// Puts a route back exactly as it was read: beside a route of the same key
// with an append, else as a new route. 0, EEXIST when it is there already,
// or the errno.
uint32_t PutRouteBack(platform::IRouteTable& table, const platform::KernelRoute& route);

// What a change that failed did to the route it was to replace.
enum class OldRouteState {
    kUntouched,  // never taken out
    kPutBack,    // taken out and put back as it was read
    kLost,       // taken out and could not be put back (RestoreError says why)
};

class CQuillRoute : public Quill::CCriticalSection, public IExecutable {
public:
    // Null arguments mean the kernel's tables and notifications and the data
    // folder's persistent-route file.
    explicit CQuillRoute(std::unique_ptr<platform::IRouteTable> table = nullptr,
                         std::unique_ptr<CPersistentRoutes> store = nullptr,
                         std::unique_ptr<platform::IRouteChangeMonitor> monitor = nullptr,
                         std::unique_ptr<platform::IIpv4AddressTable> addresses = nullptr,
                         std::unique_ptr<platform::ILinkNameTable> linkNames = nullptr,
                         std::unique_ptr<platform::IRoutingRuleTable> rules = nullptr);
    ~CQuillRoute() override;

    // The routes Refresh keeps; the old view (IPv4, main table) until set.
    void SetView(const CRouteView& view) { m_view = view; }
    const CRouteView& View() const { return m_view; }
    // Reads the tables (and the addresses that name direct routes' next hops).
    uint32_t Refresh();
    // The tables that held routes of the view's family at the last refresh.
    std::vector<uint32_t> TablesWithRoutes();
    // The table names read at the last refresh.
    const CRouteTableNames& TableNames() const { return m_tableNames; }
    // The policy rules of both families; 0 or the errno.
    uint32_t ReadRules(std::vector<platform::RoutingRule>& rules);
    // The address map of the last refresh.
    const CQuillIpMap& Addresses() const { return m_addresses; }
    // Copies of the rows of the last refresh, in the kernel's order.
    std::vector<CRouteRow> GetRows();

    // Adds the form's (or the persistent file's) route, of the protocol a
    // user's route has; EEXIST when a route of the same destination, prefix
    // and metric is there.
    uint32_t Add(CRouteRow row);
    // Replaces `old` (a row of the last refresh) by `changed`. ESRCH when
    // `old` is no longer in the table as it was read, EOPNOTSUPP for a route
    // that could not be put back exactly (RouteTable.h: incomplete).
    uint32_t Change(const CRouteRow& old, const CRouteRow& changed);
    // Deletes exactly that route; ESRCH when it is no longer there as read.
    uint32_t Delete(const CRouteRow& row);
    // After a failed Change: what became of the old route.
    OldRouteState ChangedOldRoute() const { return m_oldRoute; }
    int RestoreError() const { return m_restoreError; }
    // The errno of the persistent-route file in the last Add, Change or
    // Delete (the route itself was changed); 0 when the file was kept in step.
    int PersistentError() const { return m_persistentError; }
    // Persistence alone, the route itself unchanged; 0 or the errno
    // (EOPNOTSUPP for a route the file cannot bring back).
    uint32_t StorePersistent(const CRouteRow& row);
    uint32_t RemovePersistent(const CRouteRow& row);

    // Puts a route back exactly as it was read (after a link restart took
    // it, or a change failed); 0, EEXIST when it is there, or the errno.
    uint32_t PutBack(const platform::KernelRoute& route);

    // The interface the kernel would use to reach `destination`.
    uint32_t BestInterface(uint32_t destination, uint32_t& interfaceIndex);

    // The watcher.
    void SetListener(IRouteListener* listener) { m_listener = listener; }
    void StartWatcher();
    void StopWatcher();
    void Run() override;
    void Stop() override;

private:
    // The kernel's table now; `found` tells whether `route` is in it as read.
    int ReadNow(const platform::KernelRoute& route, std::vector<platform::KernelRoute>& now, bool& found);
    // After a failure: the old route back if it is gone.
    void EnsureOldRoute(const platform::KernelRoute& old);

    std::unique_ptr<platform::IRouteTable> m_table;
    std::unique_ptr<CPersistentRoutes> m_store;
    std::unique_ptr<platform::IRouteChangeMonitor> m_monitor;
    std::unique_ptr<platform::IRoutingRuleTable> m_rules;
    CQuillIpMap m_addresses;
    CRouteView m_view;
    CRouteTableNames m_tableNames;
    std::vector<uint32_t> m_tablesWithRoutes;
    size_t m_lastReadCount = 0;  // routes of the last read: room made before the next
    std::vector<CRouteRow> m_rows;
    CQuillThread m_thread;
    IRouteListener* m_listener = nullptr;
    int m_persistentError = 0;
    OldRouteState m_oldRoute = OldRouteState::kUntouched;
    int m_restoreError = 0;
};
