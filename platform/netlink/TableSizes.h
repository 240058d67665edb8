#pragma once
// How many entries the kernel's socket, link, address and routing tables
// hold, for the table counts of the Statistics tool.
#include <cstdint>
#include <memory>
#include <optional>

namespace platform {

struct TableSizes {
    std::optional<uint64_t> tcpSockets;     // IPv4 and IPv6, every state (listeners and time-wait too)
    std::optional<uint64_t> udpSockets[2];  // IPv4, IPv6
    std::optional<uint64_t> links;          // every link
    std::optional<uint64_t> ipv6Links;      // links with an IPv6 address
    std::optional<uint64_t> addresses[2];   // IPv4, IPv6
    std::optional<uint64_t> routes[2];      // of the main table, IPv4, IPv6 (a multipath route counts once)
};

class ITableSizeSource {
public:
    virtual ~ITableSizeSource() = default;
    // Counts what can be counted; a table that cannot be read stays unset.
    virtual void Read(TableSizes& sizes) = 0;
};

// sock_diag and rtnetlink dumps, counted without building rows.
std::unique_ptr<ITableSizeSource> CreateTableSizeSource();

}  // namespace platform
