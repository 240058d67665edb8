/*
 * Chooses a folder only the effective user can reach: $XDG_RUNTIME_DIR when private, else a folder
 * it creates under the cache folder. The result is checked with lstat and mode 077, and WalkToFile
 * then confirms that no other user can change any folder on the way. NoneOrOwnFile then vets names
 * inside that folder.
 */
#include "platform/files/PrivateFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/file/PathWalk.h"

namespace platform {
namespace {

// Only absolute values count, so an unset, empty or relative variable gives nullptr.
const char* Environment(const char* name) {
    const char* value = std::getenv(name);
    return value && *value == '/' ? value : nullptr;
}

// lstat means a link to a private folder does not count.
bool IsPrivateFolder(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
           (info.st_mode & 077) == 0;
}

// Makes `path` (and its missing parents) with mode 0700.
bool MakeFolders(const std::string& path) {
    // On ENOENT the parent is made first and the mkdir retried. For "/h/.cache/larkspur-runtime"
    // with ".cache" missing, that creates ".cache" and then the folder. EEXIST counts as success
    // even for a non-folder, which IsPrivateFolder rejects later.
    if (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) return true;
    if (errno != ENOENT) return false;
    const size_t slash = path.find_last_of('/');
    // The recursion stops at "/" or a name with no slash, since neither has a parent to create.
    if (slash == 0 || slash == std::string::npos || !MakeFolders(path.substr(0, slash))) return false;
    return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

std::string CacheFolder() {
    if (const char* cache = Environment("XDG_CACHE_HOME")) return cache;
    if (const char* home = Environment("HOME")) return std::string(home) + "/.cache";
    return {};
}

}  // namespace

std::string PrivateRuntimeFolder() {
    if (const char* runtime = Environment("XDG_RUNTIME_DIR"); runtime && IsPrivateFolder(runtime)) return runtime;
    const std::string cache = CacheFolder();
    if (cache.empty()) return {};
    const std::string folder = cache + "/larkspur-runtime";
    if (!MakeFolders(folder)) return {};
    // A folder the user made before with a looser mode is tightened.
    struct stat info {};
    // Only a folder the user owns is tightened; one of another user fails the next check.
    if (lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
        (info.st_mode & 077) != 0)
        chmod(folder.c_str(), 0700);
    if (!IsPrivateFolder(folder)) return {};
    // Nobody else may rename the folder away and put another in its place.
    PathEnd end;
    // The "lock" name need not exist: WalkToFile accepts a missing last name, and only the way to
    // it is judged.
    if (WalkToFile(folder + "/lock", end) != 0 || !end.wayTrusted) return {};
    return folder;
}

bool NoneOrOwnFile(const std::string& path) {
    struct stat info {};
    // Any look-up error other than ENOENT, such as EACCES, counts as not acceptable.
    if (lstat(path.c_str(), &info) != 0) return errno == ENOENT;
    return !S_ISLNK(info.st_mode) && !S_ISDIR(info.st_mode) && info.st_uid == geteuid();
}

}  // namespace platform
