#pragma once
// The socket tables of another network namespace. A socket dump answers for
// the namespace of the thread that asks, so the tables are read by a thread
// of its own that enters the namespace with setns (never the caller's
// thread, which stays where it is). That needs CAP_SYS_ADMIN.
#include "platform/SocketTable.h"
#include "platform/netns/NetNamespaces.h"

namespace platform {

// The file that stands for the namespace: its /run/netns entry, else its
// first process's ns/net link; empty when it has neither.
std::string NamespacePath(const NetNamespace& ns, const std::string& procRoot = "/proc",
                          const std::string& namedFolder = "/run/netns");

// Reads the tables (UDP with `withUdp`) of the namespace at `path` with
// their owners; 0 or the errno of opening or entering it.
int ReadNamespaceSockets(const std::string& path, bool withUdp, SocketSnapshot& snapshot);

}  // namespace platform
