/*
 * Turns the kernel's text socket tables (tcp, tcp6, udp, udp6 under a given net folder) into
 * SocketRow values. ReadRows reads the whole file into the reused m_text buffer and hands it to
 * ParseProcNetTable, which walks it line by line with a cursor. A line that does not parse is
 * skipped rather than ending the table. Addresses and ports are parsed from fixed-width hex, queue
 * and timer fields are stepped over, and the inode is read as decimal. TCP rows in the close state
 * are left out, and UDP rows get their remote end cleared and are reported as listening. Only a
 * failure to open or read the file produces an error; malformed content never does.
 */
#include "platform/proc/ProcNetRows.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

// The name appended to the net folder; any kind other than the first three reads udp6.
const char* FileName(SocketTableKind kind) {
    switch (kind) {
    case kTcp4: return "/tcp";
    case kTcp6: return "/tcp6";
    case kUdp4: return "/udp";
    default: return "/udp6";
    }
}

// Reads until end of file, because such files can come in several pieces. An interrupted read is
// retried, and any other failure closes the descriptor and returns errno.
int ReadWholeFile(const std::string& path, std::string& text) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    text.clear();
    char chunk[64 * 1024];
    for (;;) {
        ssize_t length = read(fd, chunk, sizeof chunk);
        if (length < 0) {
            if (errno == EINTR) continue;
            int error = errno;
            close(fd);
            return error;
        }
        if (length == 0) break;
        text.append(chunk, static_cast<size_t>(length));
    }
    close(fd);
    return 0;
}

// Reads exactly `digits` hexadecimal digits.
bool ParseHex(const char*& cursor, int digits, uint32_t& value) {
    value = 0;
    for (int i = 0; i < digits; ++i, ++cursor) {
        char c = *cursor;
        uint32_t nibble;
        if (c >= '0' && c <= '9') nibble = c - '0';
        else if (c >= 'A' && c <= 'F') nibble = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') nibble = c - 'a' + 10;
        else return false;
        // Each digit shifts in four bits: "0016" gives 0x16, which is 22.
        value = value << 4 | nibble;
    }
    return true;
}

// "0100007F:0016": the address words are printed as the host reads the
// network-order bytes, the port in host order.
bool ParseEndpoint(const char*& cursor, bool ipv6, uint8_t address[16], uint16_t& port) {
    const int words = ipv6 ? 4 : 1;
    for (int i = 0; i < words; ++i) {
        uint32_t word;
        if (!ParseHex(cursor, 8, word)) return false;
        // The word is copied in host byte order, which restores the kernel's network-order bytes.
        // On a little-endian host, "0100007F" becomes 7F 00 00 01.
        std::memcpy(address + 4 * i, &word, 4);
    }
    uint32_t hostPort;
    if (*cursor++ != ':' || !ParseHex(cursor, 4, hostPort)) return false;
    // The port is printed in host order and stored in network order.
    port = htons(static_cast<uint16_t>(hostPort));
    return true;
}

void SkipBlanks(const char*& cursor) {
    while (*cursor == ' ') ++cursor;
}

void SkipWord(const char*& cursor) {
    while (*cursor && *cursor != ' ' && *cursor != '\n') ++cursor;
    SkipBlanks(cursor);
}

}  // namespace

void ParseProcNetTable(const std::string& text, SocketTableKind kind, std::vector<SocketRow>& rows) {
    const bool ipv6 = kind == kTcp6 || kind == kUdp6;
    const bool tcp = kind == kTcp4 || kind == kTcp6;
    const char* line = text.c_str();
    // Skips the heading; with no newline, `line` is null and no row is read.
    line = std::strchr(line, '\n');  // the heading
    // Stops at the terminating NUL after the last newline.
    while (line && *++line) {
        const char* cursor = line;
        // Now points at this line's newline, where the next turn starts.
        line = std::strchr(line, '\n');
        SocketRow row{};
        row.ipv6 = ipv6;
        // -1 marks a row with no owning process found yet.
        row.pid = -1;
        uint32_t kernelState;
        SkipBlanks(cursor);
        SkipWord(cursor);  // "sl:"
        if (!ParseEndpoint(cursor, ipv6, row.local, row.localPort)) continue;
        SkipBlanks(cursor);
        if (!ParseEndpoint(cursor, ipv6, row.remote, row.remotePort)) continue;
        SkipBlanks(cursor);
        if (!ParseHex(cursor, 2, kernelState)) continue;
        SkipBlanks(cursor);
        // Steps over five fields after the state.
        for (int skipped = 0; skipped < 5; ++skipped) SkipWord(cursor);  // queues, timer, retransmits, uid, timeout
        char* end = nullptr;
        // A line whose inode field has no digits is skipped.
        unsigned long inode = std::strtoul(cursor, &end, 10);
        if (end == cursor) continue;
        row.inode = static_cast<uint32_t>(inode);
        if (tcp) {
            if (kernelState == TCP_CLOSE) continue;  // merely bound: sock_diag leaves these out too
            row.state = TcpTableStateFromKernel(kernelState);
        } else {
            // UDP remotes are cleared and every UDP row is given kTcpListen.
            std::memset(row.remote, 0, sizeof row.remote);
            row.remotePort = 0;
            row.state = kTcpListen;
        }
        rows.push_back(row);
    }
}

int ProcNetRowReader::ReadRows(SocketTableKind kind, std::vector<SocketRow>& rows) {
    rows.clear();
    if (int error = ReadWholeFile(m_netFolder + FileName(kind), m_text)) return error;
    ParseProcNetTable(m_text, kind, rows);
    return 0;
}

}  // namespace platform
