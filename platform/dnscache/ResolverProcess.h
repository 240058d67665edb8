#pragma once
// Which process is this machine's resolver, as the programs of this network
// namespace reach it: the one that listens on port 53 (UDP, or TCP) of a
// "nameserver" address of resolv.conf, taken in the file's order. A process
// that merely carries a resolver's name (one in another namespace, a
// DHCP-only dnsmasq, a user's renamed program) is never taken for it.
//
// The socket table names the owner where this process may see it (root, or
// a resolver of the user's own). Where it may not (the window without rights
// and a resolver run by root or its own user), the owner is inferred: a
// process of a known resolver program whose descriptors this process may not
// read and whose network namespace holds that very socket; only a single
// such program counts. The DNS cache tab shows that; the privileged flush
// accepts only an owner the socket table named (SignalResolverProcess).
#include <sys/types.h>

#include <optional>
#include <string>

#include "platform/SocketTable.h"

namespace platform {

struct ResolverProcess {
    std::string address;  // the nameserver address it answers on, as resolv.conf writes it
    pid_t pid = 0;        // 0 when the owner could not be told
    std::string program;  // its command name ("dnsmasq", "unbound", "systemd-resolve"); "" when unknown
    bool seen = false;    // the socket table named the owner (else it was inferred)
};

struct ResolverLookup {
    std::string resolvConf = "/etc/resolv.conf";
    std::string procRoot = "/proc";
    ISocketTable* sockets = nullptr;  // this namespace's own table when null
};

// Nothing when no process of this namespace listens on a nameserver address.
std::optional<ResolverProcess> FindResolverProcess(const ResolverLookup& lookup = {});

// Sends `signal` to `pid` only while the socket table names it as the
// resolver FindResolverProcess finds, its command name is `program`, and it
// runs as root or as the system user of that name (dnsmasq drops to
// "dnsmasq"). The signal goes through a pidfd opened before the checks, so a
// pid reused meanwhile is never hit. 0; ESRCH when the pid is not that
// resolver; EPERM when it runs as another user; EINVAL for pids below 2.
int SignalResolverProcess(pid_t pid, const std::string& program, int signal, const ResolverLookup& lookup = {});

}  // namespace platform
