/*
 * Answers simple file-system questions with single stat, faccessat or readlink calls. Each answer
 * is computed fresh, and no state is kept between calls.
 */
#include "platform/files/FileAccess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <cerrno>
#include <system_error>

namespace platform {

std::string ExecutablePath() {
    std::error_code error;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    // A failed read yields an empty string and no exception, as the error_code overload is used.
    return error ? std::string() : path.string();
}

bool IsFolder(const std::string& path) {
    struct stat status {};
    // An empty path is refused before any system call.
    return !path.empty() && stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

PathStatus StatusOfPath(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return {errno, false, 0};
    const bool regular = S_ISREG(status.st_mode);
    // A folder or device reports success with size 0.
    return {0, regular, regular ? uint64_t(status.st_size) : 0};
}

bool IsWritableFolder(const std::string& path) {
    // AT_EACCESS makes the check use the effective ids rather than the real ones.
    return !path.empty() && faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

}  // namespace platform
