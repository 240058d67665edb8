#include "platform/privileged/DirectOps.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/link/LinkControl.h"
#include "platform/privileged/ProcessRights.h"
#include "platform/sockdiag/SockDiag.h"

namespace platform::direct {
namespace {

PrivilegedResult Fail(int error, std::string message) { return {error, std::move(message)}; }

bool AllZero(const uint8_t* bytes, size_t length) {
    return std::all_of(bytes, bytes + length, [](uint8_t byte) { return byte == 0; });
}

}  // namespace

PrivilegedResult CheckConnectionTuple(const SocketRow& row) {
    const size_t length = row.ipv6 ? 16 : 4;
    if (!row.ipv6 && (!AllZero(row.local + 4, 12) || !AllZero(row.remote + 4, 12)))
        return Fail(EINVAL, "an IPv4 address has more than four bytes");
    if (row.localPort == 0 || row.remotePort == 0) return Fail(EINVAL, "a connection has two ports");
    if (AllZero(row.local, length) || AllZero(row.remote, length))
        return Fail(EINVAL, "the tuple names a listener, not a connection");
    return {};
}

PrivilegedResult CloseConnection(const SocketRow& row) {
    if (PrivilegedResult check = CheckConnectionTuple(row); !check.Ok()) return check;
    // The sock_diag close destroys a socket only when every endpoint field of
    // the socket it finds is ours, so a closed connection never takes its
    // listener along.
    if (int error = DestroyTcpSocket(row)) return Fail(error, "sock_diag destroy failed");
    return {};
}

PrivilegedResult CheckProcessToEnd(pid_t pid) {
    // -1 and 0 address whole groups of processes, 1 is init.
    if (pid < 2) return Fail(EPERM, "pids below 2 are never ended");
    if (pid == getpid()) return Fail(EPERM, "the helper does not end itself");
    switch (ClassifyProcess(pid)) {
    case ProcessKind::kGone: return Fail(ESRCH, "no such process");
    case ProcessKind::kNamespaceInit: return Fail(EPERM, "the process is the init of a pid namespace");
    case ProcessKind::kOrdinary: break;
    }
    return {};
}

PrivilegedResult EndProcess(pid_t pid) {
    if (PrivilegedResult check = CheckProcessToEnd(pid); !check.Ok()) return check;
    if (kill(pid, SIGKILL) != 0) return Fail(errno, "kill failed");
    return {};
}

PrivilegedResult OpenRawIcmpSocket(bool ipv6, UniqueFd& socket) {
    const int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_RAW | SOCK_CLOEXEC, ipv6 ? int(IPPROTO_ICMPV6) : int(IPPROTO_ICMP));
    if (fd < 0) return Fail(errno, "raw socket failed");
    socket.Reset(fd);
    return {};
}

PrivilegedResult SetLinkState(uint32_t interfaceIndex, bool up) {
    if (interfaceIndex == 0) return Fail(EINVAL, "no link has index 0");
    if (int error = SetLinkAdminState(interfaceIndex, up)) return Fail(error, up ? "link up failed" : "link down failed");
    return {};
}

PrivilegedResult CheckLinkAddress(uint32_t interfaceIndex, const std::vector<uint8_t>& address) {
    if (interfaceIndex == 0) return Fail(EINVAL, "no link has index 0");
    if (!IsAssignableHardwareAddress(address))
        return Fail(EINVAL, "a link address is six bytes, unicast and not all zero");
    return {};
}

PrivilegedResult SetLinkAddress(uint32_t interfaceIndex, const std::vector<uint8_t>& address) {
    if (PrivilegedResult check = CheckLinkAddress(interfaceIndex, address); !check.Ok()) return check;
    if (int error = SetLinkHardwareAddress(interfaceIndex, address)) return Fail(error, "link address change failed");
    return {};
}

}  // namespace platform::direct
