#pragma once
// Whether a file may steer a privileged action: it must belong to the
// effective user (or to root) and must not be writable by anyone else.
#include <string>

namespace platform {

// 0 when the file may be trusted; EPERM when another user owns it or group
// or others may write it (or the folder it is in lets others replace it);
// else the errno of the look-up (ENOENT for a missing file).
int CheckPrivateFile(const std::string& path);

}  // namespace platform
