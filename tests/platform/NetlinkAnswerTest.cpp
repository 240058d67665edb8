// The reading of netlink answers on crafted datagrams: complete dumps,
// interrupted ones, error messages short and long, acknowledgements, messages
// of another exchange, cut messages; and the attribute walk's length checks.
#include <gtest/gtest.h>

#include <libmnl/libmnl.h>
#include <linux/rtnetlink.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/netlink/NetlinkSocket.h"

namespace {

using platform::NetlinkAnswer;

// The sequence number and port every built message carries unless a case gives another, so the
// answer takes them as its own exchange.
constexpr uint32_t kSequence = 7;
constexpr uint32_t kPort = 99;

// Builds a datagram of netlink messages.
class Datagram {
public:
    // Appends a message at the datagram's current end. An error message gets an nlmsgerr body
    // holding `error`. Any other message gets a 4-byte body holding its own type. The default flag
    // NLM_F_MULTI marks it as part of a dump.
    Datagram& Message(uint16_t type, uint16_t flags = NLM_F_MULTI, uint32_t sequence = kSequence, int32_t error = 0) {
        nlmsghdr* header = mnl_nlmsg_put_header(m_bytes + m_length);
        header->nlmsg_type = type;
        header->nlmsg_flags = flags;
        header->nlmsg_seq = sequence;
        header->nlmsg_pid = kPort;
        if (type == NLMSG_ERROR) {
            auto* body = static_cast<nlmsgerr*>(mnl_nlmsg_put_extra_header(header, sizeof(nlmsgerr)));
            body->error = error;
        } else {
            *static_cast<uint32_t*>(mnl_nlmsg_put_extra_header(header, 4)) = type;
        }
        m_last = header;
        m_length += header->nlmsg_len;
        return *this;
    }
    // Makes the last message claim `length` bytes.
    Datagram& ClaimLength(uint32_t length) {
        // Length() follows the claim. With a claim of gigabytes it is useless as a byte count, so
        // such tests pass their own count to Take.
        m_length -= m_last->nlmsg_len;
        m_last->nlmsg_len = length;
        m_length += length;
        return *this;
    }
    // The last message ends early (the datagram holds only `length` of it).
    Datagram& CutTo(size_t length) {
        // Only the datagram's length shrinks. The header still claims the full message.
        m_length = m_length - m_last->nlmsg_len + length;
        return *this;
    }
    const void* Data() const { return m_bytes; }
    size_t Length() const { return m_length; }

private:
    // 4-byte alignment lets nlmsghdr and nlmsgerr sit on the buffer directly.
    alignas(4) uint8_t m_bytes[4096] = {};
    size_t m_length = 0;
    nlmsghdr* m_last = nullptr;
};

// The walk keeps going while the handler returns true.
std::vector<uint16_t> TypesOf(const NetlinkAnswer& answer) {
    std::vector<uint16_t> types;
    answer.ForEachMessage([&](const nlmsghdr& message) {
        types.push_back(message.nlmsg_type);
        return true;
    });
    return types;
}

TEST(NetlinkAnswer, ADumpOverSeveralDatagramsIsCompleteAtItsEnd) {
    std::vector<uint8_t> messages;
    NetlinkAnswer answer(kSequence, kPort, false, messages);
    Datagram first;
    first.Message(20).Message(21);
    // Without NLMSG_DONE the dump is unfinished. The DONE message itself is not among the messages
    // kept.
    EXPECT_EQ(answer.Take(first.Data(), first.Length()), NetlinkAnswer::kMore);
    Datagram last;
    last.Message(22).Message(NLMSG_DONE);
    EXPECT_EQ(answer.Take(last.Data(), last.Length()), NetlinkAnswer::kComplete);
    EXPECT_EQ(TypesOf(answer), (std::vector<uint16_t>{20, 21, 22}));
    // A handler that says stop ends the walk.
    int seen = 0;
    // The handler returns false on the second message, so the third is never visited.
    answer.ForEachMessage([&](const nlmsghdr&) { return ++seen < 2; });
    EXPECT_EQ(seen, 2);
}

TEST(NetlinkAnswer, FailuresAndTheirErrors) {
    // The error an answer reports is positive: the kernel's -ENOENT comes out as ENOENT. An error
    // message too short for nlmsgerr gives EBADMSG, the dump-interrupted flag gives EINTR, and a
    // wrong sequence gives EPROTO.
    const struct {
        const char* name;
        Datagram datagram;
        int error;
    } cases[] = {
        {"interrupted dump", Datagram().Message(20).Message(21, NLM_F_MULTI | NLM_F_DUMP_INTR), EINTR},
        {"kernel error", Datagram().Message(NLMSG_ERROR, 0, kSequence, -ENOENT), ENOENT},
        {"short error message", Datagram().Message(NLMSG_ERROR, 0, kSequence, -ENOENT).ClaimLength(sizeof(nlmsghdr) + 2),
         EBADMSG},
        {"another exchange", Datagram().Message(20, NLM_F_MULTI, kSequence - 1), EPROTO},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> messages;
        NetlinkAnswer answer(kSequence, kPort, false, messages);
        EXPECT_EQ(answer.Take(c.datagram.Data(), c.datagram.Length()), NetlinkAnswer::kFailed) << c.name;
        EXPECT_EQ(answer.Error(), c.error) << c.name;
    }
}

TEST(NetlinkAnswer, AcknowledgementsAndSingleAnswersEndTheExchange) {
    std::vector<uint8_t> messages;
    Datagram ack;
    ack.Message(NLMSG_ERROR, 0, kSequence, 0);
    // An acknowledgement (error 0) ends the exchange even with the third argument false.
    EXPECT_EQ(NetlinkAnswer(kSequence, kPort, false, messages).Take(ack.Data(), ack.Length()),
              NetlinkAnswer::kComplete);
    Datagram single;
    single.Message(20, 0);
    // With the third argument true, one message without NLM_F_MULTI is the whole answer.
    NetlinkAnswer answer(kSequence, kPort, true, messages);
    EXPECT_EQ(answer.Take(single.Data(), single.Length()), NetlinkAnswer::kComplete);
    EXPECT_EQ(TypesOf(answer), std::vector<uint16_t>{20});
}

TEST(NetlinkAnswer, AMessageCutShortIsNotHandedOn) {
    std::vector<uint8_t> messages;
    NetlinkAnswer answer(kSequence, kPort, false, messages);
    Datagram cut;
    // The second message keeps only 2 bytes past its header while claiming 20 more. The first
    // message is kept, the second is not.
    cut.Message(20).Message(21).CutTo(sizeof(nlmsghdr) + 2);
    EXPECT_NE(answer.Take(cut.Data(), cut.Length()), NetlinkAnswer::kComplete);
    EXPECT_EQ(TypesOf(answer), std::vector<uint16_t>{20});
}

TEST(NetlinkAnswer, AMessageClaimingTwoGigabytesOrMoreIsNotHandedOn) {
    // Each claimed length has its top bit set.
    for (const uint32_t length : {0x80000000u, 0xafaf0084u, 0xffffffffu}) {
        std::vector<uint8_t> messages;
        NetlinkAnswer answer(kSequence, kPort, false, messages);
        Datagram datagram;
        datagram.Message(20).Message(21).ClaimLength(length);
        // The byte count is that of the two messages as built: two headers of 16 bytes plus 4-byte
        // bodies, 40 bytes in all.
        EXPECT_NE(answer.Take(datagram.Data(), sizeof(nlmsghdr) + 4 + sizeof(nlmsghdr) + 4), NetlinkAnswer::kComplete);
        EXPECT_EQ(TypesOf(answer), std::vector<uint16_t>{20}) << std::hex << length;
    }
}

TEST(NetlinkAttributes, AnAttributeRunningPastTheEndEndsTheWalk) {
    alignas(4) uint8_t bytes[64] = {};
    auto* first = reinterpret_cast<nlattr*>(bytes);
    first->nla_type = 3;
    first->nla_len = NLA_HDRLEN + 4;
    // The first attribute is 8 bytes (4 of header, 4 of payload), so the second starts at 8.
    auto* second = reinterpret_cast<nlattr*>(bytes + NLA_ALIGN(first->nla_len));
    second->nla_type = 4;
    second->nla_len = 200;  // longer than what is left
    std::vector<std::pair<uint16_t, size_t>> seen;
    // The buffer given is 16 bytes, so only 8 are left for the second attribute's claimed 200. The
    // handler gets payload lengths, without the 4-byte header.
    platform::ForEachAttribute(bytes, 2 * NLA_ALIGN(first->nla_len), [&](uint16_t type, const void*, size_t length) {
        seen.emplace_back(type, length);
    });
    EXPECT_EQ(seen, (std::vector<std::pair<uint16_t, size_t>>{{3, 4}}));
}

}  // namespace
