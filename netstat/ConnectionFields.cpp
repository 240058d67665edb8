/*
 * Derives the shown state, the pid text and the owner's process fields of a connection record from
 * its own fields and a process-name lookup.
 */
#include "netstat/ConnectionFields.h"

#include "netstat/ProcessNameCache.h"

uint32_t ShownState(const CConnection& record) {
    // For example, a record closed while ESTABLISHED has state kStateNone and lastState
    // ESTABLISHED, and it shows ESTABLISHED.
    return record.status == kStatusClosed && record.state == kStateNone ? record.lastState : record.state;
}

std::string PidText(const CConnection& record, bool pidAvailable) {
    if (pidAvailable && record.pid < 0) return {};
    // Without owners, pid -1 becomes "4294967295".
    return std::to_string(uint32_t(record.pid));
}

void FillProcessFields(CConnection& record, IProcessNames& processes, const std::string& notAvailable) {
    // Records with no owner return here before any lookup, so their process fields stay as they
    // were.
    if (record.pid < 0) return;
    const CProcessName process = processes.Find(record.pid);
    record.processName = process.name.empty() ? notAvailable : process.name;
    record.processPath = process.path;
    record.parentPid = process.parentPid;
}
