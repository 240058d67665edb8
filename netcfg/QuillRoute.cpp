/*
 * Turns kernel routes into list rows and carries out the page's edits on the kernel's table and
 * the persistent-route file. Refresh reads one family and refreshes the address map that names
 * each hop's link and own address. It marks a row persistent when CanBePersistent allows it and
 * its PersistentValue's ValueName is among the names the file holds. Add, Change and Delete look
 * for the route in a fresh read of the whole table, change the kernel, then update the file; the
 * file's result goes to m_persistentError, and a failed Change's old route to m_oldRoute and
 * m_restoreError. Run waits on the change monitor on the watcher thread until the wait is
 * cancelled or fails.
 */
#include "netcfg/QuillRoute.h"

#include <algorithm>
#include <cerrno>
#include <set>

#include "app/DiagnosticLog.h"
#include "netcfg/RouteText.h"

namespace {

// A unicast route with a gateway on any hop is indirect; one with no gateway, or no hops at all,
// is direct; any kind the switch does not name is kRouteTypeOther.
uint32_t TypeOf(const platform::KernelRoute& route) {
    switch (route.type) {
    case RTN_UNICAST:
        for (const platform::RouteNextHop& hop : route.nextHops)
            if (hop.gateway.IsSet()) return kRouteTypeIndirect;
        return kRouteTypeDirect;
    case RTN_BLACKHOLE:
    case RTN_UNREACHABLE:
    case RTN_PROHIBIT:
    case RTN_THROW: return kRouteTypeInvalid;
    default: return kRouteTypeOther;
    }
}
}  // namespace

// Only IPv4 routes fill destination, mask and the first-hop fields; an IPv6 row keeps them at 0
// and carries its addresses in `kernel` and the hop texts.
CRouteRow CRouteRow::FromKernel(const platform::KernelRoute& route, const CQuillIpMap& addresses) {
    CRouteRow row;
    row.family = route.family;
    row.table = route.table;
    const bool ipv4 = route.family == AF_INET;
    row.destination = ipv4 ? route.destination : 0;
    row.mask = ipv4 ? PrefixToMask(route.prefixLength) : 0;
    for (const platform::RouteNextHop& next : route.nextHops) {
        CRouteHop hop;
        hop.interfaceIndex = next.interfaceIndex;
        hop.interfaceName = addresses.LinkName(next.interfaceIndex);
        CQuillIpMap::Row own;
        // The link's own IPv4 address is looked up only for IPv4; a link without one leaves
        // interfaceAddress at 0.
        if (ipv4 && addresses.FindByIndex(next.interfaceIndex, own)) hop.interfaceAddress = own.address;
        if (next.gateway.IsSet())
            hop.nextHop = next.gateway.Text();
        else if (ipv4 && route.type == RTN_UNICAST)
            // The list shows a direct route's next hop as the address it sends from.
            hop.nextHop = Ipv4Text(route.preferredSource ? route.preferredSource : hop.interfaceAddress);
        row.hops.push_back(hop);
    }
    if (ipv4 && !row.hops.empty()) {
        const platform::RouteNextHop& first = route.nextHops.front();
        row.interfaceIndex = first.interfaceIndex;
        row.interfaceAddress = row.hops.front().interfaceAddress;
        row.nextHop = first.gateway.IsSet() ? first.gateway.Ipv4Value()
                      : route.type == RTN_UNICAST
                          ? (route.preferredSource ? route.preferredSource : row.interfaceAddress)
                          : 0;
    }
    row.type = TypeOf(route);
    row.protocol = route.protocol;
    row.metric1 = route.metric;
    // The full kernel route is kept so PutBack and the IPv6 persistent value can rebuild it
    // exactly.
    row.kernel = route;
    return row;
}

