// libFuzzer target: the text of /proc/net/{tcp,tcp6,udp,udp6} read as each
// of the four tables.
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/proc/ProcNetRows.h"

// Feeds the same text to the /proc/net table parser once per table kind and aborts on any row
// breaking a bound. Rows are cleared before each kind, so every check sees only that kind's rows.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<platform::SocketRow> rows;
    for (int kind = 0; kind < platform::kSocketTableKinds; ++kind) {
        rows.clear();
        platform::ParseProcNetTable(text, static_cast<platform::SocketTableKind>(kind), rows);
        // Every row must have a state no later than kTcpTimeWait, and its ipv6 flag must match the
        // table: set for tcp6 and udp6 only.
        for (const platform::SocketRow& row : rows)
            if (row.state > platform::kTcpTimeWait || row.ipv6 != (kind == platform::kTcp6 || kind == platform::kUdp6))
                std::abort();
    }
    return 0;
}
