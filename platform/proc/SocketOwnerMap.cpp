/*
 * Maps the socket inodes of a socket-table snapshot to the process ids that hold them, by reading
 * descriptor links under a proc root. Resolve is the single entry point. It first checks cached
 * owners, dropping those whose process no longer answers, then collects the inodes it cannot place
 * and searches for them in three widening steps: vacated descriptors, the fd folders of processes
 * sharing an endpoint, and finally every numeric proc entry. Each call raises a pass number;
 * owners stamped with an older pass are dropped, and their descriptors become the next vacated
 * list. Liveness checks are cached per pass.
 */
#include "platform/proc/SocketOwnerMap.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace platform {
namespace {

// A directory stream on a descriptor we opened; closes it at scope end.
class DirStream {
public:
    // Takes ownership of `fd`. If fdopendir fails the descriptor is closed here; on success
    // closedir in the destructor closes it. A negative fd gives a null stream, which callers test
    // with get().
    explicit DirStream(int fd) : m_dir(fd >= 0 ? fdopendir(fd) : nullptr) {
        if (fd >= 0 && !m_dir) close(fd);
    }
    ~DirStream() {
        if (m_dir) closedir(m_dir);
    }
    DirStream(const DirStream&) = delete;
    DirStream& operator=(const DirStream&) = delete;
    DIR* get() const { return m_dir; }
    // Meant only for a stream whose get() is non-null.
    int fd() const { return dirfd(m_dir); }

private:
    DIR* m_dir;
};

// Accepts only wholly numeric names starting with a nonzero digit, so non-numeric proc entries
// such as "self" are skipped.
bool ParsePid(const char* name, pid_t& pid) {
    if (*name < '1' || *name > '9') return false;
    char* end = nullptr;
    long value = std::strtol(name, &end, 10);
    if (*end != '\0' || value <= 0) return false;
    pid = static_cast<pid_t>(value);
    return true;
}

// "socket:[12345]" -> 12345
bool ParseSocketLink(const char* link, ssize_t length, uint32_t& inode) {
    static constexpr char kPrefix[] = "socket:[";
    constexpr ssize_t kPrefixLength = sizeof kPrefix - 1;
    // Requires at least one character between the brackets, so "socket:[]" is rejected; links to
    // files or pipes fail the prefix test.
    if (length <= kPrefixLength + 1 || std::memcmp(link, kPrefix, kPrefixLength) != 0 || link[length - 1] != ']')
        return false;
    uint64_t value = 0;
    for (ssize_t i = kPrefixLength; i < length - 1; ++i) {
        if (link[i] < '0' || link[i] > '9') return false;
        // Digits accumulate in 64 bits, and the result is cut to 32 bits.
        value = value * 10 + static_cast<uint64_t>(link[i] - '0');
    }
    inode = static_cast<uint32_t>(value);
    return true;
}

// One end of a socket as a hashable key: address, port and family.
struct Endpoint {
    // Holds 16 address bytes, 2 port bytes in host order and 1 family flag. The array is zeroed,
    // so a null address gives a key made from port and family alone.
    uint8_t bytes[19] = {};

    Endpoint(const uint8_t address[16], uint16_t port, bool ipv6) {
        if (address) std::memcpy(bytes, address, 16);
        std::memcpy(bytes + 16, &port, sizeof port);
        bytes[18] = ipv6;
    }
    // Compares all 19 bytes, the same bytes EndpointHash hashes, so equal keys always hash alike.
    bool operator==(const Endpoint& other) const { return std::memcmp(bytes, other.bytes, sizeof bytes) == 0; }
};

struct EndpointHash {
    size_t operator()(const Endpoint& endpoint) const {
        return std::hash<std::string_view>()(
            std::string_view(reinterpret_cast<const char*>(endpoint.bytes), sizeof endpoint.bytes));
    }
};

// Unlike ParsePid this accepts 0, a valid descriptor, and rejects values above INT32_MAX.
bool ParseFd(const char* name, int32_t& fd) {
    if (*name < '0' || *name > '9') return false;
    char* end = nullptr;
    long value = std::strtol(name, &end, 10);
    if (*end != '\0' || value < 0 || value > INT32_MAX) return false;
    fd = static_cast<int32_t>(value);
    return true;
}

}  // namespace

