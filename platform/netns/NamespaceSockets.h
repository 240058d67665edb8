#pragma once
// The socket tables of another network namespace. A socket dump answers for
// the namespace of the thread that asks, so the tables are read by a thread
// of its own that enters the namespace with setns (never the caller's
// thread, which stays where it is). That needs CAP_SYS_ADMIN.
#include <functional>
#include <string>
#include <thread>

#include "platform/SocketTable.h"
#include "platform/netns/NetNamespaces.h"
#include "platform/privileged/UniqueFd.h"

namespace platform {

// The file that stands for the namespace: its /run/netns entry, else its
// first process's ns/net link; empty when it has neither.
std::string NamespacePath(const NetNamespace& ns, const std::string& procRoot = "/proc",
                          const std::string& namedFolder = "/run/netns");

// Opens the namespace whose inode is `inode`, found among the named ones and
// those of running processes (never a path a caller hands in); the opened
// file is checked to be that namespace. 0, ENOENT when none has that inode,
// or the errno of opening it.
int OpenNamespace(uint32_t inode, UniqueFd& fd);

// Starts a thread that enters the namespace of `namespaceFd` and runs
// `body`; `result` gets the errno of entering it, else what `body` returned.
// The caller joins the thread before `result` or the body's captures go.
std::thread StartInNamespace(int namespaceFd, int& result, std::function<int()> body);
// The same, waiting for the thread.
int RunInNamespace(int namespaceFd, const std::function<int()>& body);

// Reads the tables (UDP with `withUdp`) of the namespace at `path` with
// their owners; 0 or the errno of opening or entering it.
int ReadNamespaceSockets(const std::string& path, bool withUdp, SocketSnapshot& snapshot);

// Aborts the TCP connection of the row in the namespace the row names
// (`netns`, 0 for this process's own); 0 or the errno.
int DestroyTcpSocketInNamespace(const SocketRow& row);

}  // namespace platform
