#pragma once
// The outcome statuses of the echo engine, and the status an ICMP message
// means. The bytes themselves are read in platform/icmp/IcmpMessage.h.
#include <cstddef>
#include <cstdint>

#include "platform/icmp/IcmpMessage.h"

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

// Status of an ICMP type and code (ICMPv6 numbering when ipv6).
uint32_t StatusOf(bool ipv6, uint8_t type, uint8_t code);

}  // namespace icmp_packet
