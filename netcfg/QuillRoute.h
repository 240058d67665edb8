#pragma once
// The IPv4 routing table (main table) of the routing tool.
//
// The page drives it on the user-interface thread: Refresh reads the kernel's
// table and marks the routes that have a persistent value; Add, Change and
// Delete change one route and keep the persistent values in step. Change
// deletes every route to the destination first and, when the new route
// cannot be set, puts the deleted ones back, so a failed change never leaves
// the machine without its route. Every operation returns 0 or an errno.
//
// The watcher (Run on its own thread, started by StartWatcher) waits for the
// kernel's route notifications and calls the listener's first slot on each
// change, or its second slot with the error that ended the wait.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/CriticalSection.h"
#include "core/Executable.h"
#include "core/Listeners.h"
#include "core/QuillIpMap.h"
#include "core/QuillThread.h"
#include "netcfg/PersistentRoutes.h"
#include "platform/route/RouteTable.h"

// Route types shown in the list.
inline constexpr uint32_t kRouteTypeOther = 1;
inline constexpr uint32_t kRouteTypeInvalid = 2;   // blackhole, unreachable, prohibit, throw
inline constexpr uint32_t kRouteTypeDirect = 3;    // the destination is on the link
inline constexpr uint32_t kRouteTypeIndirect = 4;  // through a gateway

struct CRouteRow {
    uint32_t destination = 0;  // network order
    uint32_t mask = 0;         // network order
    uint32_t nextHop = 0;      // network order; for a direct route the interface's address
    uint32_t interfaceIndex = 0;
    uint32_t type = kRouteTypeOther;
    uint32_t protocol = 0;     // the kernel's route protocol (2 kernel, 3 boot, 4 static ...)
    uint32_t metric1 = 0;
    bool persistent = false;
    uint32_t interfaceAddress = 0;  // the first address of the interface; 0 when it has none
    int rowIndex = -1;
    // The route in the kernel's terms: as read, so that a deleted route can be
    // put back whole, or as built from the form.
    platform::Ipv4Route kernel;

    CPersistentRoute PersistentValue() const { return {destination, mask, nextHop, metric1}; }
    // The row of a route read from the kernel; `addresses` gives the
    // interface address, which is also the next hop of a direct route
    // without a preferred source.
    static CRouteRow FromKernel(const platform::Ipv4Route& route, const CQuillIpMap& addresses);
};

class CQuillRoute : public Quill::CCriticalSection, public IExecutable {
public:
    // Null arguments mean the kernel's tables and notifications and the data
    // folder's persistent-route file.
    explicit CQuillRoute(std::unique_ptr<platform::IRouteTable> table = nullptr,
                         std::unique_ptr<CPersistentRoutes> store = nullptr,
                         std::unique_ptr<platform::IRouteChangeMonitor> monitor = nullptr,
                         std::unique_ptr<platform::IIpv4AddressTable> addresses = nullptr);
    ~CQuillRoute() override;

    // Reads the table (and the addresses that name direct routes' next hops).
    uint32_t Refresh();
    // The address map of the last refresh.
    const CQuillIpMap& Addresses() const { return m_addresses; }
    // Copies of the rows of the last refresh, in the kernel's order.
    std::vector<CRouteRow> GetRows();

    uint32_t Add(CRouteRow row);
    uint32_t Change(CRouteRow row);
    uint32_t Delete(const CRouteRow& row);
    // The errno of the persistent-route file in the last Add, Change or
    // Delete (the route itself was changed); 0 when the file was kept in step.
    int PersistentError() const { return m_persistentError; }
    // Persistence alone, the route itself unchanged; 0 or the errno.
    uint32_t StorePersistent(const CRouteRow& row);
    uint32_t RemovePersistent(const CRouteRow& row);

    // The interface the kernel would use to reach `destination`.
    uint32_t BestInterface(uint32_t destination, uint32_t& interfaceIndex);

    // The watcher.
    void SetListener(IRouteListener* listener) { m_listener = listener; }
    void StartWatcher();
    void StopWatcher();
    void Run() override;
    void Stop() override;

private:
    std::unique_ptr<platform::IRouteTable> m_table;
    std::unique_ptr<CPersistentRoutes> m_store;
    std::unique_ptr<platform::IRouteChangeMonitor> m_monitor;
    CQuillIpMap m_addresses;
    std::vector<CRouteRow> m_rows;
    CQuillThread m_thread;
    IRouteListener* m_listener = nullptr;
    int m_persistentError = 0;
};
