#pragma once
// The network namespaces of this machine that this process can see: its
// own, the named ones (files under /run/netns, as `ip netns` keeps them) and
// every other one a running process is in, with the first such process (its
// pid, name and cgroup text, from which a container label is read).
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct NetNamespace {
    uint64_t inode = 0;       // identifies the namespace
    bool own = false;         // this process's namespace
    std::string name;         // under /run/netns; empty when it has none
    pid_t firstPid = -1;      // the lowest pid in it, -1 when no visible process is
    std::string processName;  // of firstPid
    std::string cgroup;       // text of firstPid's /proc/<pid>/cgroup
};

// Own namespace first, then the named ones by name, then the others by pid.
std::vector<NetNamespace> ListNetNamespaces(const std::string& procRoot = "/proc",
                                            const std::string& namedFolder = "/run/netns");

}  // namespace platform
