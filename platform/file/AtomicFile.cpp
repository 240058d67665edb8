/*
 * Replaces a file's content with one rename, removes temporaries left by interrupted replacements,
 * and moves a damaged file aside under a time-stamped name. WriteFileAtomically writes a new
 * temporary in the target's folder, carries over the old permission bits, syncs it, renames it
 * over the name and syncs the folder; when any step fails the temporary is unlinked and the old
 * file stays as it was. RemoveStaleTemporaries finds those temporaries by their name pattern and
 * age. KeepFileAside renames without replacing, trying numbered names while a name is taken.
 */
#include "platform/file/AtomicFile.h"
#include "platform/file/PathWalk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>
#include <stdio.h>

#include <cerrno>
#include <ctime>
#include <random>

namespace {

// Opens a new file in `folder` beside `name`, with a name nobody else uses.
// The mode is filtered by the umask, as for any file the program creates.
int CreateTemporaryBeside(int folder, const std::string& name, std::string& tempName)
{
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Names are "." + name + ".tmp" and up to nine decimal digits; O_EXCL turns a clash into
        // EEXIST, which retries with a new number up to 100 times, while any other error ends at
        // once.
        tempName = "." + name + ".tmp" + std::to_string(random() % 1000000000u);
        const int fd = ::openat(folder, tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

int WriteAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // A short write continues with the rest of the data.
        data.remove_prefix(static_cast<size_t>(written));
    }
    return 0;
}

}  // namespace

int WriteFileAtomically(const std::string& linkPath, std::string_view data)
{
    platform::PathEnd end;
    if (const int error = platform::WalkToFile(linkPath, end))
        return error;
    const int folder = end.folder.Get();
    struct stat existing {};
    // The name itself is examined, not what a link points to; a missing name gives a new file
    // whose mode is only filtered by the umask.
    const bool exists = ::fstatat(folder, end.name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && S_ISDIR(existing.st_mode))
        return EISDIR;
    // Write permission on the existing file is checked up front, since the rename itself only
    // needs rights on the folder.
    if (exists && ::faccessat(folder, end.name.c_str(), W_OK, 0) != 0)
        return errno;

    std::string tempName;
    const int fd = CreateTemporaryBeside(folder, end.name, tempName);
    if (fd < 0)
        return errno;

    int error = WriteAll(fd, data);
    // Only the permission bits of the old file are carried over; the temporary belongs to the user
    // of this process.
    if (!error && exists && ::fchmod(fd, existing.st_mode & 07777) != 0)
        error = errno;
    // The content is synced before the rename, so the name never points at data not yet on disk.
    if (!error && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && !error)
        error = errno;
    // renameat replaces whatever has the name by then, a link included, and
    // never writes through one.
    if (!error && ::renameat(folder, tempName.c_str(), folder, end.name.c_str()) != 0)
        error = errno;
    if (error) {
        ::unlinkat(folder, tempName.c_str(), 0);
        return error;
    }
    // Make the rename itself durable; the content is already in place.
    const int folderFd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return 0;
}

namespace {

// ".<name>.tmp" followed by digits only: the names CreateTemporaryBeside makes.
bool IsTemporaryOf(const std::string& entry, const std::string& prefix)
{
    if (entry.size() <= prefix.size() || entry.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (size_t i = prefix.size(); i < entry.size(); ++i)
        if (entry[i] < '0' || entry[i] > '9')
            return false;
    return true;
}

}  // namespace

int RemoveStaleTemporaries(const std::string& linkPath, int64_t minimumAgeSeconds)
{
    platform::PathEnd end;
    // A path whose folder cannot be walked to counts as nothing removed, not as an error.
    if (platform::WalkToFile(linkPath, end) != 0)
        return 0;
    const std::string prefix = "." + end.name + ".tmp";
    const int listingFd = ::openat(end.folder.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = listingFd >= 0 ? ::fdopendir(listingFd) : nullptr;
    if (!listing) {
        if (listingFd >= 0)
            ::close(listingFd);
        return 0;
    }
    const int folder = ::dirfd(listing);
    // Age is the wall-clock time since the last modification: with minimumAgeSeconds 3600, a
    // temporary last written ten minutes ago is kept.
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    int removed = 0;
    while (const dirent* entry = ::readdir(listing)) {
        if (!IsTemporaryOf(entry->d_name, prefix))
            continue;
        struct stat status {};
        // Only regular files go, so a link or directory that happens to match the pattern is left
        // alone.
        if (::fstatat(folder, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode))
            continue;
        if (now - static_cast<int64_t>(status.st_mtime) < minimumAgeSeconds)
            continue;
        if (::unlinkat(folder, entry->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(listing);
    return removed;
}

// The copy is named path + ".damaged-" + the local time as YYYYMMDD-HHMMSS, then with "-2" up to
// "-99" while names are taken; when all 99 are taken the result is EEXIST with an empty name.
std::string KeepFileAside(const std::string& path, int64_t time, int& error)
{
    const std::time_t seconds = static_cast<std::time_t>(time);
    std::tm parts {};
    localtime_r(&seconds, &parts);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &parts);
    const std::string base = path + ".damaged-" + stamp;
    for (int attempt = 1; attempt < 100; ++attempt) {
        const std::string copy = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        // Never replaces an older copy kept aside in the same second.
        int result = ::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, copy.c_str(), RENAME_NOREPLACE);
        if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without the no-replace flag: a hard link fails
            // on an existing name just the same.
            result = ::link(path.c_str(), copy.c_str());
            if (result == 0)
                ::unlink(path.c_str());
        }
        if (result == 0) {
            error = 0;
            return copy;
        }
        // Any error other than a name clash ends the attempts with that errno.
        if (errno != EEXIST) {
            error = errno;
            return {};
        }
    }
    error = EEXIST;
    return {};
}
