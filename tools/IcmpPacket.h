#pragma once
// Echo requests and the answers to them, as bytes: the request layout, the
// Internet checksum, and the reading of a received ICMP message (an echo
// reply, or an error message quoting the request that caused it) into an
// outcome status. Plain functions, no sockets: the echo engine sends and
// receives, this file says what the bytes mean.
//
// Every reader checks lengths before it reads, so any datagram the network
// sends (truncated, with IP options, quoting another protocol) is either
// read or refused, never read past its end.
#include <cstddef>
#include <cstdint>

#include "core/IpAddress.h"

// Outcome statuses of an echo request, numbered as the tools show them.
namespace icmp_status {
inline constexpr uint32_t kSuccess = 0;
inline constexpr uint32_t kAbandoned = 995;             // Close ended the wait
inline constexpr uint32_t kBufferTooSmall = 11001;
inline constexpr uint32_t kNetUnreachable = 11002;
inline constexpr uint32_t kHostUnreachable = 11003;
inline constexpr uint32_t kProtocolUnreachable = 11004;
inline constexpr uint32_t kPortUnreachable = 11005;
inline constexpr uint32_t kPacketTooBig = 11009;
inline constexpr uint32_t kTimedOut = 11010;
inline constexpr uint32_t kTtlExpiredTransit = 11013;
inline constexpr uint32_t kTtlExpiredReassembly = 11014;
inline constexpr uint32_t kParameterProblem = 11015;
inline constexpr uint32_t kSourceQuench = 11016;
inline constexpr uint32_t kGeneralFailure = 11044;
}  // namespace icmp_status

namespace icmp_packet {

inline constexpr size_t kHeaderSize = 8;      // type, code, checksum, identifier, sequence
inline constexpr size_t kIpv6HeaderSize = 40;

// RFC 1071 over the bytes: 16-bit words summed as stored, an odd last byte
// as a word of its own padded with zero, carries folded, the sum inverted.
uint16_t InternetChecksum(const uint8_t* data, size_t length);

// Writes an echo request of `length` bytes (at least 12) into `buffer`:
// header, the 32-bit tick at offset 8, zeros after it. Values are stored in
// the machine's byte order; the IPv4 checksum is filled in (the kernel fills
// the ICMPv6 one).
void BuildEchoRequest(uint8_t* buffer, size_t length, bool ipv6, uint16_t identifier, uint16_t sequence,
                      uint32_t tick);

// Status of an ICMP type and code (ICMPv6 numbering when ipv6).
uint32_t StatusOf(bool ipv6, uint8_t type, uint8_t code);

// What a received message says about one of our requests.
struct Answer {
    uint32_t status = 0;
    bool echoReply = false;   // an echo reply (it carries its request's tick)
    uint32_t tick = 0;        // echo replies: the tick the request carried (0 when too short)
    uint16_t sequence = 0;    // the reply's, or the quoted request's, sequence number
    CIpAddress source;        // IPv4 with header: the sender; otherwise left zero
};

// Reads a message from a raw socket. IPv4: `data` starts with the IP header;
// IPv6: with the ICMPv6 header. True when it is an echo reply carrying
// `identifier`, or an error message quoting an echo request of ours.
bool ParseRawAnswer(const uint8_t* data, size_t length, bool ipv6, uint16_t identifier, Answer& answer);

// Reads a message from a datagram socket (no IP header; the kernel already
// matched the identifier): true for an echo reply, with its sequence.
bool ParseDatagramReply(const uint8_t* data, size_t length, bool ipv6, Answer& answer);

}  // namespace icmp_packet
