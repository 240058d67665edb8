#pragma once
// The DHCP lease of a link, from the DHCP client that manages it, and that
// client's renew and release commands.
//
// Four clients are read: systemd-networkd (its lease file per interface
// index under /run/systemd/netif/leases), NetworkManager (its DHCP options
// over D-Bus, or its lease files under /var/lib/NetworkManager when the bus
// cannot be reached), dhcpcd (the DHCP answer it stores per interface under
// /var/lib/dhcpcd) and dhclient (its lease database under /var/lib/dhcp).
// Lease files are private data of their client and
// may be half-written or hostile: every line is checked on its own, what is
// valid is taken, the rest is left out; nothing in them is ever run.
// Commands are run with an argument vector, never through a shell.
#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class DhcpClientKind { kNone, kNetworkd, kDhclient, kDhcpcd, kNetworkManager };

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

// One lease file of dhcpcd: the DHCP answer (a BOOTP message) as the
// server sent it. The leased address is its "your address" field; server
// and lease time are its options 54 and 51. As with networkd, `written`
// stands for the time the lease was obtained. False when the file is no
// DHCP answer with an address.
bool ReadDhcpcdLease(std::istream& file, int64_t written, DhcpLease& lease);

// The DHCP options NetworkManager publishes for a device ("ip_address",
// "dhcp_server_identifier", "dhcp_lease_time", "expiry"; all texts). False
// when they hold no valid ip_address.
bool ReadNetworkManagerOptions(const std::map<std::string, std::string>& options, DhcpLease& lease);

// NetworkManager's DHCP options of a device, asked over the system bus.
class INetworkManagerBus {
public:
    virtual ~INetworkManagerBus() = default;
    // Nothing when the bus or NetworkManager cannot be reached; an empty map
    // when it runs but holds no DHCP lease for the interface.
    virtual std::optional<std::map<std::string, std::string>> Dhcp4Options(const std::string& interfaceName) = 0;
    // Whether NetworkManager manages the device (also while it holds no
    // lease); false when the bus or NetworkManager cannot be reached.
    virtual bool ManagesDevice(const std::string&) { return false; }
};

// Waits until a DHCP client writes a lease of one link: its commands return
// before the lease they asked for is there.
class ILeaseWatch {
public:
    virtual ~ILeaseWatch() = default;
    // Blocks until a lease file of the link was written (0), `timeoutMs` ran
    // out (ETIMEDOUT), Cancel was called (ECANCELED, from then on at once)
    // or the watch failed (its errno).
    virtual int Wait(int timeoutMs) = 0;
    // Ends a wait from any thread; never blocks.
    virtual void Cancel() = 0;
};

// The system bus through sd-bus; every call opens and closes its own connection.
std::unique_ptr<INetworkManagerBus> CreateNetworkManagerBus();

class IDhcpClients {
public:
    virtual ~IDhcpClients() = default;
    // The lease of the link, or one with client kNone.
    virtual DhcpLease LeaseOf(uint32_t interfaceIndex, const std::string& interfaceName) = 0;
    // Runs the client's command for the link; 0 or the errno (EOPNOTSUPP
    // when its client has no such command, EIO when it ran and failed, with
    // what it printed in `output`). A renew for a lease without address
    // (given back before) asks the client for a new one.
    virtual int Renew(const DhcpLease& lease, const std::string& interfaceName, std::string& output) = 0;
    virtual int Release(const DhcpLease& lease, const std::string& interfaceName, std::string& output) = 0;
    // Whether `client` still manages the link, so that a renew reaches it,
    // whether or not it holds a lease now.
    virtual bool Manages(DhcpClientKind, uint32_t /*interfaceIndex*/, const std::string& /*interfaceName*/) {
        return false;
    }
    // A watch on the files where `client` writes the link's lease, started
    // now (before the command that makes the client write); null when the
    // client keeps no lease file this program reads.
    virtual std::unique_ptr<ILeaseWatch> WatchLease(DhcpClientKind, uint32_t /*interfaceIndex*/,
                                                    const std::string& /*interfaceName*/) {
        return nullptr;
    }
};

struct DhcpPaths {
    std::string networkdLeases = "/run/systemd/netif/leases";
    std::string dhclientLeases = "/var/lib/dhcp";
    std::string dhcpcdLeases = "/var/lib/dhcpcd";
    std::string dhcpcdRun = "/run/dhcpcd";  // its control sockets
    std::string networkManagerLeases = "/var/lib/NetworkManager";
};

// Null `bus`: the system bus.
std::unique_ptr<IDhcpClients> CreateDhcpClients(const DhcpPaths& paths = {},
                                                std::unique_ptr<INetworkManagerBus> bus = nullptr);

}  // namespace platform