// Probes self/fd once; when it cannot be opened, Resolve leaves every pid at -1.
SocketOwnerMap::SocketOwnerMap(std::string procRoot) : m_procRoot(std::move(procRoot)) {
    DirStream self(open((m_procRoot + "/self/fd").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    m_available = self.get() != nullptr;
}

bool SocketOwnerMap::IsAlive(pid_t pid) {
    // Runs one kill(pid, 0) probe per pid per pass. EPERM still counts as alive, because it means
    // the process exists under another user.
    auto [it, inserted] = m_aliveThisPass.try_emplace(pid, false);
    if (inserted) it->second = kill(pid, 0) == 0 || errno == EPERM;
    return it->second;
}

void SocketOwnerMap::Resolve(SocketSnapshot& snapshot) {
    // A fresh pass number marks the owners this snapshot still holds. m_seenThisPass counts
    // distinct owners stamped, which lets TakeVacated skip its walk when every owner was seen.
    ++m_pass;
    m_seenThisPass = 0;
    m_aliveThisPass.clear();
    InodeSet wanted;
    // lastPid and lastAlive avoid repeated lookups when consecutive rows share an owner. Stored
    // owner pids are positive or -1, so 0 means no previous pid.
    pid_t lastPid = 0;
    bool lastAlive = false;
    for (auto& table : snapshot.tables) {
        for (auto& row : table.rows) {
            row.pid = -1;
            if (row.inode == 0 || !m_available) continue;
            auto it = m_owners.find(row.inode);
            if (it != m_owners.end()) {
                pid_t pid = it->second.pid;
                if (pid != lastPid) {
                    lastPid = pid;
                    // An unowned entry (pid -1) counts as alive, so it is kept without a new
                    // search.
                    lastAlive = pid < 0 || IsAlive(pid);
                }
                if (lastAlive) {
                    row.pid = pid;
                    if (it->second.pass != m_pass) {
                        it->second.pass = m_pass;
                        ++m_seenThisPass;
                    }
                    continue;
                }
                m_owners.erase(it);  // its process has gone; someone else may hold it now
                lastPid = 0;
            }
            // Inodes with no entry, or whose entry was just erased, are searched for below.
            wanted.insert(row.inode);
        }
    }
    // Vacated descriptors are taken before searching so they can be tried first. This also runs
    // when nothing is wanted, which removes stale entries on every pass.
    const std::vector<Descriptor> vacated = TakeVacated();
    if (!wanted.empty()) {
        SearchVacated(vacated, wanted);
        std::unordered_set<pid_t> read;
        if (!wanted.empty()) SearchLikelyOwners(snapshot, wanted, read);
        if (!wanted.empty()) SearchAll(wanted, read);
        // The searches record owners in m_owners, with -1 for inodes never found. This second walk
        // copies those owners into rows still at -1.
        for (auto& table : snapshot.tables) {
            for (auto& row : table.rows) {
                if (row.pid >= 0 || row.inode == 0) continue;
                auto it = m_owners.find(row.inode);
                if (it != m_owners.end()) row.pid = it->second.pid;
            }
        }
    }

    // A connection still waiting in a listener's accept queue has no inode
    // yet; it belongs to the process that listens on its local port.
    std::unordered_map<uint32_t, pid_t> listeners;  // (ipv6 << 16 | port) -> pid
    // The key combines family and port: an IPv6 listener on port 8080 gives (1 << 16) | 8080 =
    // 73616.
    for (int kind : {kTcp4, kTcp6})
        for (const auto& row : snapshot.tables[kind].rows)
            if (row.state == kTcpListen && row.pid >= 0)
                listeners.emplace(static_cast<uint32_t>(row.ipv6) << 16 | row.localPort, row.pid);
    if (listeners.empty()) return;
    for (int kind : {kTcp4, kTcp6})
        for (auto& row : snapshot.tables[kind].rows)
            if (row.inode == 0 && (row.state == kTcpEstablished || row.state == kTcpSynReceived)) {
                auto it = listeners.find(static_cast<uint32_t>(row.ipv6) << 16 | row.localPort);
                if (it != listeners.end()) row.pid = it->second;
            }
}

std::vector<SocketOwnerMap::Descriptor> SocketOwnerMap::TakeVacated() {
    std::vector<Descriptor> vacated;
    // When every owner was stamped this pass, nothing is stale and the map is not walked.
    if (m_seenThisPass == m_owners.size()) return vacated;
    for (auto it = m_owners.begin(); it != m_owners.end();) {
        if (it->second.pass == m_pass) {
            ++it;
            continue;
        }
        // Unowned entries (pid -1) have no descriptor to revisit, so they are only erased.
        if (it->second.pid >= 0 && it->second.fd >= 0) vacated.push_back({it->second.pid, it->second.fd});
        it = m_owners.erase(it);
    }
    return vacated;
}

void SocketOwnerMap::SearchVacated(const std::vector<Descriptor>& vacated, InodeSet& wanted) {
    char path[64], link[64];
    for (const Descriptor& slot : vacated) {
        // Stops as soon as every wanted inode is placed. Each slot costs one readlink; a wanted
        // socket found there is recorded, and any other link is ignored.
        if (wanted.empty()) return;
        if (!IsAlive(slot.pid)) continue;
        std::snprintf(path, sizeof path, "%s/%d/fd/%d", m_procRoot.c_str(), slot.pid, slot.fd);
        ++m_vacatedLinksRead;
        const ssize_t length = readlink(path, link, sizeof link);
        uint32_t inode;
        // readlink adds no terminator, so the returned length is passed on to the parser.
        if (length <= 0 || !ParseSocketLink(link, length, inode)) continue;
        if (wanted.erase(inode)) m_owners[inode] = Owner{slot.pid, slot.fd, m_pass};
    }
}

void SocketOwnerMap::SearchLikelyOwners(const SocketSnapshot& snapshot, InodeSet& wanted,
                                        std::unordered_set<pid_t>& read) {
    // Every end of an owned socket, and every listener also by its port
    // alone (a wildcard listener's connections carry a concrete address).
    std::unordered_map<Endpoint, pid_t, EndpointHash> owners;
    for (const auto& table : snapshot.tables)
        for (const auto& row : table.rows) {
            if (row.pid < 0) continue;
            owners.try_emplace(Endpoint(row.local, row.localPort, row.ipv6), row.pid);
            if (row.remotePort) owners.try_emplace(Endpoint(row.remote, row.remotePort, row.ipv6), row.pid);
            if (row.state == kTcpListen) owners.try_emplace(Endpoint(nullptr, row.localPort, row.ipv6), row.pid);
        }
    if (owners.empty()) return;
    std::vector<pid_t> candidates;
    std::unordered_set<pid_t> listed;
    // Each candidate pid is listed once, in the order its first matching wanted row appears.
    auto consider = [&](const Endpoint& endpoint) {
        auto it = owners.find(endpoint);
        if (it != owners.end() && listed.insert(it->second).second) candidates.push_back(it->second);
    };
    for (const auto& table : snapshot.tables)
        for (const auto& row : table.rows) {
            if (row.pid >= 0 || row.inode == 0 || !wanted.count(row.inode)) continue;
            consider(Endpoint(row.local, row.localPort, row.ipv6));
            // The port-only key matches a listener on that local port in the same family, whatever
            // address it is bound to.
            consider(Endpoint(nullptr, row.localPort, row.ipv6));
            if (row.remotePort) consider(Endpoint(row.remote, row.remotePort, row.ipv6));
        }
    if (candidates.empty()) return;
    DirStream proc(open(m_procRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!proc.get()) return;
    for (pid_t pid : candidates) {
        if (wanted.empty()) return;
        // Pids go into `read` before their folder is read, so SearchAll skips them even when the
        // folder could not be opened.
        read.insert(pid);
        ReadFdFolder(proc.fd(), pid, wanted);
    }
}

void SocketOwnerMap::SearchAll(InodeSet& wanted, const std::unordered_set<pid_t>& skip) {
    DirStream proc(open(m_procRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (proc.get()) {
        // Walks proc entries in directory order and stops once nothing is wanted.
        while (!wanted.empty()) {
            dirent* entry = readdir(proc.get());
            if (!entry) break;
            pid_t pid;
            if (!ParsePid(entry->d_name, pid) || skip.count(pid)) continue;
            ReadFdFolder(proc.fd(), pid, wanted);
        }
    }
    // Sockets no visible process holds (another user's, another namespace's)
    // stay unowned until they leave the tables, so they cause no new scans.
    for (uint32_t inode : wanted) m_owners[inode] = Owner{-1, -1, m_pass};
    wanted.clear();
}

// Opens <pid>/fd relative to the proc directory that is already open, which avoids rebuilding the
// full path for every process.
bool SocketOwnerMap::ReadFdFolder(int procFd, pid_t pid, InodeSet& wanted) {
    char path[32], link[64];
    std::snprintf(path, sizeof path, "%d/fd", pid);
    DirStream fds(openat(procFd, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fds.get()) return false;  // gone, or not ours to look at
    ++m_fdFoldersRead;
    while (!wanted.empty()) {
        dirent* fd = readdir(fds.get());
        if (!fd) break;
        // DT_UNKNOWN is let through because some file systems leave d_type unset; "." and ".."
        // then fail ParseFd.
        if (fd->d_type != DT_LNK && fd->d_type != DT_UNKNOWN) continue;
        int32_t number;
        if (!ParseFd(fd->d_name, number)) continue;
        const ssize_t length = readlinkat(fds.fd(), fd->d_name, link, sizeof link);
        uint32_t inode;
        if (length <= 0 || !ParseSocketLink(link, length, inode)) continue;
        // Only an inode still in `wanted` is recorded. Its descriptor number is kept for the
        // vacated search on a later pass.
        if (wanted.erase(inode)) m_owners[inode] = Owner{pid, number, m_pass};
    }
    return true;
}

}  // namespace platform
