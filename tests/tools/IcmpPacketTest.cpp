// Echo request layout, checksum and the reading of received ICMP messages.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <vector>

#include "tools/IcmpPacket.h"

namespace {
using namespace icmp_packet;

constexpr uint16_t kOurId = 0x1234;

// The outcome status the engine shows for a parsed answer.
uint32_t StatusOfAnswer(bool ipv6, const Answer& answer) { return StatusOf(ipv6, answer.type, answer.code); }

// Copies the value in host byte order, the same way the forged bytes below are laid down.
void Put16(std::vector<uint8_t>& bytes, size_t at, uint16_t value) { std::memcpy(&bytes[at], &value, 2); }

// An IPv4 header of `headerLength` bytes (options zero) from `source`.
std::vector<uint8_t> Ipv4Header(size_t headerLength, const char* source, uint8_t protocol = 1) {
    std::vector<uint8_t> header(headerLength, 0);
    // The high nibble is the version (4). The low nibble is the header length in 32-bit words, so
    // 20 bytes gives 0x45 and 24 gives 0x46; `headerLength` must be a multiple of 4. The
    // destination address at offset 16 stays zero.
    header[0] = uint8_t(0x40 | (headerLength / 4));
    header[8] = 64;
    header[9] = protocol;
    in_addr address{};
    inet_pton(AF_INET, source, &address);
    std::memcpy(&header[12], &address, 4);
    return header;
}

std::vector<uint8_t> EchoRequest(uint16_t identifier, uint16_t sequence, bool ipv6 = false) {
    // Twelve bytes: the 8-byte echo header plus the 4-byte tick. The tick is 777, which the parse
    // tests read back as `answer.tick`.
    std::vector<uint8_t> request(12);
    BuildEchoRequest(request.data(), request.size(), ipv6, identifier, sequence, 777);
    return request;
}

std::vector<uint8_t> Join(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// An ICMP error of `type`/`code` from `router` quoting `quoted`.
std::vector<uint8_t> Ipv4Error(uint8_t type, uint8_t code, const std::vector<uint8_t>& quoted,
                               size_t headerLength = 20) {
    std::vector<uint8_t> icmp(8, 0);
    icmp[0] = type;
    icmp[1] = code;
    return Join(Join(Ipv4Header(headerLength, "10.9.0.1"), icmp), quoted);
}

TEST(IcmpChecksum, MatchesRfc1071AndVerifiesToZero) {
    // The example of RFC 1071 section 3: words 0001 f203 f4f5 f6f7 sum to ddf2
    // (one's complement sum, in the bytes' own order), checksum 220d.
    const uint8_t data[] = {0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7};
    // `memcpy` exposes the checksum in memory order, so expecting bytes 0x22 then 0x0d holds on
    // either host endianness.
    const uint16_t checksum = InternetChecksum(data, sizeof data);
    uint8_t stored[2];
    std::memcpy(stored, &checksum, 2);
    EXPECT_EQ(stored[0], 0x22);
    EXPECT_EQ(stored[1], 0x0d);

    // Lengths are 12 (header and tick), 13 (odd, so the last byte is padded) and 65515 (65535
    // minus a 20-byte IPv4 header). A checksum summed over a buffer that already holds it comes
    // out zero.
    for (size_t length : {12u, 13u, 65515u}) {  // odd lengths pad the last byte
        std::vector<uint8_t> request(length);
        BuildEchoRequest(request.data(), length, false, 0xBEEF, 7, 123456);
        EXPECT_EQ(InternetChecksum(request.data(), length), 0) << length;
        EXPECT_EQ(request[0], 8);
        // Everything after the tick must be left zero.
        for (size_t i = 12; i < length; ++i) ASSERT_EQ(request[i], 0) << i;
    }
}

TEST(IcmpParse, EchoReplyOnlyWithOurIdentifierAndItsTick) {
    auto reply = EchoRequest(kOurId, 5);
    // Type 0 turns the built request into an echo reply. The 32 passed below is 20 header bytes
    // plus 12 ICMP bytes.
    reply[0] = 0;
    Answer answer;
    ASSERT_TRUE(ParseRawAnswer(Join(Ipv4Header(20, "10.9.2.2"), reply).data(), 32, false, kOurId, answer));
    EXPECT_EQ(StatusOfAnswer(false, answer), 0u);
    EXPECT_TRUE(answer.echoReply);
    EXPECT_EQ(answer.tick, 777u);
    EXPECT_EQ(answer.sequence, 5);
    EXPECT_EQ(answer.source.ToText(), "10.9.2.2");

    // Another process's ping, and a header with options (24 bytes).
    auto other = Join(Ipv4Header(20, "10.9.2.2"), EchoRequest(kOurId + 1, 5));
    // Byte 20 is the ICMP type right after the 20-byte header, so this is a reply carrying another
    // identifier.
    other[20] = 0;
    EXPECT_FALSE(ParseRawAnswer(other.data(), other.size(), false, kOurId, answer));
    // With a 24-byte header the tick is found only if the parser honours the header-length nibble
    // instead of assuming 20.
    auto withOptions = Join(Ipv4Header(24, "10.9.2.2"), reply);
    ASSERT_TRUE(ParseRawAnswer(withOptions.data(), withOptions.size(), false, kOurId, answer));
    EXPECT_EQ(answer.tick, 777u);
}

TEST(IcmpParse, ErrorsQuotingOurRequestMapToStatuses) {
    struct Case {
        uint8_t type, code;
        uint32_t status;
    } cases[] = {{3, 0, 11002}, {3, 1, 11003}, {3, 2, 11004}, {3, 3, 11005}, {3, 13, 11003},
                 {4, 0, 11016}, {11, 0, 11013}, {11, 1, 11014}, {12, 0, 11015}, {5, 1, 11044}};
    // The quoted original is our request with sequence 9, which each parsed error must report
    // back.
    const auto quoted = Join(Ipv4Header(20, "10.9.1.1"), EchoRequest(kOurId, 9));
    for (const Case& c : cases) {
        const auto message = Ipv4Error(c.type, c.code, quoted);
        Answer answer;
        ASSERT_TRUE(ParseRawAnswer(message.data(), message.size(), false, kOurId, answer)) << int(c.type);
        EXPECT_EQ(StatusOfAnswer(false, answer), c.status) << int(c.type) << "/" << int(c.code);
        EXPECT_FALSE(answer.echoReply);
        EXPECT_EQ(answer.sequence, 9);
        EXPECT_EQ(answer.source.ToText(), "10.9.0.1");
    }
}

TEST(IcmpParse, RefusesWhatIsNotAnAnswerToUs) {
    Answer answer;
    const auto ourQuote = Join(Ipv4Header(20, "10.9.1.1"), EchoRequest(kOurId, 1));
    // Someone else's request quoted; a UDP datagram quoted whose length field
    // sits where an identifier would; an echo request (not an answer).
    auto otherQuote = Join(Ipv4Header(20, "10.9.1.1"), EchoRequest(kOurId + 7, 1));
    std::vector<uint8_t> udp(8, 0);
    // Bytes 4-5 of a UDP header are its length field, the same offset as the echo identifier. The
    // quoted protocol of 17 must still lead to refusal.
    Put16(udp, 4, kOurId);
    auto request = Join(Ipv4Header(20, "10.9.1.1"), EchoRequest(kOurId, 1));
    for (const auto& message : {Ipv4Error(11, 0, otherQuote), Ipv4Error(11, 0, Join(Ipv4Header(20, "10.9.1.1", 17), udp)),
                                request}) {
        EXPECT_FALSE(ParseRawAnswer(message.data(), message.size(), false, kOurId, answer));
    }
    // Every truncation of a good error message is refused, never over-read.
    const auto good = Ipv4Error(11, 0, ourQuote);
    ASSERT_TRUE(ParseRawAnswer(good.data(), good.size(), false, kOurId, answer));
    // The good message is 60 bytes (20+8+20+12). Every cut up to 55 bytes ends before the quoted
    // 8-byte echo header is whole.
    for (size_t length = 0; length < 20 + 8 + 20 + 8; ++length) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + long(length));
        EXPECT_FALSE(ParseRawAnswer(cut.data(), cut.size(), false, kOurId, answer)) << length;
    }
}

