/*
 * Maps a whole regular file read-only and private, keeping only the pointer, length and an open
 * flag. Open always calls Close first, so a reused object never leaks an old mapping, and the
 * descriptor is closed as soon as the mapping exists.
 */
#include "platform/files/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

// The source is emptied so its destructor unmaps nothing that this object now owns.
CMappedFile& CMappedFile::operator=(CMappedFile&& other) noexcept {
    if (this != &other) {
        Close();
        m_data = other.m_data;
        m_size = other.m_size;
        m_open = other.m_open;
        other.m_data = nullptr;
        other.m_size = 0;
        other.m_open = false;
    }
    return *this;
}

int CMappedFile::Open(const std::string& path) {
    Close();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat status {};
    int error = 0;
    if (fstat(fd, &status) != 0) {
        error = errno;
    } else if (!S_ISREG(status.st_mode) || status.st_size < 0) {
        error = EINVAL;
    } else if (status.st_size > 0) {
        void* data = mmap(nullptr, static_cast<size_t>(status.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (data == MAP_FAILED) {
            error = errno;
        } else {
            m_data = static_cast<const uint8_t*>(data);
            m_size = static_cast<size_t>(status.st_size);
        }
    }
    // Closing happens on every branch after the open succeeded, so no descriptor leaks.
    close(fd);  // the mapping keeps the file
    m_open = error == 0;
    return error;
}

void CMappedFile::Close() {
    // munmap needs the same pointer and length that mmap returned, hence the const_cast and
    // m_size.
    if (m_data) munmap(const_cast<uint8_t*>(m_data), m_size);
    m_data = nullptr;
    m_size = 0;
    m_open = false;
}

}  // namespace platform