// An IPv6 value is taken from `kernel`, an IPv4 value from the row's own destination, mask and
// nextHop, so for IPv4 a row built from the form persists the fields the form set.
CPersistentRoute CRouteRow::PersistentValue() const {
    CPersistentRoute value;
    value.family = family;
    value.metric = metric1;
    value.kind = kernel.type;
    if (family == AF_INET6) {
        value.destination6 = kernel.Destination();
        value.prefixLength = kernel.prefixLength;
        // Only a unicast route's first hop gives a gateway; a reject route's value has none.
        if (kernel.type == RTN_UNICAST && !kernel.nextHops.empty()) {
            value.nextHop6 = kernel.nextHops.front().gateway;
            // The link is named where the gateway alone cannot say it.
            if (!value.nextHop6.IsSet() || value.nextHop6.IsIpv6LinkLocal()) value.interfaceName = hops.empty() ? "" : hops.front().interfaceName;
        }
        return value;
    }
    value.destination = destination;
    value.mask = mask;
    value.nextHop = nextHop;
    return value;
}

bool CanBePersistent(const CRouteRow& row) {
    const platform::KernelRoute& route = row.kernel;
    if (route.family == AF_INET6) {
        // IPv6 routes qualify only from the main table, complete and without a next-hop object.
        if (route.table != platform::kTableMain || route.incomplete || route.nextHopObject) return false;
        // The kernel lists a reject route of IPv6 on the loopback link.
        if (route.type != RTN_UNICAST)
            return !PersistentKindWord(route.type).empty() &&
                   std::none_of(route.nextHops.begin(), route.nextHops.end(),
                                [](const platform::RouteNextHop& hop) { return hop.gateway.IsSet(); });
        // A unicast route needs exactly one hop, not forced onlink; its gateway, if it has one,
        // must itself be IPv6.
        if (route.nextHops.size() != 1 || (route.nextHops.front().flags & RTNH_F_ONLINK)) return false;
        const CPersistentRoute value = row.PersistentValue();
        // A link-local gateway, or none, needs the link's name to be found again.
        if (value.nextHop6.IsSet() && value.nextHop6.family != AF_INET6) return false;
        // A gateway fe80::1 on eth0 qualifies only because PersistentValue named eth0; a global
        // gateway qualifies on its own.
        return (value.nextHop6.IsSet() && !value.nextHop6.IsIpv6LinkLocal()) || !value.interfaceName.empty();
    }
    // IPv4 also demands TOS 0; a reject kind needs a word the file can write and no hops at all,
    // unlike IPv6 where the kernel's loopback hop is allowed as long as it has no gateway.
    if (route.family != AF_INET || route.table != platform::kTableMain || route.tos != 0 || route.incomplete || route.nextHopObject) return false;
    if (route.type != RTN_UNICAST) return !PersistentKindWord(route.type).empty() && route.nextHops.empty();
    if (route.nextHops.size() != 1) return false;
    const platform::RouteNextHop& hop = route.nextHops.front();
    // The file names a next hop by its IPv4 address: an IPv6 one, a gateway
    // forced onto a link or a direct route on a link without an address of
    // its own could not be found again.
    if (hop.flags & RTNH_F_ONLINK) return false;
    if (hop.gateway.IsSet()) return hop.gateway.IsIpv4();
    // A direct route qualifies only when FromKernel found a next hop for it, from the preferred
    // source or the link's own address; 0 means neither existed.
    return row.nextHop != 0;
}

// A null table, store, monitor or rules argument is replaced by the platform's or the default
// file's; the address and link-name tables go to the address map as given.
CQuillRoute::CQuillRoute(std::unique_ptr<platform::IRouteTable> table, std::unique_ptr<CPersistentRoutes> store,
                         std::unique_ptr<platform::IRouteChangeMonitor> monitor,
                         std::unique_ptr<platform::IIpv4AddressTable> addresses,
                         std::unique_ptr<platform::ILinkNameTable> linkNames,
                         std::unique_ptr<platform::IRoutingRuleTable> rules)
    : m_table(table ? std::move(table) : platform::CreateRouteTable()),
      m_store(store ? std::move(store) : std::make_unique<CPersistentRoutes>(CPersistentRoutes::DefaultPath())),
      m_monitor(monitor ? std::move(monitor) : platform::CreateRouteChangeMonitor()),
      m_rules(rules ? std::move(rules) : platform::CreateRoutingRuleTable()),
      m_addresses(std::move(addresses), std::move(linkNames)) {}

