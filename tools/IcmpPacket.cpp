/*
 * Maps the type and code of a received ICMP or ICMPv6 message to the echo engine's status numbers,
 * picking the numbering by the ipv6 flag. Any type not listed becomes the general failure.
 */
#include "tools/IcmpPacket.h"

namespace icmp_packet {

uint32_t StatusOf(bool ipv6, uint8_t type, uint8_t code) {
    using namespace icmp_status;
    if (ipv6) {
        switch (type) {
        case kEchoReply6: return kSuccess;
        case 1:  // destination unreachable
            return code == 0 ? kNetUnreachable : code == 4 ? kPortUnreachable : kHostUnreachable;
        case 2: return kPacketTooBig;
        case 3: return code == 1 ? kTtlExpiredReassembly : kTtlExpiredTransit;
        case 4: return kParameterProblem;
        default: return kGeneralFailure;
        }
    }
    switch (type) {
    case kEchoReply4: return kSuccess;
    case 3:
        switch (code) {
        case 0: return kNetUnreachable;
        case 2: return kProtocolUnreachable;
        case 3: return kPortUnreachable;
        default: return kHostUnreachable;
        }
    case 4: return kSourceQuench;
    case 11: return code == 1 ? kTtlExpiredReassembly : kTtlExpiredTransit;
    case 12: return kParameterProblem;
    default: return kGeneralFailure;
    }
}

}  // namespace icmp_packet
