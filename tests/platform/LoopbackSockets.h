#pragma once
// Real loopback sockets for the socket-table integration tests.
#include <netinet/in.h>

#include <cstdint>
#include <utility>

namespace testsupport {

class Socket {
public:
    Socket() = default;
    explicit Socket(int fd) : m_fd(fd) {}
    ~Socket();
    Socket(Socket&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Socket& operator=(Socket&& other) noexcept;
    int fd() const { return m_fd; }
    void Close();

private:
    int m_fd = -1;
};

// Port of a socket's local or remote end, host order.
uint16_t LocalPort(int fd);

// A listener on 127.0.0.1 or ::1 (ephemeral port), a client connected to it
// and the accepted server end (none with `accept` false: the connection
// then waits in the listener's queue).
struct TcpPair {
    Socket listener, client, server;
    uint16_t listenPort = 0, clientPort = 0;
};
TcpPair MakeTcpPair(bool ipv6, bool accept = true);

// A UDP socket bound to loopback (ephemeral port), connected to `peerPort`
// when that is not 0.
Socket MakeUdpSocket(bool ipv6, uint16_t peerPort = 0);

// The client shuts down its sending side; returns once the server has read
// the end of stream and the client waits in FIN_WAIT2.
void HalfClose(TcpPair& pair);

// Reads until the peer's end: the errno of the failing read (ECONNRESET for
// a reset), or 0 for an orderly end of stream.
int ReadUntilEnd(int fd);

}  // namespace testsupport
