#pragma once
// Which process owns a socket, found from the socket inode through the
// symbolic links of /proc/<pid>/fd. The map is kept between passes: only a
// row with an inode it does not know makes it read /proc again, and then only
// until every unknown inode has been found. Entries whose socket left the
// tables or whose process has gone are dropped.
//
// New sockets are looked for where they most likely are before /proc is
// walked: first at the descriptors that held sockets gone since the last pass
// (the kernel hands out the lowest free descriptor, so a process that closes
// and opens connections reuses them), then in the descriptor tables of the
// processes that own sockets sharing an endpoint with the new one (a
// listener's process for its accepted connections, a client's for its other
// connections to the same server). A guess only says where to read first:
// an owner is recorded only from a descriptor link that names the socket, so
// a wrong guess costs time, never exactness.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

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

    // Number of /proc/<pid>/fd folders read so far, and of single descriptor
    // links read at a vacated descriptor (for tests and benchmarks).
    uint64_t FdFoldersRead() const { return m_fdFoldersRead; }
    uint64_t VacatedLinksRead() const { return m_vacatedLinksRead; }
    size_t Size() const { return m_owners.size(); }

private:
    struct Owner {
        pid_t pid;        // -1: no visible process held it at the last scan
        int32_t fd;       // the descriptor it was found at (-1 when unowned)
        uint32_t pass;    // last pass whose tables held the socket
    };
    struct Descriptor {
        pid_t pid;
        int32_t fd;
    };
    using InodeSet = std::unordered_set<uint32_t>;

    bool IsAlive(pid_t pid);
    // Drops the sockets this pass did not see; returns where their owners held them.
    std::vector<Descriptor> TakeVacated();
    // Reads the single links at `vacated`, recording wanted sockets found there.
    void SearchVacated(const std::vector<Descriptor>& vacated, InodeSet& wanted);
    // Reads the fd folders of the owners of sockets that share an endpoint
    // with a wanted one; adds the pids read to `read`.
    void SearchLikelyOwners(const SocketSnapshot& snapshot, InodeSet& wanted, std::unordered_set<pid_t>& read);
    // Reads the remaining fd folders until every inode of `wanted` has an
    // owner; the ones left over are recorded as unowned.
    void SearchAll(InodeSet& wanted, const std::unordered_set<pid_t>& skip);
    // Records the wanted sockets held in the fd folder of `pid`; false when
    // the folder cannot be read.
    bool ReadFdFolder(int procFd, pid_t pid, InodeSet& wanted);

    std::string m_procRoot;
    bool m_available = false;
    uint32_t m_pass = 0;
    size_t m_seenThisPass = 0;
    std::unordered_map<uint32_t, Owner> m_owners;  // by socket inode
    std::unordered_map<pid_t, bool> m_aliveThisPass;
    uint64_t m_fdFoldersRead = 0;
    uint64_t m_vacatedLinksRead = 0;
};

}  // namespace platform
