#pragma once
// The helper's life: greet, then answer one request at a time on the pipe
// until it closes, its reader sends something that cannot be framed, or it
// stays silent for the idle time.
#include <chrono>

#include "platform/privileged/PrivilegedOps.h"

namespace helper {

inline constexpr std::chrono::milliseconds kIdleTimeout = std::chrono::minutes(10);

// Runs on `channel` (a connected Unix stream socket). Returns the exit code:
// 0 for a closed pipe or the idle time-out, 1 when the pipe failed or was
// sent an oversized frame.
int RunHelper(int channel, platform::PrivilegedClass allowed, std::chrono::milliseconds idle = kIdleTimeout);

}  // namespace helper
