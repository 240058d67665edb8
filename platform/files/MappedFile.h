#pragma once
// A whole file mapped read-only into memory. Its pages are shared with every
// other process that maps the same file and are read from disk only when
// touched, so a large look-up table costs nothing to open. Files meant to be
// mapped are replaced by renaming a new one over them, never rewritten in
// place: the mapping keeps the old file, whereas one cut short while mapped
// would fault on the first read past its new end.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace platform {

class CMappedFile {
public:
    CMappedFile() = default;
    ~CMappedFile() { Close(); }
    CMappedFile(const CMappedFile&) = delete;
    CMappedFile& operator=(const CMappedFile&) = delete;
    CMappedFile(CMappedFile&& other) noexcept { *this = static_cast<CMappedFile&&>(other); }
    CMappedFile& operator=(CMappedFile&& other) noexcept;

    // Maps the file; 0 on success, else the errno of the step that failed
    // (EINVAL for something that is not a regular file). An empty file maps
    // to an empty span.
    int Open(const std::string& path);
    void Close();

    std::span<const uint8_t> Bytes() const { return {m_data, m_size}; }
    bool IsOpen() const { return m_open; }

private:
    const uint8_t* m_data = nullptr;
    size_t m_size = 0;
    bool m_open = false;
};

}  // namespace platform
