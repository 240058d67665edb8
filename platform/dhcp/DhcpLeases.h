#pragma once
// The DHCP lease of a link, from the DHCP client that manages it, and that
// client's renew and release commands.
//
// Two clients are read: systemd-networkd (its lease file per interface
// index under /run/systemd/netif/leases) and dhclient (its lease database
// under /var/lib/dhcp). Lease files are private data of their client and
// may be half-written or hostile: every line is checked on its own, what is
// valid is taken, the rest is left out; nothing in them is ever run.
// Commands are run with an argument vector, never through a shell.
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

namespace platform {

enum class DhcpClientKind { kNone, kNetworkd, kDhclient };

struct DhcpLease {
    DhcpClientKind client = DhcpClientKind::kNone;  // kNone: no lease known
    std::string address;     // the leased address
    std::string server;      // the DHCP server's address; empty when unknown
    int64_t obtained = 0;    // seconds since 1970; 0 when unknown
    int64_t expires = 0;     // seconds since 1970; 0 when unknown
    bool canRenew = false;   // the client offers a renew command we can run
    bool canRelease = false;
};

// One lease file of systemd-networkd ("KEY=value" lines). The file does not
// hold when the lease was obtained: `written` (the file's modification
// time, seconds since 1970) stands for it, and the expiry is that plus
// LIFETIME. False when the file holds no valid ADDRESS.
bool ReadNetworkdLease(std::istream& file, int64_t written, DhcpLease& lease);

// dhclient's lease database: the last complete "lease { ... }" block of the
// interface. Times are "W YYYY/MM/DD HH:MM:SS" (UTC) or "epoch N"; the lease
// was obtained "dhcp-lease-time" seconds before it expires. False when no
// complete block of the interface has a valid fixed-address.
bool ReadDhclientLease(std::istream& file, const std::string& interfaceName, DhcpLease& lease);

class IDhcpClients {
public:
    virtual ~IDhcpClients() = default;
    // The lease of the link, or one with client kNone.
    virtual DhcpLease LeaseOf(uint32_t interfaceIndex, const std::string& interfaceName) = 0;
    // Runs the client's command for the link; 0 or the errno (EOPNOTSUPP
    // when its client has no such command, EIO when it ran and failed, with
    // what it printed in `output`).
    virtual int Renew(const DhcpLease& lease, const std::string& interfaceName, std::string& output) = 0;
    virtual int Release(const DhcpLease& lease, const std::string& interfaceName, std::string& output) = 0;
};

struct DhcpPaths {
    std::string networkdLeases = "/run/systemd/netif/leases";
    std::string dhclientLeases = "/var/lib/dhcp";
};

std::unique_ptr<IDhcpClients> CreateDhcpClients(const DhcpPaths& paths = {});

}  // namespace platform
