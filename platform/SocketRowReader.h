#pragma once
// A source of raw socket rows for one table kind, without owner ids. The
// sock_diag and /proc/net readers implement it; OwnedSocketTable combines a
// reader with the owner map.
#include <memory>
#include <vector>

#include "platform/SocketTable.h"

namespace platform {

class SocketRowReader {
public:
    virtual ~SocketRowReader() = default;
    // Replaces `rows` with the table's rows (pid -1); 0 or the errno.
    virtual int ReadRows(SocketTableKind kind, std::vector<SocketRow>& rows) = 0;
    // Whether TCP rows carry traffic counters; a reader without them ignores it.
    virtual void SetTrafficWanted(bool) {}
};

// Error codes by which a reader says it cannot read this kind of table at all
// (as opposed to a read that failed this time).
bool IsUnsupportedTableError(int error);

// A socket table reading from `primary`; a kind of table the primary cannot
// read at all is read from `fallback` (when given) from then on. Owners come
// from /proc, resets go through sock_diag.
std::unique_ptr<ISocketTable> CreateSocketTable(std::unique_ptr<SocketRowReader> primary,
                                                std::unique_ptr<SocketRowReader> fallback);

}  // namespace platform
