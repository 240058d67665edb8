#include "netcfg/QuillRoute.h"

#include <cerrno>
#include <set>

#include "app/DiagnosticLog.h"
#include "netcfg/RouteText.h"

namespace {
constexpr uint32_t kWatcherWaitMs = 2000;

uint32_t TypeOf(const platform::Ipv4Route& route) {
    switch (route.type) {
    case RTN_UNICAST: return route.gateway ? kRouteTypeIndirect : kRouteTypeDirect;
    case RTN_BLACKHOLE:
    case RTN_UNREACHABLE:
    case RTN_PROHIBIT:
    case RTN_THROW: return kRouteTypeInvalid;
    default: return kRouteTypeOther;
    }
}
}  // namespace

CRouteRow CRouteRow::FromKernel(const platform::Ipv4Route& route, const CQuillIpMap& addresses) {
    CRouteRow row;
    row.destination = route.destination;
    row.mask = PrefixToMask(route.prefixLength);
    row.nextHop = route.gateway;
    CQuillIpMap::Row own;
    const bool haveAddress = addresses.FindByIndex(route.interfaceIndex, own);
    if (haveAddress) row.interfaceAddress = own.address;
    if (route.gateway == 0 && route.type == RTN_UNICAST) {
        if (route.preferredSource)
            row.nextHop = route.preferredSource;
        else if (haveAddress)
            row.nextHop = own.address;
    }
    row.interfaceIndex = route.interfaceIndex;
    row.type = TypeOf(route);
    row.protocol = route.protocol;
    row.metric1 = route.metric;
    row.kernel = route;
    return row;
}

CQuillRoute::CQuillRoute(std::unique_ptr<platform::IRouteTable> table, std::unique_ptr<CPersistentRoutes> store,
                         std::unique_ptr<platform::IRouteChangeMonitor> monitor,
                         std::unique_ptr<platform::IIpv4AddressTable> addresses)
    : m_table(table ? std::move(table) : platform::CreateRouteTable()),
      m_store(store ? std::move(store) : std::make_unique<CPersistentRoutes>(CPersistentRoutes::DefaultPath())),
      m_monitor(monitor ? std::move(monitor) : platform::CreateRouteChangeMonitor()),
      m_addresses(std::move(addresses)) {}

CQuillRoute::~CQuillRoute() { StopWatcher(); }

uint32_t CQuillRoute::Refresh() {
    std::vector<platform::Ipv4Route> routes;
    if (int error = m_table->Read(routes)) return static_cast<uint32_t>(error);
    if (uint32_t error = m_addresses.Refresh()) return error;
    // Without a readable file no route is marked persistent.
    std::vector<std::string> names;
    if (m_store->ReadNames(names) != 0) names.clear();
    const std::set<std::string> persistent(names.begin(), names.end());
    std::vector<CRouteRow> rows;
    rows.reserve(routes.size());
    for (const platform::Ipv4Route& route : routes) {
        CRouteRow row = CRouteRow::FromKernel(route, m_addresses);
        row.persistent = !persistent.empty() && persistent.count(row.PersistentValue().ValueName()) != 0;
        rows.push_back(row);
    }
    Quill::CAutoLock lock(*this);
    m_rows = std::move(rows);
    return 0;
}

std::vector<CRouteRow> CQuillRoute::GetRows() {
    Quill::CAutoLock lock(*this);
    return m_rows;
}

uint32_t CQuillRoute::StorePersistent(const CRouteRow& row) {
    return static_cast<uint32_t>(m_store->Store(row.PersistentValue()));
}

uint32_t CQuillRoute::RemovePersistent(const CRouteRow& row) {
    return static_cast<uint32_t>(m_store->Remove(row.PersistentValue()));
}

// The route's value replaces every stored value of the same route; a file
// that cannot be written leaves the route as it is (it was set). 0 or the errno.
static int KeepPersistentValue(CPersistentRoutes& store, const CRouteRow& row) {
    if (!row.persistent) return 0;
    if (int error = store.Remove(row.PersistentValue())) return error;
    return store.Store(row.PersistentValue());
}

uint32_t CQuillRoute::Add(CRouteRow row) {
    row.kernel.protocol = RTPROT_BOOT;
    row.kernel.type = RTN_UNICAST;
    m_persistentError = 0;
    if (int error = m_table->Add(row.kernel)) return static_cast<uint32_t>(error);
    m_persistentError = KeepPersistentValue(*m_store, row);
    return 0;
}

uint32_t CQuillRoute::Change(CRouteRow row) {
    m_persistentError = 0;
    std::vector<CRouteRow> removed;
    {
        Quill::CAutoLock lock(*this);
        for (const CRouteRow& existing : m_rows)
            if (existing.destination == row.destination) removed.push_back(existing);
    }
    std::vector<CRouteRow> deleted;
    for (const CRouteRow& existing : removed)
        if (m_table->Delete(existing.kernel) == 0) deleted.push_back(existing);

    row.kernel.protocol = RTPROT_BOOT;
    row.kernel.type = RTN_UNICAST;
    if (int error = m_table->Replace(row.kernel)) {
        // Put the old routes back as the kernel had them; their persistent
        // values were never touched.
        for (const CRouteRow& existing : deleted) {
            if (int again = m_table->Add(existing.kernel))
                Log("CQuillRoute::Change", "  route to %s not restored: error %d",
                    Ipv4Text(existing.destination).c_str(), again);
        }
        return static_cast<uint32_t>(error);
    }
    for (const CRouteRow& existing : deleted)
        if (existing.persistent && m_persistentError == 0) m_persistentError = m_store->Remove(existing.PersistentValue());
    if (m_persistentError == 0) m_persistentError = KeepPersistentValue(*m_store, row);
    return 0;
}

uint32_t CQuillRoute::Delete(const CRouteRow& row) {
    m_persistentError = 0;
    if (int error = m_table->Delete(row.kernel)) return static_cast<uint32_t>(error);
    if (row.persistent) m_persistentError = m_store->Remove(row.PersistentValue());
    return 0;
}

uint32_t CQuillRoute::BestInterface(uint32_t destination, uint32_t& interfaceIndex) {
    return static_cast<uint32_t>(m_table->BestInterface(destination, interfaceIndex));
}

void CQuillRoute::StartWatcher() {
    if (m_thread.IsRunning()) return;
    m_thread.Start(this);
}

void CQuillRoute::StopWatcher() {
    if (!m_thread.IsRunning()) return;
    m_thread.Stop();
    m_thread.Wait(kWatcherWaitMs);
}

void CQuillRoute::Stop() { m_monitor->Cancel(); }

void CQuillRoute::Run() {
    try {
        if (int error = m_monitor->Open()) throw CQuillException(static_cast<uint32_t>(error));
        for (;;) {
            const int result = m_monitor->WaitForChange();
            if (result == ECANCELED) break;
            if (result != 0) throw CQuillException(static_cast<uint32_t>(result));
            if (m_listener) m_listener->OnRouteTableChanged();
        }
    } catch (const CQuillException& error) {
        if (m_listener) m_listener->OnRouteError(error);
    } catch (const std::exception& error) {
        if (m_listener) m_listener->OnRouteError(CQuillException(std::string(error.what())));
    }
}
