#include "netstat/ProcessNameCache.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/process/ProcessInfo.h"

namespace {
// More processes than a machine usually runs; past it the cache starts over.
constexpr size_t kMaxEntries = 4096;
}  // namespace

uint64_t CProcessNameCache::StartTicks(pid_t pid) {
    if (pid <= 0) return 0;
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char buffer[1024];
    const ssize_t length = read(fd, buffer, sizeof buffer - 1);
    close(fd);
    if (length <= 0) return 0;
    buffer[length] = '\0';
    // The command name may hold blanks and parentheses: count fields after
    // its last ")". Field 22 (start time) is the 20th after the name.
    const char* field = std::strrchr(buffer, ')');
    if (!field) return 0;
    for (int skipped = 0; skipped < 20 && field; ++skipped) field = std::strchr(field + 1, ' ');
    return field ? std::strtoull(field + 1, nullptr, 10) : 0;
}

CProcessName CProcessNameCache::Find(int32_t pid) {
    if (pid <= 0) return {};
    // Within one pass the same pid is the same process: the pass saw its sockets.
    auto checked = m_entries.find(pid);
    if (checked != m_entries.end() && checked->second.checkedInPass == m_pass) return checked->second.process;
    const uint64_t start = StartTicks(pid);
    if (start == 0) {
        m_entries.erase(pid);
        return {};
    }
    if (checked != m_entries.end() && checked->second.startTicks == start) {
        checked->second.checkedInPass = m_pass;
        return checked->second.process;
    }

    CProcessInfo info(pid);
    info.Fill(false);
    CProcessName process{info.Name(), info.Path(), info.Name().empty() ? -1 : int32_t(info.ParentPid())};
    if (m_entries.size() >= kMaxEntries) m_entries.clear();
    m_entries[pid] = Entry{start, m_pass, process};
    return process;
}
