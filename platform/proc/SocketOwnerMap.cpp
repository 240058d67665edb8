#include "platform/proc/SocketOwnerMap.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

// A directory stream on a descriptor we opened; closes it at scope end.
class DirStream {
public:
    explicit DirStream(int fd) : m_dir(fd >= 0 ? fdopendir(fd) : nullptr) {
        if (fd >= 0 && !m_dir) close(fd);
    }
    ~DirStream() {
        if (m_dir) closedir(m_dir);
    }
    DirStream(const DirStream&) = delete;
    DirStream& operator=(const DirStream&) = delete;
    DIR* get() const { return m_dir; }
    int fd() const { return dirfd(m_dir); }

private:
    DIR* m_dir;
};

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
    if (length <= kPrefixLength + 1 || std::memcmp(link, kPrefix, kPrefixLength) != 0 || link[length - 1] != ']')
        return false;
    uint64_t value = 0;
    for (ssize_t i = kPrefixLength; i < length - 1; ++i) {
        if (link[i] < '0' || link[i] > '9') return false;
        value = value * 10 + static_cast<uint64_t>(link[i] - '0');
    }
    inode = static_cast<uint32_t>(value);
    return true;
}

}  // namespace

SocketOwnerMap::SocketOwnerMap(std::string procRoot) : m_procRoot(std::move(procRoot)) {
    DirStream self(open((m_procRoot + "/self/fd").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    m_available = self.get() != nullptr;
}

bool SocketOwnerMap::IsAlive(pid_t pid) {
    auto [it, inserted] = m_aliveThisPass.try_emplace(pid, false);
    if (inserted) it->second = kill(pid, 0) == 0 || errno == EPERM;
    return it->second;
}

void SocketOwnerMap::Resolve(SocketSnapshot& snapshot) {
    ++m_pass;
    m_seenThisPass = 0;
    m_aliveThisPass.clear();
    std::unordered_set<uint32_t> wanted;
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
            wanted.insert(row.inode);
        }
    }
    if (!wanted.empty()) {
        Scan(wanted);
        for (auto& table : snapshot.tables) {
            for (auto& row : table.rows) {
                if (row.pid >= 0 || row.inode == 0) continue;
                auto it = m_owners.find(row.inode);
                if (it == m_owners.end()) continue;
                row.pid = it->second.pid;
                if (it->second.pass != m_pass) {
                    it->second.pass = m_pass;
                    ++m_seenThisPass;
                }
            }
        }
    }
    if (m_seenThisPass != m_owners.size()) Prune();

    // A connection still waiting in a listener's accept queue has no inode
    // yet; it belongs to the process that listens on its local port.
    std::unordered_map<uint32_t, pid_t> listeners;  // (ipv6 << 16 | port) -> pid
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

void SocketOwnerMap::Scan(std::unordered_set<uint32_t>& wanted) {
    DirStream proc(open(m_procRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (proc.get()) {
        char link[64];
        while (!wanted.empty()) {
            dirent* entry = readdir(proc.get());
            if (!entry) break;
            pid_t pid;
            if (!ParsePid(entry->d_name, pid)) continue;
            char path[32];
            std::snprintf(path, sizeof path, "%d/fd", pid);
            DirStream fds(openat(proc.fd(), path, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (!fds.get()) continue;  // gone, or not ours to look at
            ++m_fdFoldersRead;
            while (dirent* fd = readdir(fds.get())) {
                if (fd->d_type != DT_LNK && fd->d_type != DT_UNKNOWN) continue;
                ssize_t length = readlinkat(fds.fd(), fd->d_name, link, sizeof link);
                uint32_t inode;
                if (length <= 0 || !ParseSocketLink(link, length, inode)) continue;
                if (wanted.erase(inode)) m_owners[inode] = Owner{pid, 0};
            }
        }
    }
    // Sockets no visible process holds (another user's, another namespace's)
    // stay unowned until they leave the tables, so they cause no new scans.
    for (uint32_t inode : wanted) m_owners[inode] = Owner{-1, 0};
    wanted.clear();
}

void SocketOwnerMap::Prune() {
    for (auto it = m_owners.begin(); it != m_owners.end();) {
        if (it->second.pass != m_pass)
            it = m_owners.erase(it);
        else
            ++it;
    }
}

}  // namespace platform