// The watcher thread was started with this object, so it is joined before the members Run uses are
// destroyed.
CQuillRoute::~CQuillRoute() { StopWatcher(); }

uint32_t CQuillRoute::Refresh() {
    std::vector<platform::KernelRoute> routes;
    routes.reserve(m_lastReadCount);
    // Either read failing returns before the lock, so the rows, table names and table list of the
    // previous refresh stay; a failed address refresh also discards the routes just read.
    if (int error = m_table->ReadFamily(m_view.family, routes)) return static_cast<uint32_t>(error);
    m_lastReadCount = routes.size();
    if (uint32_t error = m_addresses.Refresh()) return error;
    CRouteTableNames tableNames = CRouteTableNames::FromSystem();
    std::set<uint32_t> tablesWithRoutes;
    // Without a readable file no route is marked persistent.
    std::vector<std::string> names;
    if (m_store->ReadNames(names) != 0) names.clear();
    const std::set<std::string> persistent(names.begin(), names.end());
    std::vector<CRouteRow> rows;
    rows.reserve(routes.size());
    for (const platform::KernelRoute& route : routes) {
        // The table list takes every route of the view's family before the table filter, so it
        // names tables the current view hides; with AF_UNSPEC it takes every route read.
        if (m_view.family == AF_UNSPEC || route.family == m_view.family) tablesWithRoutes.insert(route.table);
        if (!m_view.Shows(route)) continue;
        CRouteRow row = CRouteRow::FromKernel(route, m_addresses);
        row.tableName = tableNames.Name(route.table);
        // An empty name set skips CanBePersistent and PersistentValue for every row.
        row.persistent = !persistent.empty() && CanBePersistent(row) &&
                         persistent.count(row.PersistentValue().ValueName()) != 0;
        rows.push_back(std::move(row));
    }
    // The kernel and file reads ran before the lock; only the swap of the three results holds it.
    Quill::CAutoLock lock(*this);
    m_rows = std::move(rows);
    m_tableNames = std::move(tableNames);
    // The std::set leaves the table numbers in ascending order without duplicates.
    m_tablesWithRoutes.assign(tablesWithRoutes.begin(), tablesWithRoutes.end());
    return 0;
}

std::vector<uint32_t> CQuillRoute::TablesWithRoutes() {
    Quill::CAutoLock lock(*this);
    return m_tablesWithRoutes;
}

uint32_t CQuillRoute::ReadRules(std::vector<platform::RoutingRule>& rules) {
    return static_cast<uint32_t>(m_rules->Read(rules));
}

std::vector<CRouteRow> CQuillRoute::GetRows() {
    Quill::CAutoLock lock(*this);
    return m_rows;
}

uint32_t CQuillRoute::StorePersistent(const CRouteRow& row) {
    if (!CanBePersistent(row)) return EOPNOTSUPP;
    return static_cast<uint32_t>(m_store->Store(row.PersistentValue()));
}

// Unlike StorePersistent this does not check CanBePersistent, so a value can be removed for any
// row.
uint32_t CQuillRoute::RemovePersistent(const CRouteRow& row) {
    return static_cast<uint32_t>(m_store->Remove(row.PersistentValue()));
}

// The route's value replaces every stored value of the same route; a file
// that cannot be written leaves the route as it is (it was set). 0 or the errno.
static int KeepPersistentValue(CPersistentRoutes& store, const CRouteRow& row) {
    // A non-persistent row leaves the file untouched and counts as success; Remove runs first so a
    // value of the same name is replaced, and a Remove error stops the Store.
    if (!row.persistent) return 0;
    if (!CanBePersistent(row)) return EOPNOTSUPP;
    if (int error = store.Remove(row.PersistentValue())) return error;
    return store.Store(row.PersistentValue());
}

