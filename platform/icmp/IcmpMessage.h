#pragma once
// ICMP messages as bytes: the echo request layout, the Internet checksum, and
// the reading of a message a raw socket received (an echo reply, or an error
// message quoting the request that caused it). Plain functions, no sockets.
//
// Every reader checks lengths before it reads, so any datagram the network
// sends (truncated, with IP options, quoting another protocol) is either
// read or refused, never read past its end.
#include <cstddef>
#include <cstdint>

#include "platform/IpAddress.h"

namespace icmp_packet {

inline constexpr size_t kHeaderSize = 8;  // type, code, checksum, identifier, sequence
inline constexpr size_t kIpv6HeaderSize = 40;
inline constexpr uint8_t kEchoReply4 = 0, kEchoRequest4 = 8;
inline constexpr uint8_t kEchoRequest6 = 128, kEchoReply6 = 129;

// RFC 1071 over the bytes: 16-bit words summed as stored, an odd last byte
// as a word of its own padded with zero, carries folded, the sum inverted.
uint16_t InternetChecksum(const uint8_t* data, size_t length);

// Writes an echo request of `length` bytes (at least the 8-byte header) into
// `buffer`: header, the 32-bit tick at offset 8 when it fits, zeros after it.
// Values are stored in the machine's byte order; the IPv4 checksum is filled
// in (the kernel fills the ICMPv6 one).
void BuildEchoRequest(uint8_t* buffer, size_t length, bool ipv6, uint16_t identifier, uint16_t sequence,
                      uint32_t tick);

// What a received message says about one of our requests.
struct Answer {
    uint8_t type = 0;         // the received message's ICMP type and code
    uint8_t code = 0;         //   (ICMPv6 numbering on IPv6)
    bool echoReply = false;   // an echo reply rather than an error quoting our request
    uint32_t tick = 0;        // echo replies: what sits at the request's tick offset (0 when too short)
    uint16_t sequence = 0;    // the reply's, or the quoted request's, sequence number
    CIpAddress source;        // IPv4 with header: the sender; otherwise left zero
    // Errors: the destination of the quoted request (IPv4 and IPv6 alike).
    CIpAddress quotedDestination;
};

// Reads a message from a raw socket. IPv4: `data` starts with the IP header;
// IPv6: with the ICMPv6 header. True when it is an echo reply carrying
// `identifier`, or an error message quoting an echo request with it.
bool ParseRawAnswer(const uint8_t* data, size_t length, bool ipv6, uint16_t identifier, Answer& answer);

// Reads a message from a datagram socket (no IP header; the kernel already
// matched the identifier): true for an echo reply, with its sequence.
bool ParseDatagramReply(const uint8_t* data, size_t length, bool ipv6, Answer& answer);

}  // namespace icmp_packet
