#include "platform/file/AppendFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace platform {
namespace {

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
    // The length before the write is what a failed write is cut back to.
    const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    struct stat status {};
    int error = ::fstat(fd, &status) == 0 ? 0 : errno;
    const off_t start = status.st_size;
    std::string record;
    if (!error && start > 0) {
        char last = '\n';
        if (::pread(fd, &last, 1, start - 1) == 1 && last != '\n') record = "\n";
    }
    record.append(data);
    if (!error) error = WriteAll(fd, record);
    if (error) (void)::ftruncate(fd, start);
    if (::close(fd) != 0 && !error) {
        error = errno;
        (void)::truncate(path.c_str(), start);
    }
    return error;
}

}  // namespace platform
