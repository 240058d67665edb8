#pragma once
// The optional traffic columns of the connections list, after the list's own
// columns: what each shows of a record's traffic, as text and as the raw
// value it sorts by. Used by the list and by the command-line report.
#include <cstdint>
#include <string>

#include "netstat/Connection.h"

enum TrafficColumn : int {
    kTrafficBytesSent,
    kTrafficBytesReceived,
    kTrafficSendRate,
    kTrafficReceiveRate,
    kTrafficRtt,
    kTrafficRetransmissions,
    kTrafficColumnCount
};

struct TrafficColumnDef {
    const char* key;   // report column key
    uint32_t title;    // language text
    int width;         // default width in the list
    bool numeric;      // a plain number (rates carry their unit)
};
extern const TrafficColumnDef kTrafficColumns[kTrafficColumnCount];

// Shown columns as a bit set (bit n: column n), as the settings keep them.
constexpr uint32_t TrafficColumnBit(int column) { return 1u << column; }
constexpr uint32_t kAllTrafficColumns = (1u << kTrafficColumnCount) - 1;

// The raw value: bytes, bytes per second, microseconds or a count; 0 when
// the record's counters are not known.
uint64_t TrafficValue(const CConnectionTraffic& traffic, int column);
// The text of the column; empty when the counters are not known.
std::string TrafficText(const CConnectionTraffic& traffic, int column);
// "512 B/s", "1.5 KB/s", "12.3 MB/s" (units of 1024).
std::string RateText(uint64_t bytesPerSecond);
