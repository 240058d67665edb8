#pragma once
// One probe and its outcome, sent the way the privileged helper sends it
// for ping and trace route (and a process holding CAP_NET_RAW sends it for
// itself): on a raw socket of its own, to exactly the address the request
// names, with only an answer about that very request taken: an echo reply
// from that address with the request's identifier and sequence, or an ICMP
// error quoting the request. The round trip is measured here, on the
// monotonic clock, from just before the send to the reading of the answer;
// nothing an answer carries counts towards it.
//
// The request keeps a kind, so that other probes (UDP, TCP SYN) can join as
// kinds of their own; ICMP echo is the only one so far.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/IpAddress.h"

namespace platform {

// Kinds of probe. The numbers travel on the helper's pipe: never reuse one.
enum class ProbeKind : uint8_t {
    kIcmpEcho = 1,
};

// ICMP data after the 8-byte header: the largest fills an IPv4 datagram.
inline constexpr uint32_t kMaxProbeDataSize = 65507;
inline constexpr uint32_t kMaxProbeTimeoutMs = 120000;

struct ProbeRequest {
    ProbeKind kind = ProbeKind::kIcmpEcho;
    CIpAddress destination;  // its family picks the protocol; an IPv6 link-local one needs its scope
    uint16_t identifier = 0;
    uint16_t sequence = 0;
    uint8_t ttl = 255;  // TTL, or the IPv6 hop limit; 1 ... 255
    bool dontFragment = true;
    uint32_t dataSize = 4;  // bytes after the ICMP header, 0 ... kMaxProbeDataSize
    uint32_t timeoutMs = 1000;  // 1 ... kMaxProbeTimeoutMs
};

// Numbers travel on the helper's pipe too.
enum class ProbeResult : uint8_t {
    kReply = 0,         // an echo reply from the destination
    kTimeExceeded = 1,  // a router on the way (or reassembly at the destination) gave up
    kUnreachable = 2,   // destination unreachable, with its code
    kTooBig = 3,        // larger than the path takes and not to be fragmented (the kernel's own refusal too)
    kTimedOut = 4,      // nothing within the time-out
    kOtherError = 5,    // another ICMP error quoting the request (parameter problem, source quench, redirect)
    kFailed = 6,        // the probe could not be sent or read: `error` says why
    kCancelled = 7,     // the wait was ended from outside
};
inline constexpr uint8_t kProbeResultCount = 8;

struct ProbeOutcome {
    ProbeResult result = ProbeResult::kTimedOut;
    uint8_t icmpType = 0;  // of the answer; ICMPv6 numbering for IPv6
    uint8_t icmpCode = 0;
    std::optional<CIpAddress> from;  // who answered; none without an answer
    uint32_t roundTripMicroseconds = 0;
    int error = 0;  // kFailed: the errno
};

// 0, or EINVAL with `why` for a request no probe is sent for: an unknown
// kind, a TTL of 0, a size or time-out out of range, a destination that is
// unspecified, broadcast, multicast or IPv4-mapped.
int CheckProbeRequest(const ProbeRequest& request, std::string& why);

// What an ICMP answer of this type and code means for a probe.
ProbeResult ProbeResultOf(bool ipv6, uint8_t type, uint8_t code);

// Sends the probe on a raw socket (CAP_NET_RAW) and waits for its outcome.
// A readable `cancel` (an eventfd, -1 for none) ends the wait: kCancelled.
// A request CheckProbeRequest refuses is never sent (kFailed, EINVAL); the
// kernel refuses a subnet's broadcast address itself (kFailed, EACCES).
ProbeOutcome SendRawProbe(const ProbeRequest& request, int cancel = -1);

}  // namespace platform
