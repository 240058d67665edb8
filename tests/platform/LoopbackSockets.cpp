#include "LoopbackSockets.h"

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>

namespace testsupport {
namespace {

// Reads errno only when it throws, so it must come straight after the call that failed, before
// anything else can change errno.
void Check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string(what) + ": " + std::to_string(errno));
}

// Zeroing the whole storage also clears sin6_flowinfo and sin6_scope_id. The returned size is that
// of the family's own struct, which bind and connect need instead of sizeof(sockaddr_storage).
socklen_t LoopbackAddress(bool ipv6, uint16_t port, sockaddr_storage& storage) {
    storage = {};
    if (ipv6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
        a->sin6_family = AF_INET6;
        a->sin6_addr = in6addr_loopback;
        a->sin6_port = htons(port);
        return sizeof *a;
    }
    auto* a = reinterpret_cast<sockaddr_in*>(&storage);
    a->sin_family = AF_INET;
    a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a->sin_port = htons(port);
    return sizeof *a;
}

}  // namespace

Socket::~Socket() { Close(); }

// The self-check keeps a self-move from closing the descriptor it would then take. The source is
// left at -1, so its destructor closes nothing.
Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        Close();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

// Calling it twice is harmless, because m_fd is -1 after the first call.
void Socket::Close() {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
}

// getsockname reports the socket's own end. The port field is chosen by family and turned from
// network to host order.
uint16_t LocalPort(int fd) {
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    Check(getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &length) == 0, "getsockname");
    return ntohs(storage.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port
                                               : reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
}

// Binding to port 0 lets the kernel pick a free port, which the client then connects to. The
// connect completes against the listen queue (backlog 16) without an accept, so with accept false,
// server stays at -1.
TcpPair MakeTcpPair(bool ipv6, bool accept) {
    const int family = ipv6 ? AF_INET6 : AF_INET;
    TcpPair pair;
    sockaddr_storage address;
    socklen_t length = LoopbackAddress(ipv6, 0, address);
    // SOCK_CLOEXEC closes these descriptors across exec, so programs the tests start do not
    // inherit them.
    pair.listener = Socket(socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    Check(pair.listener.fd() >= 0, "socket");
    Check(bind(pair.listener.fd(), reinterpret_cast<sockaddr*>(&address), length) == 0, "bind");
    Check(listen(pair.listener.fd(), 16) == 0, "listen");
    pair.listenPort = LocalPort(pair.listener.fd());
    length = LoopbackAddress(ipv6, pair.listenPort, address);
    pair.client = Socket(socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    Check(connect(pair.client.fd(), reinterpret_cast<sockaddr*>(&address), length) == 0, "connect");
    pair.clientPort = LocalPort(pair.client.fd());
    if (!accept) return pair;
    pair.server = Socket(accept4(pair.listener.fd(), nullptr, nullptr, SOCK_CLOEXEC));
    Check(pair.server.fd() >= 0, "accept");
    return pair;
}

Socket MakeUdpSocket(bool ipv6, uint16_t peerPort) {
    Socket udp(socket(ipv6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_storage address;
    socklen_t length = LoopbackAddress(ipv6, 0, address);
    Check(bind(udp.fd(), reinterpret_cast<sockaddr*>(&address), length) == 0, "bind");
    // A connected UDP socket has a default peer, so plain send and write reach peerPort. With 0 it
    // stays bound only.
    if (peerPort) {
        length = LoopbackAddress(ipv6, peerPort, address);
        Check(connect(udp.fd(), reinterpret_cast<sockaddr*>(&address), length) == 0, "connect");
    }
    return udp;
}

void HalfClose(TcpPair& pair) {
    Check(shutdown(pair.client.fd(), SHUT_WR) == 0, "shutdown");
    // The server must see end of stream (0) first. That shows the client's FIN arrived.
    Check(ReadUntilEnd(pair.server.fd()) == 0, "end of stream");
    // The acknowledgement of our FIN may still be on its way.
    for (int attempt = 0; attempt < 500; ++attempt) {
        tcp_info info{};
        socklen_t length = sizeof info;
        Check(getsockopt(pair.client.fd(), IPPROTO_TCP, TCP_INFO, &info, &length) == 0, "TCP_INFO");
        if (info.tcpi_state == TCP_FIN_WAIT2) return;
        usleep(1000);
    }
    throw std::runtime_error("client never reached FIN_WAIT2");
}

// Data read is thrown away. Each wait lasts up to 5 s, and any poll result other than 1 (timeout
// or poll failure) gives ETIMEDOUT.
int ReadUntilEnd(int fd) {
    char buffer[256];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 5000) != 1) return ETIMEDOUT;
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n == 0) return 0;
        if (n < 0) return errno;
    }
}

}  // namespace testsupport