int CQuillRoute::ReadNow(const platform::KernelRoute& route, std::vector<platform::KernelRoute>& now, bool& found) {
    found = false;
    // The whole table is read, not only the view's family, and `now` is kept so Change can count
    // the routes that share a key.
    if (int error = m_table->Read(now)) return error;
    for (const platform::KernelRoute& candidate : now)
        if (platform::SameRoute(candidate, route)) found = true;
    return 0;
}

uint32_t PutRouteBack(platform::IRouteTable& table, const platform::KernelRoute& route) {
    // An incomplete route could not be rebuilt exactly, so it is refused before the table is read.
    if (route.incomplete) return EOPNOTSUPP;
    std::vector<platform::KernelRoute> now;
    if (int error = table.Read(now)) return static_cast<uint32_t>(error);
    bool keyTaken = false;
    for (const platform::KernelRoute& candidate : now) {
        // An identical route already there ends the search with EEXIST even when a later route
        // shares the key.
        if (platform::SameRoute(candidate, route)) return EEXIST;
        keyTaken = keyTaken || platform::SameRouteKey(candidate, route);
    }
    // Beside a route of the same key only an append can put it back.
    return static_cast<uint32_t>(keyTaken ? table.Append(route) : table.Add(route));
}

uint32_t CQuillRoute::PutBack(const platform::KernelRoute& route) { return PutRouteBack(*m_table, route); }

void CQuillRoute::EnsureOldRoute(const platform::KernelRoute& old) {
    std::vector<platform::KernelRoute> now;
    bool found = false;
    // A failed re-read counts like an absent route and goes on to PutBack, which reads the table
    // itself; when the route is still there m_oldRoute keeps the kUntouched that Change set.
    if (ReadNow(old, now, found) == 0 && found) return;
    const uint32_t error = PutBack(old);
    // EEXIST means the route reappeared between the two reads, so it also counts as put back.
    m_oldRoute = error == 0 || error == EEXIST ? OldRouteState::kPutBack : OldRouteState::kLost;
    m_restoreError = m_oldRoute == OldRouteState::kLost ? static_cast<int>(error) : 0;
    if (m_oldRoute == OldRouteState::kLost)
        Log("CQuillRoute::Change", "  route to %s/%d not put back: error %u", old.Destination().Text().c_str(),
            int(old.prefixLength), error);
}

uint32_t CQuillRoute::Add(CRouteRow row) {
    row.kernel.protocol = RTPROT_BOOT;
    m_persistentError = 0;
    // A requested persistence the file cannot hold is refused before the kernel is touched; a
    // kernel error returns before the file is touched, and a file error after a successful add
    // goes only to m_persistentError while Add returns 0.
    if (row.persistent && !CanBePersistent(row)) return EOPNOTSUPP;
    if (int error = m_table->Add(row.kernel)) return static_cast<uint32_t>(error);
    m_persistentError = KeepPersistentValue(*m_store, row);
    return 0;
}

