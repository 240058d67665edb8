#pragma once
// Whether a program is one only root or the user can have put there: what
// the window hands to pkexec must be, since pkexec runs it as root once the
// user has authenticated, and anyone who could swap the file or a folder on
// its way in the meantime would run their own code as root.
#include <sys/types.h>

#include <string>

namespace platform {

// Resolves `path` (absolute; links followed) into `resolved` and checks it:
// a regular executable file, and it and every folder from "/" down to it
// owned by root or `user` and writable by no other user (group write only
// for group root). A sticky folder others may write (such as /tmp) passes
// when the entry inside it is owned by root or `user`, since nobody else may
// rename or remove that entry. 0, or an errno with `why`: EINVAL for a
// relative path, EPERM for a place others may change, ENOENT and the like.
int CheckTrustedProgram(const std::string& path, uid_t user, std::string& resolved, std::string& why);

}  // namespace platform
