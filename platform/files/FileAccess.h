#pragma once
// What the program folders and the data files need to know from the file
// system: where the running executable is, whether a folder exists or may be
// written, what stands at a file's path.
#include <cstdint>
#include <string>

namespace platform {

// Full path of the running executable (/proc/self/exe); empty when it cannot be read.
std::string ExecutablePath();

// True when the path names a folder (a link to one counts).
bool IsFolder(const std::string& path);

// True when this process may create files in the folder (its effective ids
// and capabilities decide, as for a real write).
bool IsWritableFolder(const std::string& path);

// What stands at a path (a link is followed).
struct PathStatus {
    int error = 0;         // 0, or the errno of the look-up (ENOENT: nothing there)
    bool regular = false;  // a regular file, not a folder or a device
    uint64_t size = 0;     // bytes, for a regular file
};
PathStatus StatusOfPath(const std::string& path);

}  // namespace platform
