#pragma once
// Which process owns a socket, found from the socket inode through the
// symbolic links of /proc/<pid>/fd. The map is kept between passes: only a
// row with an inode it does not know makes it read /proc again, and then only
// until every unknown inode has been found. Entries whose socket left the
// tables or whose process has gone are dropped.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "platform/SocketTable.h"

namespace platform {

class SocketOwnerMap {
public:
    explicit SocketOwnerMap(std::string procRoot = "/proc");

    // True when process fd tables can be read at all.
    bool Available() const { return m_available; }

    // Fills the pid of every row of the snapshot (-1 when no visible process
    // holds the socket) and forgets sockets that are no longer in it.
    void Resolve(SocketSnapshot& snapshot);

    // Number of /proc/<pid>/fd folders read so far (for tests and benchmarks).
    uint64_t FdFoldersRead() const { return m_fdFoldersRead; }
    size_t Size() const { return m_owners.size(); }

private:
    struct Owner {
        pid_t pid;        // -1: no visible process held it at the last scan
        uint32_t pass;    // last pass whose tables held the socket
    };

    bool IsAlive(pid_t pid);
    // Reads fd folders until every inode of `wanted` has an owner; the ones
    // left over are recorded as unowned.
    void Scan(std::unordered_set<uint32_t>& wanted);
    void Prune();

    std::string m_procRoot;
    bool m_available = false;
    uint32_t m_pass = 0;
    size_t m_seenThisPass = 0;
    std::unordered_map<uint32_t, Owner> m_owners;  // by socket inode
    std::unordered_map<pid_t, bool> m_aliveThisPass;
    uint64_t m_fdFoldersRead = 0;
};

}  // namespace platform
