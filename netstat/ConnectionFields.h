#pragma once
// What the connections list, its property bar and the command-line report
// show of a record where they must agree: the state a row shows, the pid
// text and the owner's process fields.
#include <cstdint>
#include <string>

#include "netstat/Connection.h"

class IProcessNames;

// A closed record shows the state it was last seen in; the record itself
// carries state 0 from then on, as rules and the log expect.
uint32_t ShownState(const CConnection& record);

// The pid column. A socket no process owns (the kernel's own, time-wait and
// half-closed sockets) has an empty cell when the table gives owners; the
// unsigned form of -1 is kept for a table that gives no owners at all.
std::string PidText(const CConnection& record, bool pidAvailable);

// Process name (`notAvailable` when the process is gone), path and parent of
// the record's owner; a socket with no owner keeps them empty and asks nothing.
void FillProcessFields(CConnection& record, IProcessNames& processes, const std::string& notAvailable);
