#pragma once
// Files the program writes for the user are never left half-written, and a
// file it could not read is never overwritten:
// - WriteFileAtomically puts the data in a temporary file beside the target,
//   flushes it and renames it over the target, so readers see the old content
//   or the new one. A symbolic link (a dotfile manager's) stays a link: the
//   file it points to is the one replaced, with the temporary file in that
//   file's folder so the rename never crosses file systems. A link is
//   followed only where no other user could have planted or changed it
//   (platform/file/PathWalk.h); any other link refuses the write with
//   platform::kUntrustedLinkError, so a report written as root cannot be
//   steered into root's own files.
// - A kill between creating and renaming leaves ".<name>.tmp<digits>" behind;
//   RemoveStaleTemporaries removes such files of one target at start.
// - KeepFileAside renames a damaged file beside itself with a time stamp, so
//   its bytes survive when the program starts over with defaults.
#include <cstdint>
#include <string>
#include <string_view>

// Returns 0 on success, else the errno value of the step that failed (the
// target is then untouched and no temporary file is left behind). An existing
// target keeps its permission bits; one the user may not write is refused
// with EACCES, as writing it in place would be.
int WriteFileAtomically(const std::string& path, std::string_view data);

// Removes the temporary files WriteFileAtomically leaves for `path` when it is
// killed, those last changed at least `minimumAgeSeconds` ago (younger ones may
// belong to a save under way in another instance). Returns how many went.
int RemoveStaleTemporaries(const std::string& path, int64_t minimumAgeSeconds = 60);

// Renames `path` to "<path>.damaged-YYYYMMDD-HHMMSS" (local time of `time`,
// seconds since 1970; "-2", "-3" ... appended when taken) without replacing
// anything. Returns the new path, or empty with `error` set to the errno.
std::string KeepFileAside(const std::string& path, int64_t time, int& error);
