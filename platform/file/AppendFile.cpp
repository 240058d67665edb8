/*
 * Appends one record to a file reached by a checked walk to its folder, separating it from an
 * unterminated last line, and cuts the file back to the length it had before when the write or the
 * close fails.
 */
#include "platform/file/AppendFile.h"
#include "platform/file/PathWalk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace platform {
namespace {

// Short writes continue with the rest and EINTR retries; a write of zero bytes is taken as ENOSPC
// so the loop cannot spin.
int WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (written == 0) return ENOSPC;
        data.remove_prefix(size_t(written));
    }
    return 0;
}

}  // namespace

int AppendWholeOrNothing(const std::string& path, std::string_view data) {
    PathEnd end;
    if (const int error = WalkToFile(path, end)) return error;
    // The length before the write is what a failed write is cut back to.
    const int fd = ::openat(end.folder.Get(), end.name.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    struct stat status {};
    int error = ::fstat(fd, &status) == 0 ? 0 : errno;
    const off_t start = status.st_size;
    std::string record;
    if (!error && start > 0) {
        char last = '\n';
        // The last byte decides the separator: a 10-byte file whose tenth byte is not '\n' gets a
        // '\n' in front of the record, and an empty file gets none.
        if (::pread(fd, &last, 1, start - 1) == 1 && last != '\n') record.push_back('\n');
    }
    record.append(data);
    if (!error) error = WriteAll(fd, record);
    if (error) (void)::ftruncate(fd, start);
    if (::close(fd) != 0 && !error) {
        // A failure only close reports (a network file system) is cut back too.
        error = errno;
        // The file is opened again only to truncate it, as the descriptor used for writing is
        // already closed.
        const int again = ::openat(end.folder.Get(), end.name.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
        if (again >= 0) {
            (void)::ftruncate(again, start);
            ::close(again);
        }
    }
    return error;
}

}  // namespace platform
