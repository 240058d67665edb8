/*
 * Decides whether a file may steer a privileged action by checking the file with lstat and then
 * the folder holding it with stat. The first failed look-up returns its errno, and any failed
 * ownership or mode check returns EPERM.
 */
#include "platform/file/FileTrust.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

bool OwnedByUs(const struct stat& info) { return info.st_uid == geteuid() || info.st_uid == 0; }

}  // namespace

int CheckPrivateFile(const std::string& path) {
    struct stat info{};
    if (lstat(path.c_str(), &info) != 0) return errno;
    // lstat does not follow a link, so a symbolic link at the path fails S_ISREG and is refused
    // with EPERM.
    if (!S_ISREG(info.st_mode) || !OwnedByUs(info) || (info.st_mode & (S_IWGRP | S_IWOTH))) return EPERM;
    // Another user who may write the folder could swap the file.
    const size_t slash = path.find_last_of('/');
    // For "a/b" the folder is "a", for "/b" it is "/", and for a bare "b" it is ".".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct stat folderInfo{};
    if (stat(folder.c_str(), &folderInfo) != 0) return errno;
    const bool sticky = (folderInfo.st_mode & S_ISVTX) != 0;
    // A group- or world-writable folder passes only when sticky.
    if (!OwnedByUs(folderInfo) || ((folderInfo.st_mode & (S_IWGRP | S_IWOTH)) && !sticky)) return EPERM;
    return 0;
}

}  // namespace platform
