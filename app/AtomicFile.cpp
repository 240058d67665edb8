/*
 * Writes a whole file through a temporary file in the same folder: the temporary gets a unique
 * random name, is filled and flushed, and is then renamed over the target, so the target is
 * replaced in one step. ResolveFileLinks follows symbolic links first, so the rename replaces the
 * file a link points to rather than the link itself. RemoveStaleTemporaries deletes leftovers of
 * interrupted writes by matching the same ".<name>.tmp<digits>" names. KeepFileAside moves an
 * unreadable file to a timestamped ".damaged-" name and never overwrites an earlier copy.
 */
#include "app/AtomicFile.h"
#include "platform/PathText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>
#include <stdio.h>

#include <cerrno>
#include <ctime>
#include <random>

namespace {

// Opens a new file beside path with a name nobody else uses. The mode is
// filtered by the umask, as for any file the program creates.
int CreateTemporaryBeside(const std::string& path, std::string& tempPath)
{
    const std::string folder = FolderPart(path);
    const std::string name = FileNamePart(path);
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        // O_EXCL makes the open fail with EEXIST when the name is taken, and only that error leads
        // to another try. Any other failure returns -1 with errno set, and so does a run of 100
        // clashes, which leaves errno at EEXIST.
        tempPath = folder + "." + name + ".tmp" + std::to_string(random() % 1000000000u);
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

int WriteAll(int fd, std::string_view data)
{
    // write may take fewer bytes than offered, so the loop continues until nothing is left. EINTR
    // is retried, and any other error is returned as its errno value.
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data.remove_prefix(static_cast<size_t>(written));
    }
    return 0;
}

}  // namespace

std::string ResolveFileLinks(const std::string& path)
{
    std::string current = path;
    // The kernel's own limit on links followed in one look-up.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat status {};
        if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            return current;
        // For a link, st_size is the target's length; 4096 bytes are reserved when it reports
        // zero. readlink adds no terminator, so the string is cut to the returned length.
        std::string target(static_cast<size_t>(status.st_size > 0 ? status.st_size : 4096), '\0');
        const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
        if (length <= 0)
            return current;
        target.resize(static_cast<size_t>(length));
        // A relative target is taken relative to the link's folder. For example, a link
        // "/home/u/a" pointing to "b" continues with FolderPart of the link followed by "b".
        current = target.front() == '/' ? target : FolderPart(current) + target;
    }
    // A chain longer than 40 links gives back the caller's path unchanged.
    return path;
}

int WriteFileAtomically(const std::string& linkPath, std::string_view data)
{
    const std::string path = ResolveFileLinks(linkPath);
    struct stat existing {};
    // These checks happen before any temporary exists, so a refusal leaves nothing to clean up.
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode))
        return EISDIR;
    if (exists && ::access(path.c_str(), W_OK) != 0)
        return errno;

    std::string tempPath;
    const int fd = CreateTemporaryBeside(path, tempPath);
    if (fd < 0)
        return errno;

    int error = WriteAll(fd, data);
    // The temporary keeps the umask-filtered 0666 from creation. Only an existing target's
    // permission bits, including setuid, setgid and sticky, are copied onto it.
    if (!error && exists && ::fchmod(fd, existing.st_mode & 07777) != 0)
        error = errno;
    // The data is flushed before the rename, so the target name never refers to content that is
    // still unwritten.
    if (!error && ::fsync(fd) != 0)
        error = errno;
    // A close error is kept only when no earlier step has already failed.
    if (::close(fd) != 0 && !error)
        error = errno;
    if (!error && ::rename(tempPath.c_str(), path.c_str()) != 0)
        error = errno;
    // The rename is the last step that can fail, so on any error the target is untouched and the
    // temporary is removed.
    if (error) {
        ::unlink(tempPath.c_str());
        return error;
    }
    // Make the rename itself durable; the content is already in place.
    const std::string folder = FolderPart(path).empty() ? std::string(".") : FolderPart(path);
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
    // The entry must be longer than the prefix, with digits only after it. With prefix
    // ".a.xml.tmp", ".a.xml.tmp42" matches, but ".a.xml.tmp" and ".a.xml.tmp4x" do not.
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
    const std::string path = ResolveFileLinks(linkPath);
    // "./" keeps folder + entry a valid relative path when the target has no folder part.
    const std::string folder = FolderPart(path).empty() ? std::string("./") : FolderPart(path);
    const std::string prefix = "." + FileNamePart(path) + ".tmp";
    DIR* listing = ::opendir(folder.c_str());
    if (!listing)
        return 0;
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    int removed = 0;
    while (const dirent* entry = ::readdir(listing)) {
        if (!IsTemporaryOf(entry->d_name, prefix))
            continue;
        const std::string candidate = folder + entry->d_name;
        struct stat status {};
        // lstat does not follow links, so only regular files are removed.
        if (::lstat(candidate.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
            continue;
        // Age is measured from the modification time. With minimumAgeSeconds 3600, a file modified
        // ten minutes ago is kept.
        if (now - static_cast<int64_t>(status.st_mtime) < minimumAgeSeconds)
            continue;
        if (::unlink(candidate.c_str()) == 0)
            ++removed;
    }
    ::closedir(listing);
    return removed;
}

std::string KeepFileAside(const std::string& path, int64_t time, int& error)
{
    const std::time_t seconds = static_cast<std::time_t>(time);
    std::tm parts {};
    localtime_r(&seconds, &parts);
    char stamp[32];
    // The stamp is the local time as year, month and day, a dash, then hours, minutes and seconds.
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &parts);
    const std::string base = path + ".damaged-" + stamp;
    // The first attempt uses the bare name and later ones add "-2" up to "-99", which makes 99
    // names in all.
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
        // Any error other than a taken name ends the search at once.
        if (errno != EEXIST) {
            error = errno;
            return {};
        }
    }
    error = EEXIST;
    return {};
}