TEST(IcmpParse, Ipv6ReplyAndTimeExceeded) {
    // IPv6 answers are parsed from the ICMPv6 header on, with no IP header before them; the built
    // request has type 128.
    auto reply = EchoRequest(kOurId, 3, true);
    EXPECT_EQ(reply[0], 128);
    reply[0] = 129;
    Answer answer;
    ASSERT_TRUE(ParseRawAnswer(reply.data(), reply.size(), true, kOurId, answer));
    EXPECT_EQ(StatusOfAnswer(true, answer), 0u);
    EXPECT_EQ(answer.tick, 777u);

    std::vector<uint8_t> ipv6Header(40, 0);
    // Version 6 sits in the high nibble; byte 6 is the next-header field, 58 for ICMPv6.
    ipv6Header[0] = 0x60;
    ipv6Header[6] = 58;
    std::vector<uint8_t> error(8, 0);
    // ICMPv6 type 3 is time exceeded, here with code 0.
    error[0] = 3;
    const auto message = Join(Join(error, ipv6Header), EchoRequest(kOurId, 4, true));
    ASSERT_TRUE(ParseRawAnswer(message.data(), message.size(), true, kOurId, answer));
    EXPECT_EQ(StatusOfAnswer(true, answer), 11013u);
    EXPECT_EQ(answer.sequence, 4);
    auto unreachable = message;
    // Type 1 code 4 must give the same status as IPv4 type 3 code 3 in the table above.
    unreachable[0] = 1;
    unreachable[1] = 4;
    ASSERT_TRUE(ParseRawAnswer(unreachable.data(), unreachable.size(), true, kOurId, answer));
    EXPECT_EQ(StatusOfAnswer(true, answer), 11005u);
    // This length is one byte short of the quoted echo header.
    EXPECT_FALSE(ParseRawAnswer(message.data(), 8 + 40 + 7, true, kOurId, answer));  // quoted header cut
}

}  // namespace
