#pragma once
// Finding the folder a file path leads to without being led astray by a
// symbolic link somebody else planted.
//
// The path is walked one name at a time, each folder opened beneath the one
// opened before (never looked up by its text again), so a folder renamed or
// replaced while the walk runs cannot redirect it. A symbolic link met on the
// way (also the last name, also a dangling link) is followed only when
//   - the link belongs to this process's effective user or to root, and
//   - every folder on the way to it, the one holding it included, belongs to
//     that user or root and may be changed by no one else: a folder others
//     may write counts only when it is sticky and the name taken from it
//     belongs to the user or root (others cannot rename or remove it then).
// That is the rule of the kernel's protected-links setting made stricter: a
// report written as root never follows a link another user put in /tmp.
// Any other link ends the walk with kUntrustedLinkError.
#include <string>

#include "platform/privileged/UniqueFd.h"

namespace platform {

// Outside the range of errno values, so callers can tell it from them.
inline constexpr int kUntrustedLinkError = 0x10001;

struct PathEnd {
    UniqueFd folder;         // the folder that holds `name` (an O_PATH descriptor)
    std::string folderPath;  // that folder as text, with a trailing "/" ("" for ".")
    std::string name;        // the last name; the file itself may not exist
    // Every folder on the whole way met the rule above for the name taken from
    // it (with no link on the way, an untrusted folder is no error).
    bool wayTrusted = true;
};

// 0, kUntrustedLinkError, or the errno of the step that failed (ELOOP after
// 40 links, EISDIR when the path ends in a folder name such as "." or "/").
int WalkToFile(const std::string& path, PathEnd& end);

// Opens the file for reading through WalkToFile: 0 and `file` set only when
// the whole way is trusted, the last name is no link (O_NOFOLLOW), and the
// open file is a regular file of the effective user or root that neither the
// group nor others may write. EPERM when a check fails.
int OpenTrustedFile(const std::string& path, UniqueFd& file);

}  // namespace platform
