#pragma once
// One DNS message exchange with one server, as bytes: the query goes out over
// UDP or TCP, and the exchange waits until a single deadline for an answer
// that the caller's check accepts. What the bytes mean (ids, questions,
// records) is the caller's business; this layer owns the sockets.
//
// UDP: the socket is connected to the server, so the kernel hands it only
// datagrams from the server's address and port (a spoofed answer from any
// other port or address never reaches the check), and an ICMP port
// unreachable from the server ends the exchange at once as kRefused instead
// of a time-out. A datagram the check refuses (another id, another question)
// is dropped and the wait goes on until the deadline.
//
// TCP: connect, send the query with its two-byte length, read the two-byte
// length and the answer, all before the one deadline: a server that trickles
// a byte now and then cannot hold the exchange beyond it. A refused connect
// is kRefused.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

struct DnsEndpoint {
    std::array<uint8_t, 16> address{};  // network order; IPv4 in the first four bytes
    bool ipv6 = false;
    uint32_t scopeId = 0;               // the interface of a link-local IPv6 address
    uint16_t port = 53;
};

enum class DnsExchangeStatus {
    kAnswer,    // `answer` holds the accepted message
    kTimedOut,  // nothing acceptable came before the deadline
    kRefused,   // the server's host refused: port unreachable, or TCP reset
    kFailed,    // a socket call failed; `error` holds errno
};

struct DnsExchangeResult {
    DnsExchangeStatus status = DnsExchangeStatus::kFailed;
    std::vector<uint8_t> answer;
    int error = 0;
};

// Says whether a received message is the answer to the query sent.
using DnsAnswerCheck = std::function<bool(const uint8_t* message, size_t size)>;

using DnsDeadline = std::chrono::steady_clock::time_point;

DnsExchangeResult ExchangeDnsOverUdp(const DnsEndpoint& server, const std::vector<uint8_t>& query,
                                     DnsDeadline deadline, const DnsAnswerCheck& check);
DnsExchangeResult ExchangeDnsOverTcp(const DnsEndpoint& server, const std::vector<uint8_t>& query,
                                     DnsDeadline deadline, const DnsAnswerCheck& check);

// The interface index of a zone ("eth0", or its number as text); 0 when
// there is no such interface.
uint32_t DnsZoneIndex(const std::string& zone);

// Fills `count` bytes from the kernel's random source (query ids).
void DnsRandomBytes(uint8_t* bytes, size_t count);

}  // namespace platform
