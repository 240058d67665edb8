#pragma once
// What the connections view shows about a connection's owning process: name,
// executable path, threads, parent, priority class, start time and the files
// mapped into it, read from /proc/<pid>. One object per use; nothing cached.
#include <sys/types.h>

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

// Priority classes the view names; the mapping from the scheduler policy and
// nice value is documented at ClassifyPriority.
enum : uint32_t {
    kPriorityNormal = 32,
    kPriorityIdle = 64,
    kPriorityHigh = 128,
    kPriorityRealtime = 256,
    kPriorityBelowNormal = 16384,
    kPriorityAboveNormal = 32768,
};

// SCHED_FIFO / SCHED_RR are real time; SCHED_IDLE and nice 15..19 idle;
// nice 1..14 below normal; 0 normal; -1..-10 above normal; -11..-20 high.
uint32_t ClassifyPriority(int schedulingPolicy, int nice);

struct CProcessModule {
    std::string name;  // file name
    std::string path;  // full path
};

class CProcessInfo {
public:
    explicit CProcessInfo(pid_t pid) : m_pid(pid) {}

    // Reads what /proc offers for the pid. A process that is gone (or pid 0)
    // leaves every field empty and still succeeds; fields that need rights the
    // caller lacks stay empty.
    void Fill(bool withModules);
    // SIGKILL; 0 or the errno.
    int Terminate() const;

    pid_t Pid() const { return m_pid; }
    const std::string& Name() const { return m_name; }
    const std::string& Path() const { return m_path; }  // full path of the executable
    uint32_t ThreadCount() const { return m_threadCount; }
    pid_t ParentPid() const { return m_parentPid; }
    std::optional<uint32_t> PriorityClass() const { return m_priorityClass; }
    std::optional<int64_t> CreationTime() const { return m_creationTime; }  // seconds since 1970 UTC
    const std::vector<CProcessModule>& Modules() const { return m_modules; }

    // Path up to and including its last "/" (empty when there is none).
    static std::string FolderOf(const std::string& path);
    // The start time of a process in clock ticks after boot; 0 when it is
    // gone. With the pid it tells one process from a later one of the same pid.
    static uint64_t StartTicks(pid_t pid);

    // The readers of the /proc/<pid> files, on their text.
    // Fields of "stat" after the command name, which may itself hold blanks
    // and parentheses: index 0 is the state (field 3 of the file).
    static std::vector<std::string> StatFieldsAfterName(const std::string& stat);
    struct Status {
        std::string name;
        pid_t parentPid = 0;
        uint32_t threadCount = 0;
    };
    static Status ParseStatus(std::istream& status);
    // The files mapped in, each path once, in the order of "maps".
    static std::vector<CProcessModule> ParseMaps(std::istream& maps);

private:
    pid_t m_pid;
    std::string m_name;
    std::string m_path;
    uint32_t m_threadCount = 0;
    pid_t m_parentPid = 0;
    std::optional<uint32_t> m_priorityClass;
    std::optional<int64_t> m_creationTime;
    std::vector<CProcessModule> m_modules;
};
