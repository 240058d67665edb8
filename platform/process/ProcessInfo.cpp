/*
 * Gathers details of one process from its /proc entries: name, parent, thread count, executable
 * path, priority class, creation time and, optionally, the files it maps. Fill reads stat first
 * and stops when it is empty, then reads status, the exe link, the numeric stat fields and maps.
 * The parsing helpers take strings or streams, so they do not depend on /proc itself. Creation
 * time adds the start tick count to the boot time from /proc/stat, and the boot time and tick rate
 * are cached on first use.
 */
#include "platform/process/ProcessInfo.h"
#include "platform/PathText.h"

#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unordered_set>

namespace {

std::string ProcPath(pid_t pid, const char* entry) {
    return "/proc/" + std::to_string(pid) + "/" + entry;
}

// readlink adds no terminator, so one byte is held back and the returned length builds the string.
// A failure gives an empty string, as when the exe link may not be read.
std::string ReadLink(const std::string& path) {
    char buffer[4096];
    ssize_t length = readlink(path.c_str(), buffer, sizeof buffer - 1);
    return length > 0 ? std::string(buffer, length) : std::string();
}

// Index of the start time (field 22) among StatFieldsAfterName.
constexpr size_t kStartTimeField = 19;

// The one line of /proc/<pid>/stat; empty when the process is gone.
std::string ReadStat(pid_t pid) {
    std::ifstream file(ProcPath(pid, "stat"));
    std::string stat;
    std::getline(file, stat);
    return stat;
}

// Returns the btime value, the boot time in seconds since the epoch; 0 when the line is absent,
// which Fill treats as unknown.
int64_t BootTime() {
    std::ifstream in("/proc/stat");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("btime ", 0) == 0) return std::atoll(line.c_str() + 6);
    return 0;
}

}  // namespace

uint32_t ClassifyPriority(int schedulingPolicy, int nice) {
    if (schedulingPolicy == SCHED_FIFO || schedulingPolicy == SCHED_RR) return kPriorityRealtime;
    if (schedulingPolicy == SCHED_IDLE || nice >= 15) return kPriorityIdle;
    if (nice >= 1) return kPriorityBelowNormal;
    if (nice == 0) return kPriorityNormal;
    if (nice >= -10) return kPriorityAboveNormal;
    return kPriorityHigh;
}

std::vector<std::string> CProcessInfo::StatFieldsAfterName(const std::string& stat) {
    std::vector<std::string> fields;
    // The name sits in parentheses and may itself hold ')' or spaces, so fields resume after the
    // last ')'. The first field returned is the state (field 3).
    auto close = stat.rfind(')');
    if (close == std::string::npos) return fields;
    std::istringstream in(stat.substr(close + 1));
    for (std::string field; in >> field;) fields.push_back(field);
    return fields;
}

CProcessInfo::Status CProcessInfo::ParseStatus(std::istream& status) {
    Status parsed;
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Name:", 0) == 0) {
            // A process may give itself an empty name (prctl PR_SET_NAME).
            const size_t start = line.find_first_not_of(" \t", 5);
            parsed.name = start == std::string::npos ? std::string() : line.substr(start);
        } else if (line.rfind("PPid:", 0) == 0) {
            // atoi skips leading whitespace and stops at the first non-digit, so "PPid:\t1" gives
            // 1.
            parsed.parentPid = std::atoi(line.c_str() + 5);
        } else if (line.rfind("Threads:", 0) == 0) {
            parsed.threadCount = static_cast<uint32_t>(std::atoi(line.c_str() + 8));
        }
    }
    return parsed;
}

std::vector<CProcessModule> CProcessInfo::ParseMaps(std::istream& maps) {
    std::vector<CProcessModule> modules;
    std::unordered_set<std::string> seen;
    for (std::string line; std::getline(maps, line);) {
        // address perms offset dev inode pathname — the path is what follows the inode.
        std::istringstream in(line);
        std::string address, perms, offset, device, inode;
        in >> address >> perms >> offset >> device >> inode;
        std::string path;
        // std::ws skips the spaces before the path, so a path with inner spaces stays whole.
        std::getline(in >> std::ws, path);
        if (path.empty() || path[0] != '/') continue;  // anonymous, [heap], [stack] ...
        // Each path is listed once, in the order it is first mapped.
        if (seen.insert(path).second) modules.push_back({FileNamePart(path), path});
    }
    return modules;
}

std::string CProcessInfo::FolderOf(const std::string& path) {
    return FolderPart(path);
}

uint64_t CProcessInfo::StartTicks(pid_t pid) {
    if (pid <= 0) return 0;
    const auto fields = StatFieldsAfterName(ReadStat(pid));
    // Returns 0 for a nonpositive pid, a process that has gone or a stat line too short to reach
    // the field.
    return fields.size() > kStartTimeField ? std::strtoull(fields[kStartTimeField].c_str(), nullptr, 10) : 0;
}

void CProcessInfo::Fill(bool withModules) {
    if (m_pid <= 0) return;
    const std::string stat = ReadStat(m_pid);
    if (stat.empty()) return;  // gone

    std::ifstream statusFile(ProcPath(m_pid, "status"));
    Status status = ParseStatus(statusFile);
    m_name = std::move(status.name);
    m_parentPid = status.parentPid;
    m_threadCount = status.threadCount;
    // The kernel keeps only 15 characters of the name; the executable's own
    // file name is the full one when we may read the link.
    m_path = ReadLink(ProcPath(m_pid, "exe"));
    const std::string deleted = " (deleted)";
    // The exe link of a deleted executable ends in " (deleted)"; stripping it leaves the real file
    // name.
    if (m_path.size() > deleted.size() && m_path.ends_with(deleted)) m_path.resize(m_path.size() - deleted.size());
    if (!m_path.empty()) m_name = FileNamePart(m_path);

    // Field 19 nice, field 22 start time (ticks after boot), field 41 policy.
    auto fields = StatFieldsAfterName(stat);
    // Index 38 (the policy) is the highest used; a shorter line leaves priority and creation time
    // unchanged.
    if (fields.size() > 38) {
        int nice = std::atoi(fields[16].c_str());
        int policy = std::atoi(fields[38].c_str());
        m_priorityClass = ClassifyPriority(policy, nice);
        static const int64_t bootTime = BootTime();
        static const long ticks = sysconf(_SC_CLK_TCK);
        // With boot time 1000, a start of 12345 ticks and 100 ticks per second, this gives 1000 +
        // 123 = 1123 seconds; the remainder is dropped.
        if (bootTime > 0 && ticks > 0) m_creationTime = bootTime + std::atoll(fields[kStartTimeField].c_str()) / ticks;
    }

    if (!withModules) return;
    std::ifstream maps(ProcPath(m_pid, "maps"));
    m_modules = ParseMaps(maps);
}

int CProcessInfo::Terminate() const {
    if (m_pid <= 0) return ESRCH;
    // SIGKILL cannot be caught or ignored. On failure the errno, such as ESRCH or EPERM, is
    // returned.
    return kill(m_pid, SIGKILL) == 0 ? 0 : errno;
}
