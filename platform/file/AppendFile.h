#pragma once
// Appending one record to a text file so that it lands whole or not at all.
#include <string>
#include <string_view>

namespace platform {

// Appends `data` to the file at `path` (created when missing). When the write
// cannot complete (a full disk, a quota) the file is cut back to its length
// before the call, so no half record is left for the next one to join. When
// the file does not end with a line feed (a crash in the middle of a record
// long ago), a line feed is written first so `data` starts on its own line.
// Returns 0, or the errno value of the failure.
int AppendWholeOrNothing(const std::string& path, std::string_view data);

}  // namespace platform
