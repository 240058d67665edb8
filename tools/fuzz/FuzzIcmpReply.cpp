// libFuzzer target: reading received ICMP messages of any length and content
// (echo replies, error messages quoting datagrams of any length) on both
// families, as a raw socket and a datagram socket deliver them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "tools/IcmpPacket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first two bytes choose the identifier looked for; the rest is the message.
    if (size < 2) return 0;
    const uint16_t identifier = uint16_t(data[0] | data[1] << 8);
    data += 2;
    size -= 2;
    for (bool ipv6 : {false, true}) {
        icmp_packet::Answer answer;
        if (icmp_packet::ParseRawAnswer(data, size, ipv6, identifier, answer) &&
            icmp_packet::StatusOf(ipv6, answer.type, answer.code) > 11044)
            std::abort();
        icmp_packet::ParseDatagramReply(data, size, ipv6, answer);
    }
    icmp_packet::InternetChecksum(data, size);
    return 0;
}
