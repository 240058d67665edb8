/*
 * Checks a program path before it is run as root. The path is resolved with realpath, then the
 * file and each folder from its parent up to "/" are examined with lstat. Any entry that someone
 * other than root or the given user could change fails the check. Errors come back as errno values
 * with a message in `why`, and `resolved` is filled only on success.
 */
#include "platform/privileged/TrustedProgram.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace platform {
namespace {

bool OwnedByUs(const struct stat& status, uid_t user) { return status.st_uid == 0 || status.st_uid == user; }

bool OthersMayWrite(const struct stat& status) {
    // Group write counts only when the group is not root's group 0.
    return (status.st_mode & S_IWOTH) || ((status.st_mode & S_IWGRP) && status.st_gid != 0);
}

}  // namespace

int CheckTrustedProgram(const std::string& path, uid_t user, std::string& resolved, std::string& why) {
    resolved.clear();
    if (path.empty() || path.front() != '/') {
        why = "not an absolute path: " + path;
        return EINVAL;
    }
    char real[PATH_MAX];
    // realpath fails with errno set, which is saved before building the message can disturb it.
    if (!realpath(path.c_str(), real)) {
        const int error = errno;
        why = path + " cannot be found";
        return error;
    }
    const std::string target = real;
    struct stat file {};
    // lstat on the realpath result, so a link left here would fail the regular-file test.
    if (lstat(target.c_str(), &file) != 0 || !S_ISREG(file.st_mode) || !(file.st_mode & S_IXUSR)) {
        why = target + " is not an executable file";
        return EACCES;
    }
    if (!OwnedByUs(file, user) || OthersMayWrite(file)) {
        why = target + " may be changed by another user";
        return EPERM;
    }
    // Every folder on the way; `entry` is what the folder holds next on it.
    const struct stat* entry = &file;
    // Two slots used in turn: the current folder is filled into one while `entry` still points at
    // the child's stat in the other.
    struct stat folders[2] = {};
    std::string folder = target;
    for (int turn = 0; folder != "/"; ++turn) {
        const size_t slash = folder.find_last_of('/');
        // "/usr/bin/tool" becomes "/usr/bin", then "/usr", then "/" once the only slash left is at
        // index 0, which ends the loop.
        folder = slash == 0 ? "/" : folder.substr(0, slash);
        struct stat& status = folders[turn % 2];
        if (lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
            why = folder + " cannot be checked";
            return EACCES;
        }
        // A sticky folder that others may write passes only when the child it holds on the path is
        // owned by root or `user`.
        const bool stickyShared = (status.st_mode & S_ISVTX) && OwnedByUs(*entry, user);
        if (!OwnedByUs(status, user) || (OthersMayWrite(status) && !stickyShared)) {
            why = target + " lies in " + folder + ", which another user may change";
            return EPERM;
        }
        entry = &status;
    }
    resolved = target;
    return 0;
}

}  // namespace platform
