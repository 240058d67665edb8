/*
 * Walks a path one name at a time, each folder opened with openat beneath the descriptor of the
 * one before. A queue of names is consumed front first, and a followed link pushes its target's
 * names onto the front. A `trusted` flag latches false at the first unsafe step, and from then on
 * any link ends the walk. OpenTrustedFile builds on WalkToFile, opening the last name in the
 * folder it returns and checking the open file with fstat.
 */
#include "platform/file/PathWalk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <string_view>

namespace platform {
namespace {

// The kernel's own limit on links followed in one look-up.
constexpr int kMaxLinks = 40;

// Root-owned entries count as safe, so system folders such as "/" and "/usr" pass.
bool OwnedByUserOrRoot(const struct stat& info) { return info.st_uid == geteuid() || info.st_uid == 0; }

// Whether no other user can rename, remove or replace `entry` in `folder`.
bool SafeStep(const struct stat& folder, const struct stat& entry) {
    if (!OwnedByUserOrRoot(folder)) return false;
    if ((folder.st_mode & (S_IWGRP | S_IWOTH)) == 0) return true;
    // In a sticky folder only the owner of a name (or of the folder) may move it.
    return (folder.st_mode & S_ISVTX) != 0 && OwnedByUserOrRoot(entry);
}

// Empty names from repeated or edge slashes are dropped. For example, "/a//b/" gives "a", "b", and
// "/" alone gives no names.
std::deque<std::string> Names(std::string_view path) {
    std::deque<std::string> names;
    size_t start = 0;
    while (start < path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) slash = path.size();
        if (slash > start) names.emplace_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return names;
}

// The buffer is one byte longer than the size lstat reported. A result that fills it may be cut
// short, so the buffer doubles and the read repeats.
int ReadLinkAt(int folder, const std::string& name, size_t sizeHint, std::string& target) {
    std::string buffer(sizeHint + 1, '\0');
    for (;;) {
        const ssize_t length = readlinkat(folder, name.c_str(), buffer.data(), buffer.size());
        if (length < 0) return errno;
        if (size_t(length) < buffer.size()) {
            target.assign(buffer.data(), size_t(length));
            return 0;
        }
        buffer.resize(buffer.size() * 2);  // the link grew since it was looked at
    }
}

// One folder of the walk, opened, with what fstat said of it.
struct Folder {
    UniqueFd fd;
    struct stat info {};
    std::string path;  // with a trailing "/", "" for the current folder

    // O_NOFOLLOW makes a link in place of a folder fail the open rather than be followed.
    int Open(int parent, const char* name, std::string text) {
        fd.Reset(openat(parent, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd.Valid() || fstat(fd.Get(), &info) != 0) return errno;
        path = std::move(text);
        return 0;
    }
};

}  // namespace

int WalkToFile(const std::string& path, PathEnd& end) {
    if (path.empty()) return ENOENT;
    std::deque<std::string> names = Names(path);
    // Not const: a link met as the last name whose target ends in "/" sets it.
    bool endsInFolder = path.back() == '/';
    const bool absolute = path.front() == '/';
    Folder folder;
    // The walk starts at "/" for an absolute path, else at the current folder, whose text is "".
    if (int error = folder.Open(AT_FDCWD, absolute ? "/" : ".", absolute ? "/" : "")) return error;
    bool trusted = true;
    int links = 0;
    while (!names.empty()) {
        const std::string name = std::move(names.front());
        names.pop_front();
        const bool last = names.empty() && !endsInFolder;
        // A "." is skipped unless it ends the path, and a ".." that ends the path names a folder.
        // In both cases that ends the walk with EISDIR. For example, "a/." and "a/./" both return
        // EISDIR.
        if (name == "." || (name == ".." && last)) {
            if (last || (names.empty() && endsInFolder)) return EISDIR;
            continue;
        }
        struct stat info {};
        if (fstatat(folder.fd.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            // Only a missing last name is acceptable. The caller then gets its folder and may
            // create the file there, and a dangling link reaches this point through its target.
            if (errno != ENOENT || !last) return errno;
            end.folder = std::move(folder.fd);
            end.folderPath = folder.path;
            end.name = name;
            end.wayTrusted = trusted;
            return 0;
        }
        // Once false, the flag stays false for the rest of the walk, including after a jump back
        // to "/".
        trusted = trusted && SafeStep(folder.info, info);
        if (S_ISLNK(info.st_mode)) {
            if (!trusted || !OwnedByUserOrRoot(info)) return kUntrustedLinkError;
            // The count covers the whole walk, so the 41st link of any chain returns ELOOP.
            if (++links > kMaxLinks) return ELOOP;
            std::string target;
            if (int error = ReadLinkAt(folder.fd.Get(), name, size_t(info.st_size), target)) return error;
            if (target.empty()) return ENOENT;
            // For example, a last name "x" linking to "dir/" now counts as a folder, so the walk
            // ends in EISDIR or ENOTDIR.
            if (names.empty() && target.back() == '/') endsInFolder = true;
            std::deque<std::string> more = Names(target);
            // The target's names go in front of those still left. Walking "a/l/f" with "l"
            // pointing to "b/c" leaves the queue "b", "c", "f".
            names.insert(names.begin(), more.begin(), more.end());
            // A relative target is resolved from the folder holding the link, and an absolute one
            // from a freshly opened "/".
            if (target.front() == '/') {
                if (int error = folder.Open(AT_FDCWD, "/", "/")) return error;
            }
            continue;
        }
        if (last) {
            if (S_ISDIR(info.st_mode)) return EISDIR;
            end.folder = std::move(folder.fd);
            end.folderPath = folder.path;
            end.name = name;
            end.wayTrusted = trusted;
            return 0;
        }
        // A plain file in the middle of the path, or before a trailing "/", ends the walk.
        if (!S_ISDIR(info.st_mode)) return ENOTDIR;
        Folder next;
        // O_NOFOLLOW: a folder swapped for a link since fstatat fails here.
        if (int error = next.Open(folder.fd.Get(), name.c_str(), folder.path + name + "/")) return error;
        folder = std::move(next);
    }
    return EISDIR;  // the path ended in a folder
}

// Returns EPERM for every refusal, including an untrusted link on the way and any untrusted folder
// even with no link.
int OpenTrustedFile(const std::string& path, UniqueFd& file) {
    PathEnd end;
    if (int error = WalkToFile(path, end)) return error == kUntrustedLinkError ? EPERM : error;
    if (!end.wayTrusted) return EPERM;
    UniqueFd opened(openat(end.folder.Get(), end.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    // With O_NOFOLLOW, ELOOP means the last name is a symbolic link, which is refused as
    // untrusted.
    if (!opened.Valid()) return errno == ELOOP ? EPERM : errno;
    struct stat info {};
    if (fstat(opened.Get(), &info) != 0) return errno;
    if (!S_ISREG(info.st_mode) || !OwnedByUserOrRoot(info) || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return EPERM;
    file = std::move(opened);
    return 0;
}

}  // namespace platform
