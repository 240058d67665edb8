#pragma once
// The inotify watch behind IDhcpClients::WatchLease.
#include <functional>
#include <memory>
#include <string>

#include "platform/dhcp/DhcpLeases.h"

namespace platform {

// Watches `folder` for a file whose name `isLease` accepts being written
// (closed after writing, or moved or linked in). Null when the folder
// cannot be watched (it does not exist, inotify is out of watches).
std::unique_ptr<ILeaseWatch> CreateLeaseFolderWatch(const std::string& folder,
                                                    std::function<bool(const std::string&)> isLease);

}  // namespace platform
