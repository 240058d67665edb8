#include "netcfg/RestoreRoutes.h"

#include <cerrno>

#include "core/SystemError.h"
#include "netcfg/RouteForm.h"
#include "netcfg/RouteText.h"
#include "platform/file/FileTrust.h"

int RestorePersistentRoutes(std::ostream& messages, const std::string& path) {
    const int trust = platform::CheckPrivateFile(path);
    if (trust == ENOENT) return 0;  // nothing was ever made persistent
    if (trust != 0) {
        messages << path << ": "
                 << (trust == EPERM ? "not restored: the file must belong to this user or root and be "
                                      "writable by no one else"
                                    : FormatSystemError(static_cast<uint32_t>(trust)))
                 << "\n";
        return 1;
    }
    CPersistentRoutes store(path);
    std::vector<CPersistentRoute> routes;
    if (int error = store.ReadRoutes(routes)) {
        messages << path << ": " << FormatSystemError(static_cast<uint32_t>(error)) << "\n";
        return 1;
    }
    CQuillRoute table(nullptr, std::make_unique<CPersistentRoutes>(path));
    if (uint32_t error = table.Refresh()) {
        messages << "routing table: " << FormatSystemError(error) << "\n";
        return 1;
    }
    const BestInterfaceLookup best = [&](uint32_t destination, uint32_t& index) {
        return static_cast<int>(table.BestInterface(destination, index));
    };
    int status = 0;
    for (const CPersistentRoute& route : routes) {
        const CRouteFields fields{Ipv4Text(route.destination), Ipv4Text(route.mask), Ipv4Text(route.nextHop),
                                  route.metric, false};
        CRouteRow row;
        int lookupError = 0;
        const RouteFormError check = BuildRouteRow(fields, RouteUse::Set, table.Addresses(), best, row, lookupError);
        int error = lookupError;
        if (check == RouteFormError::GatewayNotOnLink) error = ENETUNREACH;
        else if (check != RouteFormError::None) error = EINVAL;
        if (error == 0) error = static_cast<int>(table.Add(row));
        if (error != 0 && error != EEXIST) {
            messages << route.ValueName() << ": " << FormatSystemError(static_cast<uint32_t>(error)) << "\n";
            status = 1;
        }
    }
    return status;
}