uint32_t CQuillRoute::Change(const CRouteRow& old, const CRouteRow& changed) {
    // The three result fields are reset first, so after any early return they describe this call,
    // not an earlier one.
    m_persistentError = 0;
    m_oldRoute = OldRouteState::kUntouched;
    m_restoreError = 0;
    const platform::KernelRoute& before = old.kernel;
    const platform::KernelRoute& after = changed.kernel;
    if (before.incomplete) return EOPNOTSUPP;
    if (changed.persistent && !CanBePersistent(changed)) return EOPNOTSUPP;
    std::vector<platform::KernelRoute> now;
    bool found = false;
    if (int error = ReadNow(before, now, found)) return static_cast<uint32_t>(error);
    if (!found) return ESRCH;

    // When the kernel route and its protocol, scope, preferred source and metrics are all
    // unchanged, the kernel is left alone and only the persistent value is updated below, as when
    // only the persistent flag was toggled.
    if (!platform::SameRoute(before, after) || before.protocol != after.protocol || before.scope != after.scope ||
        before.preferredSource != after.preferredSource || before.metrics != after.metrics) {
        // The kernel replaces the first route of the new route's key: the
        // old route itself only when no other route shares its key.
        size_t sharingKey = 0;
        // `before` was found in `now`, so sharingKey is at least 1; when a second route shares the
        // key sharingKey is 2, Replace could hit that other route, and the add-then-delete path is
        // taken.
        for (const platform::KernelRoute& route : now) sharingKey += platform::SameRouteKey(route, before) ? 1 : 0;
        const bool sameKey = platform::SameRouteKey(before, after);
        if (sameKey && sharingKey == 1) {
            if (int error = m_table->Replace(after)) {
                EnsureOldRoute(before);
                return static_cast<uint32_t>(error);
            }
        } else {
            // New first, so the destination is never without its route.
            if (int error = sameKey ? m_table->Append(after) : m_table->Add(after)) {
                EnsureOldRoute(before);
                return static_cast<uint32_t>(error);
            }
            // ESRCH means the old route is already gone, which is the wanted outcome, so it is not
            // treated as a failure.
            if (int error = m_table->Delete(before); error && error != ESRCH) {
                // The old route stays: take the new one out again.
                m_table->Delete(after);
                EnsureOldRoute(before);
                return static_cast<uint32_t>(error);
            }
        }
    }
    // The old value is removed only when the new row does not carry the same value name; if that
    // removal fails, the new value is not written.
    if (old.persistent && (!changed.persistent || old.PersistentValue().ValueName() != changed.PersistentValue().ValueName()))
        m_persistentError = m_store->Remove(old.PersistentValue());
    if (m_persistentError == 0) m_persistentError = KeepPersistentValue(*m_store, changed);
    return 0;
}

uint32_t CQuillRoute::Delete(const CRouteRow& row) {
    m_persistentError = 0;
    std::vector<platform::KernelRoute> now;
    bool found = false;
    if (int error = ReadNow(row.kernel, now, found)) return static_cast<uint32_t>(error);
    // A delete names the route fully, but the kernel takes a metric of 0 for
    // "any": a route that is gone must not let it find another one.
    if (!found) return ESRCH;
    // A kernel error leaves the file alone; a file error after the delete goes to
    // m_persistentError while Delete returns 0.
    if (int error = m_table->Delete(row.kernel)) return static_cast<uint32_t>(error);
    if (row.persistent) m_persistentError = m_store->Remove(row.PersistentValue());
    return 0;
}

uint32_t CQuillRoute::BestInterface(uint32_t destination, uint32_t& interfaceIndex) {
    return static_cast<uint32_t>(m_table->BestInterface(destination, interfaceIndex));
}

void CQuillRoute::StartWatcher() {
    // A second StartWatcher while the watcher runs does nothing.
    if (m_thread.IsRunning()) return;
    m_thread.Start(this);  // joins a watcher that has ended
}

void CQuillRoute::StopWatcher() {
    // The monitor's cancel wakes the watcher at once, so the join is short.
    m_thread.StopAndJoin();
}

// Run treats an ECANCELED wait as a normal end and reports no error for it.
void CQuillRoute::Stop() { m_monitor->Cancel(); }

void CQuillRoute::Run() {
    try {
        // An open or wait error ends the loop through an exception, is reported once to
        // OnRouteError and ends the thread; StartWatcher can then start a new watcher.
        if (int error = m_monitor->Open()) throw CQuillException(static_cast<uint32_t>(error));
        for (;;) {
            const int result = m_monitor->WaitForChange();
            if (result == ECANCELED) break;
            if (result != 0) throw CQuillException(static_cast<uint32_t>(result));
            // The callbacks run on the watcher thread; with no listener set, changes and errors
            // are dropped.
            if (m_listener) m_listener->OnRouteTableChanged();
        }
    } catch (const CQuillException& error) {
        if (m_listener) m_listener->OnRouteError(error);
    } catch (const std::exception& error) {
        // Any other standard exception is passed on with its message text.
        if (m_listener) m_listener->OnRouteError(CQuillException(std::string(error.what())));
    }
}
