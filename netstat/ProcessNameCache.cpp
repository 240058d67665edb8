#include "netstat/ProcessNameCache.h"

#include "platform/process/ProcessInfo.h"

namespace {
// More processes than a machine usually runs; past it the cache starts over.
constexpr size_t kMaxEntries = 4096;
}  // namespace

CProcessName CProcessNameCache::Find(int32_t pid) {
    if (pid <= 0) return {};
    // Within one pass the same pid is the same process: the pass saw its sockets.
    auto checked = m_entries.find(pid);
    if (checked != m_entries.end() && checked->second.checkedInPass == m_pass) return checked->second.process;
    const uint64_t start = CProcessInfo::StartTicks(pid);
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
