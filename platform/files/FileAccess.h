#pragma once
// What the program folders need to know from the file system: where the
// running executable is and whether a folder exists or may be written.
#include <string>

namespace platform {

// Full path of the running executable (/proc/self/exe); empty when it cannot be read.
std::string ExecutablePath();

// True when the path names a folder (a link to one counts).
bool IsFolder(const std::string& path);

// True when this process may create files in the folder (its effective ids
// and capabilities decide, as for a real write).
bool IsWritableFolder(const std::string& path);

}  // namespace platform
