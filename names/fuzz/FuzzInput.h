#pragma once
// Hands a fuzzer's input to a loader as a file: the loaders take paths, so the
// bytes go into an anonymous memory file reached through /proc/self/fd.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/IpAddress.h"

class CFuzzFile {
public:
    CFuzzFile(const uint8_t* data, size_t size) : m_fd(memfd_create("fuzz-input", 0)) {
        if (m_fd < 0) std::abort();
        for (size_t written = 0; written < size;) {
            const ssize_t got = write(m_fd, data + written, size - written);
            if (got <= 0) std::abort();
            written += static_cast<size_t>(got);
        }
    }
    ~CFuzzFile() { close(m_fd); }
    std::string Path() const { return "/proc/self/fd/" + std::to_string(m_fd); }

private:
    int m_fd;
};

// Addresses made from the input's own bytes, so that look-ups go where the
// loaded prefixes are.
template <typename Visit>
void ForEachAddressIn(const uint8_t* data, size_t size, Visit visit) {
    uint8_t bytes[16] = {};
    for (size_t offset = 0; offset < size; offset += 7) {
        for (size_t i = 0; i < 16; ++i) bytes[i] = offset + i < size ? data[offset + i] : 0;
        visit(CIpAddress::FromIpv6(bytes));
        CIpAddress ipv4;
        std::copy_n(bytes, 4, ipv4.address.begin());
        visit(ipv4);
    }
}
