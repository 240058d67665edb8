/*
 * Checks a probe request, sends one ICMP echo request on a raw socket of its own, and waits for
 * the single answer that concerns it. SendRawProbe calls CheckProbeRequest before opening anything
 * and builds the message with BuildEchoRequest. It then loops on WaitReadable and Receive until
 * the deadline, parsing each datagram with ParseRawAnswer. It keeps the first datagram whose
 * identifier, sequence and address match the request, and ProbeResultOf turns that answer's ICMP
 * type and code into a ProbeResult.
 */
#include "platform/icmp/IcmpProbe.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <vector>

#include "platform/icmp/IcmpMessage.h"
#include "platform/icmp/IcmpSocket.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// Room for the largest reply (IPv4 header with options, then the message)
// and for an error quoting as much of a request as an IPv6 router may.
constexpr size_t kLargestIpHeader = 60;
// Example: 4 data bytes make a 12-byte request, or 72 bytes with the largest IP header, so the
// buffer is 2048 bytes; 65507 data bytes need 65575.
constexpr size_t kLeastReplyBuffer = 2048;

ProbeOutcome Failed(int error) {
    ProbeOutcome outcome;
    outcome.result = ProbeResult::kFailed;
    outcome.error = error;
    return outcome;
}

ProbeOutcome Cancelled() {
    ProbeOutcome outcome;
    outcome.result = ProbeResult::kCancelled;
    return outcome;
}

bool IsUnicastIpv4(const CIpAddress& address, std::string& why) {
    const uint8_t first = address.address[0];
    if (first == 0) why = "0.0.0.0/8 names no host";
    else if (first >= 224 && first <= 239) why = "a multicast address is never probed";
    else if (address.Ipv4() == 0xFFFFFFFFu) why = "the broadcast address is never probed";
    return why.empty();
}

bool IsUnicastIpv6(const CIpAddress& address, std::string& why) {
    const auto& bytes = address.address;
    // This is the ::ffff:0:0/96 prefix: an address that starts with these twelve bytes is an IPv4
    // address written as IPv6.
    static constexpr uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    if (address.IsZero()) why = "the unspecified address names no host";
    else if (bytes[0] == 0xFF) why = "a multicast address is never probed";
    else if (std::equal(std::begin(kMapped), std::end(kMapped), bytes.begin()))
        why = "an IPv4-mapped address is probed as IPv4";
    return why.empty();
}

}  // namespace

int CheckProbeRequest(const ProbeRequest& request, std::string& why) {
    why.clear();
    // The tests run in order, and the first that fails sets why. The destination test fills why
    // itself and returns at once; the others reach the final return. Example: a TTL of 0 gives
    // EINVAL with the TTL message, and the destination is not looked at.
    if (request.kind != ProbeKind::kIcmpEcho) why = "unknown kind of probe";
    else if (request.ttl == 0) why = "a TTL of 0 never leaves the host";
    else if (request.dataSize > kMaxProbeDataSize)
        why = "a probe carries at most " + std::to_string(kMaxProbeDataSize) + " bytes";
    else if (request.timeoutMs == 0 || request.timeoutMs > kMaxProbeTimeoutMs)
        why = "the time-out lies outside 1 ... " + std::to_string(kMaxProbeTimeoutMs) + " ms";
    else if (request.destination.IsIpv6() ? !IsUnicastIpv6(request.destination, why)
                                          : !IsUnicastIpv4(request.destination, why))
        return EINVAL;
    return why.empty() ? 0 : EINVAL;
}

ProbeResult ProbeResultOf(bool ipv6, uint8_t type, uint8_t code) {
    if (ipv6) {
        switch (type) {
        case icmp_packet::kEchoReply6: return ProbeResult::kReply;
        case 1: return ProbeResult::kUnreachable;
        case 2: return ProbeResult::kTooBig;
        case 3: return ProbeResult::kTimeExceeded;
        default: return ProbeResult::kOtherError;
        }
    }
    switch (type) {
    case icmp_packet::kEchoReply4: return ProbeResult::kReply;
    // IPv4 destination unreachable with code 4 means fragmentation needed, so it reports kTooBig;
    // every other code stays kUnreachable.
    case 3: return code == 4 ? ProbeResult::kTooBig : ProbeResult::kUnreachable;
    case 11: return ProbeResult::kTimeExceeded;
    default: return ProbeResult::kOtherError;
    }
}

