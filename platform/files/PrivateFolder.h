#pragma once
// A folder no other user can reach, for the single-instance lock and socket:
// a name there cannot be taken, swapped or spoofed by anyone else.
#include <string>

namespace platform {

// $XDG_RUNTIME_DIR when it is a folder (not a link) of the effective user
// with mode 0700, else "larkspur-runtime" under the user's cache folder
// ($XDG_CACHE_HOME, or ~/.cache), made with mode 0700 when missing; the
// folders on the way to it must be the user's or root's and writable by no
// one else. No trailing "/". Empty when neither can be had: never a shared
// folder such as /tmp.
std::string PrivateRuntimeFolder();

// True when nothing has the name, or a file of this user does (a link never
// counts as one); false for anything of another user.
bool NoneOrOwnFile(const std::string& path);

}  // namespace platform
