/*
 * Lists the network namespaces this process can see, merged by inode from three sources: the
 * process's own, the entries of the named folder, and each process's ns/net link under the proc
 * root. The names and pids are walked in sorted order, so the first name and the lowest pid win
 * for each namespace. The result puts the own namespace first, then named ones by name, then the
 * rest by first pid.
 */
#include "platform/netns/NetNamespaces.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace platform {
namespace {

bool InodeOf(const std::string& path, uint64_t& inode) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return false;
    inode = info.st_ino;
    return true;
}

std::string ReadText(const std::string& path) {
    std::ifstream file(path);
    // A file that cannot be opened reads as an empty string.
    return std::string(std::istreambuf_iterator<char>(file), {});
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') names.push_back(entry->d_name);
        closedir(dir);
    }
    return names;
}

}  // namespace

std::vector<NetNamespace> ListNetNamespaces(const std::string& procRoot, const std::string& namedFolder) {
    std::map<uint64_t, NetNamespace> found;
    uint64_t own = 0;
    if (InodeOf(procRoot + "/self/ns/net", own)) found[own] = NetNamespace{own, true};
    std::vector<std::string> names = FolderEntries(namedFolder);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        uint64_t inode;
        if (!InodeOf(namedFolder + "/" + name, inode)) continue;
        NetNamespace& entry = found[inode];
        entry.inode = inode;
        entry.own = inode == own;
        // Names are walked in sorted order, so when two names bind one namespace, the one first in
        // order is kept.
        if (entry.name.empty()) entry.name = name;
    }
    std::vector<pid_t> pids;
    for (const std::string& entry : FolderEntries(procRoot)) {
        char* end = nullptr;
        const long pid = std::strtol(entry.c_str(), &end, 10);
        // Only all-digit entries count as pids: for "self" strtol stops at the first character, so
        // *end is not '\0'.
        if (*end == '\0' && pid > 0) pids.push_back(static_cast<pid_t>(pid));
    }
    std::sort(pids.begin(), pids.end());
    for (pid_t pid : pids) {
        const std::string folder = procRoot + "/" + std::to_string(pid);
        uint64_t inode;
        if (!InodeOf(folder + "/ns/net", inode)) continue;  // gone, or not ours to look at
        NetNamespace& entry = found[inode];
        entry.inode = inode;
        entry.own = inode == own;
        // Pids are walked in ascending order, so the lowest pid in a namespace supplies firstPid,
        // the process name and the cgroup.
        if (entry.firstPid >= 0) continue;
        entry.firstPid = pid;
        std::istringstream comm(ReadText(folder + "/comm"));
        // Only the first line of comm is kept, without its newline.
        std::getline(comm, entry.processName);
        entry.cgroup = ReadText(folder + "/cgroup");
    }
    std::vector<NetNamespace> list;
    for (auto& [inode, entry] : found) list.push_back(std::move(entry));
    std::stable_sort(list.begin(), list.end(), [](const NetNamespace& a, const NetNamespace& b) {
        // The own namespace ranks 0, named ones 1 and unnamed ones 2; for example the own one,
        // "blue" and an unnamed one with pid 7 come in that order.
        auto rank = [](const NetNamespace& n) { return n.own ? 0 : n.name.empty() ? 2 : 1; };
        if (rank(a) != rank(b)) return rank(a) < rank(b);
        // Within a rank, named entries sort by name; when both names are empty, the lower first
        // pid comes first.
        if (!a.name.empty() || !b.name.empty()) return a.name < b.name;
        return a.firstPid < b.firstPid;
    });
    return list;
}

}  // namespace platform