ProbeOutcome SendRawProbe(const ProbeRequest& request, int cancel) {
    std::string why;
    if (const int error = CheckProbeRequest(request, why)) return Failed(error);
    const bool ipv6 = request.destination.IsIpv6();
    int error = 0;
    std::unique_ptr<CIcmpSocket> socket = CIcmpSocket::Open(ipv6, IcmpSocketKind::Raw, error);
    if (!socket) return Failed(error);
    socket->SetTtl(request.ttl);
    socket->SetDontFragment(request.dontFragment);

    const size_t length = icmp_packet::kHeaderSize + request.dataSize;
    std::vector<uint8_t> message(length);
    // The request keeps the layout of the echo engine's raw requests (a
    // millisecond tick after the header); the tick is never read back.
    const uint32_t tick =
        uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
    icmp_packet::BuildEchoRequest(message.data(), length, ipv6, request.identifier, request.sequence, tick);
    std::vector<uint8_t> reply(std::max(length + kLargestIpHeader, kLeastReplyBuffer));
    // The clock is read just before the send, and the deadline below counts from that same
    // instant, so the time-out covers the send as well.
    const auto sent = Clock::now();
    if (const int sendError = socket->SendTo(request.destination, message.data(), length)) {
        // The kernel's own refusal of a datagram larger than the path takes.
        if (sendError == EMSGSIZE) {
            ProbeOutcome tooBig;
            tooBig.result = ProbeResult::kTooBig;
            tooBig.error = EMSGSIZE;
            return tooBig;
        }
        return Failed(sendError);
    }

    const auto deadline = sent + std::chrono::milliseconds(request.timeoutMs);
    for (;;) {
        // Rounding up keeps a remainder such as 0.4 ms from becoming a zero wait. Once nothing is
        // left, the default outcome, kTimedOut, is returned.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return ProbeOutcome{};  // timed out, nobody answered
        switch (socket->WaitReadable(uint32_t(left), cancel)) {
        case CIcmpSocket::WaitResult::kCancelled: return Cancelled();
        case CIcmpSocket::WaitResult::kFailed: return Failed(EIO);
        case CIcmpSocket::WaitResult::kTimedOut: continue;
        case CIcmpSocket::WaitResult::kReady: break;
        }
        IcmpPacket packet;
        const int readError = socket->Receive(reply.data(), reply.size(), packet);
        const auto received = Clock::now();
        // EAGAIN or EINTR means there is nothing to read yet, so the wait starts again with
        // whatever time is left.
        if (readError == EAGAIN || readError == EINTR) continue;
        if (readError) return Failed(readError);
        icmp_packet::Answer answer;
        // Datagrams for other requests, other processes or other sequence numbers are dropped, and
        // the wait goes on.
        if (!icmp_packet::ParseRawAnswer(reply.data(), packet.length, ipv6, request.identifier, answer) ||
            answer.sequence != request.sequence)
            continue;
        // A raw socket sees every ICMP message of the host: an echo reply
        // counts only from the address asked, an error only when it quotes
        // a request to that address.
        const CIpAddress source = ipv6 ? packet.source : answer.source;
        // For IPv6 the sender is the recvmsg address, because an IPv6 raw socket delivers no IP
        // header; for IPv4 it is the address read from the datagram's own header.
        if (answer.echoReply ? !(source == request.destination) : !(answer.quotedDestination == request.destination))
            continue;
        ProbeOutcome outcome;
        outcome.result = ProbeResultOf(ipv6, answer.type, answer.code);
        outcome.icmpType = answer.type;
        outcome.icmpCode = answer.code;
        outcome.from = source;
        // The microseconds are clamped to 32 bits; with the 120000 ms cap on the time-out, a real
        // round trip stays far below that limit.
        outcome.roundTripMicroseconds = uint32_t(std::min<int64_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(received - sent).count(), UINT32_MAX));
        return outcome;
    }
}

}  // namespace platform
