#pragma once
// A source of raw socket rows for one table kind, without owner ids. The
// sock_diag and /proc/net readers implement it; OwnedSocketTable combines a
// reader with the owner map.
#include <vector>

#include "platform/SocketTable.h"

namespace platform {

class SocketRowReader {
public:
    virtual ~SocketRowReader() = default;
    // Replaces `rows` with the table's rows (pid -1); 0 or the errno.
    virtual int ReadRows(SocketTableKind kind, std::vector<SocketRow>& rows) = 0;
};

// Error codes by which a reader says it cannot read this kind of table at all
// (as opposed to a read that failed this time).
bool IsUnsupportedTableError(int error);

}  // namespace platform
