/*
 * Builds ICMP echo requests and reads received ICMP and ICMPv6 messages, working on byte arrays
 * with no socket access. ParseRawAnswer picks the IPv4 or IPv6 reader. Each reader steps to the
 * ICMP message and hands an echo reply to ReadEchoReply. For an error type, it walks into the
 * quoted datagram and lets ReadQuotedRequest find our echo request there. Identifier, sequence and
 * tick are copied raw in the machine's byte order, the same way BuildEchoRequest stores them, so
 * comparisons need no conversion.
 */
#include "platform/icmp/IcmpMessage.h"

#include <cstring>

namespace icmp_packet {
namespace {

constexpr size_t kTickOffset = 8;
constexpr size_t kMinimumIpv4Header = 20;

// memcpy reads unaligned bytes without undefined behaviour, and the value keeps the byte order it
// had in the buffer.
uint16_t Read16(const uint8_t* at) {
    uint16_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

uint32_t Read32(const uint8_t* at) {
    uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// These are the IPv4 errors that quote the datagram they concern: destination unreachable, source
// quench, redirect, time exceeded and parameter problem.
bool IsIpv4ErrorType(uint8_t type) {
    return type == 3 || type == 4 || type == 5 || type == 11 || type == 12;
}

bool IsIpv6ErrorType(uint8_t type) { return type >= 1 && type <= 4; }

// The echo reply at `icmp` (`length` bytes), when it carries our identifier.
bool ReadEchoReply(const uint8_t* icmp, size_t length, uint16_t identifier, Answer& answer) {
    if (length < kHeaderSize || Read16(icmp + 4) != identifier) return false;
    answer.type = icmp[0];
    answer.code = icmp[1];
    answer.echoReply = true;
    answer.sequence = Read16(icmp + 6);
    // A reply shorter than 12 bytes leaves tick at 0, the value both callers reset the answer to.
    if (length >= kTickOffset + 4) answer.tick = Read32(icmp + kTickOffset);
    return true;
}

// The echo request an error message quotes, when it is one of ours.
bool ReadQuotedRequest(const uint8_t* quoted, size_t length, uint8_t requestType, uint16_t identifier,
                       Answer& answer) {
    if (length < kHeaderSize || quoted[0] != requestType || Read16(quoted + 4) != identifier) return false;
    answer.sequence = Read16(quoted + 6);
    return true;
}

bool ParseIpv4(const uint8_t* data, size_t length, uint16_t identifier, Answer& answer) {
    if (length < kMinimumIpv4Header) return false;
    // The low nibble counts 32-bit words: 0x45 gives a 20-byte header, and 0x46 gives a 24-byte
    // header with options.
    const size_t header = size_t(data[0] & 0x0F) * 4;
    if (header < kMinimumIpv4Header || length < header + kHeaderSize) return false;
    const uint8_t* icmp = data + header;
    const size_t icmpLength = length - header;
    // The answer is reset only after the header checks pass, so after a false return the caller
    // must not rely on its contents.
    answer = {};
    answer.source = CIpAddress::FromIpv4(Read32(data + 12));
    if (icmp[0] == kEchoReply4) return ReadEchoReply(icmp, icmpLength, identifier, answer);
    if (!IsIpv4ErrorType(icmp[0])) return false;
    // The error quotes the IP header of the datagram that caused it and at
    // least the first eight bytes after it: for an echo request of ours, its
    // ICMP header with the identifier.
    const uint8_t* quoted = icmp + kHeaderSize;
    const size_t quotedLength = icmpLength - kHeaderSize;
    if (quotedLength < kMinimumIpv4Header) return false;
    const size_t quotedHeader = size_t(quoted[0] & 0x0F) * 4;
    // Byte 9 of the quoted IPv4 header is the protocol. It must be 1 (ICMP), so a quoted UDP or
    // TCP datagram is refused.
    const uint8_t quotedProtocol = quoted[9];
    if (quotedHeader < kMinimumIpv4Header || quotedHeader > quotedLength || quotedProtocol != 1) return false;
    if (!ReadQuotedRequest(quoted + quotedHeader, quotedLength - quotedHeader, kEchoRequest4, identifier, answer))
        return false;
    answer.type = icmp[0];
    answer.code = icmp[1];
    // Offset 16 of the quoted IPv4 header holds the destination the request was sent to.
    answer.quotedDestination = CIpAddress::FromIpv4(Read32(quoted + 16));
    return true;
}

bool ParseIpv6(const uint8_t* icmp, size_t length, uint16_t identifier, Answer& answer) {
    if (length < kHeaderSize) return false;
    answer = {};
    if (icmp[0] == kEchoReply6) return ReadEchoReply(icmp, length, identifier, answer);
    if (!IsIpv6ErrorType(icmp[0])) return false;
    const uint8_t* quoted = icmp + kHeaderSize;
    const size_t quotedLength = length - kHeaderSize;
    constexpr uint8_t kNextHeaderIcmpv6 = 58;
    // Byte 6 of the quoted IPv6 header is its next-header field, which must be ICMPv6 (58), so a
    // quote that starts with an extension header is refused.
    if (quotedLength < kIpv6HeaderSize || quoted[6] != kNextHeaderIcmpv6) return false;
    if (!ReadQuotedRequest(quoted + kIpv6HeaderSize, quotedLength - kIpv6HeaderSize, kEchoRequest6, identifier,
                           answer))
        return false;
    answer.type = icmp[0];
    answer.code = icmp[1];
    // The quoted IPv6 header's destination address starts at offset 24.
    answer.quotedDestination = CIpAddress::FromIpv6(quoted + 24);
    return true;
}

}  // namespace

uint16_t InternetChecksum(const uint8_t* data, size_t length) {
    uint32_t sum = 0;
    size_t i = 0;
    for (; i + 1 < length; i += 2) sum += Read16(data + i);
    if (i < length) {
        const uint8_t last[2] = {data[i], 0};
        sum += Read16(last);
    }
    // The second fold is needed because the first can carry again. Example: 0x2FFFF folds to
    // 0x10001, then to 0x10002, whose low 16 bits, 0x0002, invert to 0xFFFD.
    sum = (sum >> 16) + (sum & 0xFFFF);
    sum += sum >> 16;
    return uint16_t(~sum);
}

void BuildEchoRequest(uint8_t* buffer, size_t length, bool ipv6, uint16_t identifier, uint16_t sequence,
                      uint32_t tick) {
    std::memset(buffer, 0, length);
    buffer[0] = ipv6 ? kEchoRequest6 : kEchoRequest4;
    std::memcpy(buffer + 4, &identifier, sizeof identifier);
    std::memcpy(buffer + 6, &sequence, sizeof sequence);
    if (length >= kTickOffset + sizeof tick) std::memcpy(buffer + kTickOffset, &tick, sizeof tick);
    if (!ipv6) {
        // The checksum field is still zero from the memset, as the sum over the whole message
        // requires.
        const uint16_t checksum = InternetChecksum(buffer, length);
        std::memcpy(buffer + 2, &checksum, sizeof checksum);
    }
}

bool ParseRawAnswer(const uint8_t* data, size_t length, bool ipv6, uint16_t identifier, Answer& answer) {
    return ipv6 ? ParseIpv6(data, length, identifier, answer) : ParseIpv4(data, length, identifier, answer);
}

bool ParseDatagramReply(const uint8_t* data, size_t length, bool ipv6, Answer& answer) {
    if (length < kHeaderSize || data[0] != (ipv6 ? kEchoReply6 : kEchoReply4)) return false;
    answer = {};
    answer.type = data[0];
    answer.echoReply = true;
    answer.sequence = Read16(data + 6);
    if (length >= kTickOffset + 4) answer.tick = Read32(data + kTickOffset);
    return true;
}

}  // namespace icmp_packet
