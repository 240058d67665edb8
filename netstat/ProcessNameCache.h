#pragma once
// Name, executable path and parent of the process owning a connection, as
// the connections view stores them in a new record. Many records share a
// process, so the answers are kept per process: an entry is keyed by pid and
// the process's start time, which a reused pid never repeats. Checking it
// costs one read of /proc/<pid>/stat instead of a full look-up, and is done
// once per pid in each refresh pass.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <unordered_map>

struct CProcessName {
    std::string name;
    std::string path;
    int32_t parentPid = -1;
};

class IProcessNames {
public:
    virtual ~IProcessNames() = default;
    // Empty fields for pid 0, a negative pid or a process that is gone.
    virtual CProcessName Find(int32_t pid) = 0;
    // A refresh pass begins: what was checked in the previous one is checked again.
    virtual void NewPass() {}
};

class CProcessNameCache : public IProcessNames {
public:
    CProcessName Find(int32_t pid) override;
    void NewPass() override { ++m_pass; }

private:
    struct Entry {
        uint64_t startTicks = 0;
        uint64_t checkedInPass = 0;
        CProcessName process;
    };
    std::unordered_map<int32_t, Entry> m_entries;
    uint64_t m_pass = 1;
};
