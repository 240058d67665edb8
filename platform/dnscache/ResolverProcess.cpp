/*
 * Finds the process that listens on port 53 of a resolv.conf nameserver address in this network
 * namespace, and signals it only after checking that match again. FindResolverProcess reads the
 * socket table once, then for each parseable address in file order scores every socket with
 * MatchOf, keeping the best row whose pid is known and collecting the inodes of rows without one;
 * the first address with any match ends the search. Rows without a pid go to InferOwner, which
 * scans the process directory for a single known resolver program hidden from this process whose
 * namespace holds one of those inodes. SignalResolverProcess opens a pidfd first, reruns the
 * lookup, then checks the user before signalling.
 */
#include "platform/dnscache/ResolverProcess.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <pwd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "platform/dnscache/ResolvConf.h"
#include "platform/privileged/ProcessRights.h"
#include "platform/privileged/UniqueFd.h"
#include "platform/proc/ProcNetRows.h"

namespace platform {
namespace {

constexpr uint16_t kDnsPort = 53;
// Command names of the resolvers the DNS cache tab can read
// (systemd-resolved's is cut to the kernel's 15 characters).
const char* const kResolverPrograms[] = {"dnsmasq", "unbound", "systemd-resolve"};

struct Address {
    bool ipv6 = false;
    uint8_t bytes[16] = {};
};

std::optional<Address> ParseAddress(const std::string& text) {
    Address address;
    if (inet_pton(AF_INET, text.c_str(), address.bytes) == 1) return address;
    address.ipv6 = true;
    if (inet_pton(AF_INET6, text.c_str(), address.bytes) == 1) return address;
    return std::nullopt;
}

bool AllZero(const uint8_t* bytes, size_t length) {
    return std::all_of(bytes, bytes + length, [](uint8_t byte) { return byte == 0; });
}

// How well a socket of this namespace matches "answers DNS on `server`":
// 3 bound to the address itself, 2 to the wildcard of its family, 1 an IPv6
// socket that takes IPv4 (the wildcard, or the mapped address); 0 not at all.
int MatchOf(const SocketRow& row, bool tcp, const Address& server) {
    // Rows whose netns is not 0 are left out; localPort is stored in network order, hence ntohs.
    if (row.netns != 0 || ntohs(row.localPort) != kDnsPort) return 0;
    // For TCP only listening sockets count, so a connection that merely has local port 53 is no
    // server; UDP rows have no such state to check.
    if (tcp && row.state != kTcpListen) return 0;
    if (!row.ipv6) {
        if (server.ipv6) return 0;
        return std::memcmp(row.local, server.bytes, 4) == 0 ? 3 : AllZero(row.local, 4) ? 2 : 0;
    }
    if (server.ipv6) return std::memcmp(row.local, server.bytes, 16) == 0 ? 3 : AllZero(row.local, 16) ? 2 : 0;
    // An IPv6 row can take an IPv4 server only through the :: wildcard or the ::ffff:a.b.c.d
    // mapped form, scored 1 so that a plain IPv4 socket outranks it.
    static const uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (AllZero(row.local, 16)) return 1;
    return std::memcmp(row.local, kMapped, 12) == 0 && std::memcmp(row.local + 12, server.bytes, 4) == 0 ? 1 : 0;
}

std::string ProcessFile(const std::string& procRoot, pid_t pid, const char* name) {
    return procRoot + "/" + std::to_string(pid) + "/" + name;
}

// Only the first line of comm is read; an unreadable file gives "".
std::string CommandName(const std::string& procRoot, pid_t pid) {
    std::ifstream file(ProcessFile(procRoot, pid, "comm"));
    std::string name;
    std::getline(file, name);
    return name;
}

bool IsResolverProgram(const std::string& name) {
    return std::any_of(std::begin(kResolverPrograms), std::end(kResolverPrograms),
                       [&](const char* program) { return name == program; });
}

// Whether the network namespace of `pid` has a socket of `inodes`.
bool NamespaceHolds(const std::string& procRoot, pid_t pid, const std::set<uint32_t>& inodes) {
    // The tables under /proc/<pid>/net list that process's namespace; a table that cannot be read
    // is skipped instead of failing the whole check.
    ProcNetRowReader reader(ProcessFile(procRoot, pid, "net"));
    std::vector<SocketRow> rows;
    for (int kind = 0; kind < kSocketTableKinds; ++kind) {
        if (reader.ReadRows(SocketTableKind(kind), rows) != 0) continue;
        for (const SocketRow& row : rows)
            if (inodes.count(row.inode)) return true;
    }
    return false;
}

struct InferredOwner {
    pid_t pid = 0;
    std::string program;
};

// The resolver program that holds `inodes` among the processes whose
// descriptors this process may not read (any other owner would have been
// named by the socket table).
std::optional<InferredOwner> InferOwner(const std::string& procRoot, const std::set<uint32_t>& inodes) {
    if (inodes.empty()) return std::nullopt;
    DIR* proc = opendir(procRoot.c_str());
    if (!proc) return std::nullopt;
    std::set<std::string> programs;
    std::vector<pid_t> pids;
    while (const dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        // Only all-digit entries are process directories; "self" and other names leave strtol at 0
        // or with text after the digits.
        if (pid <= 0 || *end != '\0') continue;
        const std::string name = CommandName(procRoot, pid_t(pid));
        if (!IsResolverProgram(name)) continue;
        // A process whose fd directory this process can open would have been named by the socket
        // table, so only processes hidden from it are considered.
        if (DIR* fds = opendir(ProcessFile(procRoot, pid_t(pid), "fd").c_str())) {
            closedir(fds);
            continue;
        }
        if (!NamespaceHolds(procRoot, pid_t(pid), inodes)) continue;
        programs.insert(name);
        pids.push_back(pid_t(pid));
    }
    closedir(proc);
    // Two different resolver programs holding the inodes leave the owner unknown; one program in
    // several processes gives its name with pid 0, since the pid cannot be told.
    if (programs.size() != 1) return std::nullopt;
    return InferredOwner{pids.size() == 1 ? pids.front() : 0, *programs.begin()};
}

// Real and effective user of the process are root or the system user named
// like its program.
bool RunsAsRootOrOwnUser(const std::string& procRoot, pid_t pid, const std::string& program) {
    std::ifstream status(ProcessFile(procRoot, pid, "status"));
    for (std::string line; std::getline(status, line);) {
        // Only the first "Uid:" line is used, its first two numbers being the real and effective
        // uid; a missing line or unparseable ids deny.
        if (line.compare(0, 4, "Uid:") != 0) continue;
        std::istringstream ids(line.substr(4));
        uid_t real = 0, effective = 0;
        if (!(ids >> real >> effective)) return false;
        // The program name is looked up as a user name, e.g. "dnsmasq"; when no such user exists
        // only uid 0 passes.
        const passwd* user = getpwnam(program.c_str());
        const auto allowed = [&](uid_t uid) { return uid == 0 || (user && uid == user->pw_uid); };
        return allowed(real) && allowed(effective);
    }
    return false;
}

}  // namespace

std::optional<ResolverProcess> FindResolverProcess(const ResolverLookup& lookup) {
    const std::vector<std::string> servers = ReadResolvConfServers(lookup.resolvConf);
    // Without nameserver lines the socket table is not read at all.
    if (servers.empty()) return std::nullopt;
    std::unique_ptr<ISocketTable> own;
    ISocketTable* table = lookup.sockets;
    // Tests pass their own table; otherwise one is made for this call and freed with `own`.
    if (!table) {
        own = CreateSocketTable();
        table = own.get();
    }
    SocketSnapshot snapshot;
    // One snapshot serves every nameserver, so all of them are matched against the same sockets.
    table->Read(true, snapshot);
    for (const std::string& text : servers) {
        const std::optional<Address> server = ParseAddress(text);
        if (!server) continue;
        const SocketRow* named = nullptr;
        int namedMatch = 0;
        std::set<uint32_t> unnamed;
        for (int kind = 0; kind < kSocketTableKinds; ++kind) {
            const bool tcp = kind == kTcp4 || kind == kTcp6;
            for (const SocketRow& row : snapshot.tables[kind].rows) {
                const int match = MatchOf(row, tcp, *server);
                if (match == 0) continue;
                // A named row replaces the kept one only with a strictly higher score, so among
                // equal scores the first in table order stays; rows without a pid are collected
                // whatever their score, but only when their inode is known.
                if (row.pid > 0 && match > namedMatch) {
                    named = &row;
                    namedMatch = match;
                } else if (row.pid <= 0 && row.inode != 0) {
                    unnamed.insert(row.inode);
                }
            }
        }
        // The first nameserver with any listener ends the search, even when its owner cannot be
        // told.
        if (!named && unnamed.empty()) continue;
        ResolverProcess found;
        found.address = text;
        // seen is set only for an owner the socket table named, and SignalResolverProcess signals
        // no other.
        if (named) {
            found.pid = named->pid;
            found.program = CommandName(lookup.procRoot, named->pid);
            found.seen = true;
        } else if (const std::optional<InferredOwner> owner = InferOwner(lookup.procRoot, unnamed)) {
            found.pid = owner->pid;
            found.program = owner->program;
        }
        return found;
    }
    return std::nullopt;
}

int SignalResolverProcess(pid_t pid, const std::string& program, int signal, const ResolverLookup& lookup) {
    // Pid 1 and anything lower are refused before any lookup.
    if (pid < 2) return EINVAL;
    // Opened before the checks: the signal reaches the process checked or none.
    const UniqueFd handle(OpenProcessHandle(pid));
    // A pid that cannot be opened is taken to be gone.
    if (!handle.Valid()) return ESRCH;
    const std::optional<ResolverProcess> resolver = FindResolverProcess(lookup);
    // The lookup is redone now: the pid must be the named owner and carry the expected command
    // name, so an inferred owner is never signalled.
    if (!resolver || !resolver->seen || resolver->pid != pid || resolver->program != program) return ESRCH;
    if (!RunsAsRootOrOwnUser(lookup.procRoot, pid, program)) return EPERM;
    // The signal goes through the handle opened before the checks; a failed send returns its
    // errno.
    return SignalProcessHandle(handle.Get(), signal) == 0 ? 0 : errno;
}

}  // namespace platform
