// The helper's pipe without rights: framing, request checks and the loop's
// answers to hostile input, over a socket pair.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "helper/HelperLoop.h"
#include "helper/RequestTable.h"
#include "platform/privileged/DirectOps.h"
#include "platform/privileged/FrameChannel.h"
#include "platform/privileged/PrivilegedProtocol.h"

namespace {

using platform::PrivilegedClass;
using platform::PrivilegedResult;

std::vector<uint8_t> PayloadOf(const std::vector<uint8_t>& frame) {
    return {frame.begin() + platform::kFrameHeaderSize, frame.end()};
}

platform::SocketRow Connection(bool ipv6) {
    platform::SocketRow row{};
    row.ipv6 = ipv6;
    if (ipv6) {
        row.local[15] = row.remote[15] = 1;  // ::1
    } else {
        row.local[0] = row.remote[0] = 127;
        row.local[3] = row.remote[3] = 1;
    }
    row.localPort = htons(8080);
    row.remotePort = htons(40000);
    return row;
}

TEST(HelperWire, FramesArriveWholeFromAnyPieces) {
    const std::vector<uint8_t> first = platform::EncodeEndProcess(1234);
    const std::vector<uint8_t> second = platform::EncodeOpenRawIcmpSocket(true);
    std::vector<uint8_t> stream = first;
    stream.insert(stream.end(), second.begin(), second.end());

    platform::CFrameAssembler frames(platform::kMaxRequestSize);
    std::vector<std::vector<uint8_t>> got;
    for (uint8_t byte : stream) {  // one byte at a time, the worst a stream can do
        frames.Append(&byte, 1);
        while (auto frame = frames.Next()) got.push_back(*frame);
    }
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], PayloadOf(first));
    EXPECT_EQ(got[1], PayloadOf(second));
    EXPECT_EQ(frames.Pending(), 0u);
}

TEST(HelperWire, AnOversizedHeaderPoisonsTheStream) {
    platform::CFrameAssembler frames(16);
    const uint8_t header[] = {0, 0, 0, 17, 1, 2, 3};
    frames.Append(header, sizeof header);
    EXPECT_FALSE(frames.Next());
    EXPECT_TRUE(frames.Oversized());
    const std::vector<uint8_t> fine = platform::EncodeOpenRawIcmpSocket(false);
    frames.Append(fine.data(), fine.size());
    EXPECT_FALSE(frames.Next());  // nothing after it can be trusted
}

TEST(HelperWire, ReaderStopsAtTheEndAndRemembersIt) {
    const uint8_t bytes[] = {0x12, 0x34, 0x00, 0x05, 'a'};
    platform::CWireReader reader(bytes);
    EXPECT_EQ(reader.U16(), 0x1234);
    EXPECT_EQ(reader.Text(), "");  // announces 5 bytes, holds 1
    EXPECT_FALSE(reader.Ok());
    EXPECT_EQ(reader.U32(), 0u);
    EXPECT_FALSE(reader.Complete());
}

TEST(HelperWire, AnswersRoundTripAndRejectNonsense) {
    PrivilegedResult decoded;
    bool descriptor = true;
    ASSERT_TRUE(platform::DecodeAnswer(PayloadOf(platform::EncodeAnswer({ESRCH, "no such process"}, false)),
                                       decoded, descriptor));
    EXPECT_EQ(decoded.error, ESRCH);
    EXPECT_EQ(decoded.message, "no such process");
    EXPECT_FALSE(descriptor);

    std::vector<uint8_t> huge = PayloadOf(platform::EncodeAnswer({0, ""}, false));
    huge[0] = 0x80;  // an errno no system has
    EXPECT_FALSE(platform::DecodeAnswer(huge, decoded, descriptor));
    std::vector<uint8_t> longer = PayloadOf(platform::EncodeAnswer({0, "x"}, false));
    longer.push_back(0);
    EXPECT_FALSE(platform::DecodeAnswer(longer, decoded, descriptor));
}

TEST(HelperRequests, CloseConnectionRoundTripsBothFamilies) {
    for (bool ipv6 : {false, true}) {
        const platform::SocketRow sent = Connection(ipv6);
        helper::CRequest request;
        const helper::CRequestEntry* entry = nullptr;
        ASSERT_TRUE(helper::CheckRequest(PayloadOf(platform::EncodeCloseConnection(sent)),
                                         PrivilegedClass::kCloseConnections, &entry, request).Ok());
        EXPECT_EQ(entry->op, platform::PrivilegedOp::kCloseConnection);
        EXPECT_EQ(request.row.ipv6, ipv6);
        EXPECT_EQ(std::memcmp(request.row.local, sent.local, 16), 0);
        EXPECT_EQ(std::memcmp(request.row.remote, sent.remote, 16), 0);
        EXPECT_EQ(request.row.localPort, sent.localPort);
        EXPECT_EQ(request.row.remotePort, sent.remotePort);
    }
}

TEST(HelperRequests, EverythingMalformedOrForeignIsRefusedBeforeItRuns) {
    const auto close = PayloadOf(platform::EncodeCloseConnection(Connection(false)));
    auto badFamily = close;
    badFamily[2] = 5;
    auto shortBody = close;
    shortBody.resize(shortBody.size() - 1);
    auto longBody = close;
    longBody.push_back(0);
    auto negativePid = PayloadOf(platform::EncodeEndProcess(1));
    negativePid[2] = 0x80;
    const std::vector<uint8_t> routeAdd = {0, static_cast<uint8_t>(platform::PrivilegedOp::kRouteAdd)};

    const struct {
        const char* what;
        std::vector<uint8_t> payload;
        PrivilegedClass helperClass;
        int error;
    } cases[] = {
        {"empty", {}, PrivilegedClass::kCloseConnections, EBADMSG},
        {"half a code", {0}, PrivilegedClass::kCloseConnections, EBADMSG},
        {"unknown code", {0x7F, 0x7F}, PrivilegedClass::kCloseConnections, EOPNOTSUPP},
        {"other class", close, PrivilegedClass::kEndProcesses, EACCES},
        {"declared, not carried out", routeAdd, PrivilegedClass::kEditRoutes, ENOSYS},
        {"family 5", badFamily, PrivilegedClass::kCloseConnections, EINVAL},
        {"short body", shortBody, PrivilegedClass::kCloseConnections, EINVAL},
        {"trailing byte", longBody, PrivilegedClass::kCloseConnections, EINVAL},
        {"pid past 2^31", negativePid, PrivilegedClass::kEndProcesses, EINVAL},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        helper::CRequest request;
        EXPECT_EQ(helper::CheckRequest(test.payload, test.helperClass, nullptr, request).error, test.error);
    }
}

TEST(HelperRequests, LinkStateAndAddressRoundTrip) {
    for (bool up : {false, true}) {
        helper::CRequest request;
        const helper::CRequestEntry* entry = nullptr;
        ASSERT_TRUE(helper::CheckRequest(PayloadOf(platform::EncodeLinkSetState(7, up)), PrivilegedClass::kChangeLinks,
                                         &entry, request).Ok());
        EXPECT_EQ(entry->op, platform::PrivilegedOp::kLinkSetState);
        EXPECT_EQ(request.interfaceIndex, 7u);
        EXPECT_EQ(request.up, up);
    }
    const std::vector<uint8_t> mac = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    helper::CRequest request;
    ASSERT_TRUE(helper::CheckRequest(PayloadOf(platform::EncodeLinkSetAddress(9, mac)), PrivilegedClass::kChangeLinks,
                                     nullptr, request).Ok());
    EXPECT_EQ(request.interfaceIndex, 9u);
    EXPECT_EQ(request.hardwareAddress, mac);
}

TEST(HelperRequests, MalformedLinkRequestsAreRefused) {
    const std::vector<uint8_t> mac = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    auto stateTwo = PayloadOf(platform::EncodeLinkSetState(3, true));
    stateTwo.back() = 2;
    auto longerThanSaid = PayloadOf(platform::EncodeLinkSetAddress(3, mac));
    longerThanSaid.push_back(0);
    auto shorterThanSaid = PayloadOf(platform::EncodeLinkSetAddress(3, mac));
    shorterThanSaid.pop_back();
    auto hugeLength = PayloadOf(platform::EncodeLinkSetAddress(3, {}));
    hugeLength.back() = 200;
    const struct {
        const char* what;
        std::vector<uint8_t> payload;
    } cases[] = {
        {"state of index 0", PayloadOf(platform::EncodeLinkSetState(0, true))},
        {"state byte 2", stateTwo},
        {"address of index 0", PayloadOf(platform::EncodeLinkSetAddress(0, mac))},
        {"address longer than its length", longerThanSaid},
        {"address shorter than its length", shorterThanSaid},
        {"address length past any link's", hugeLength},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        helper::CRequest request;
        EXPECT_EQ(helper::CheckRequest(test.payload, PrivilegedClass::kChangeLinks, nullptr, request).error, EINVAL);
    }
    helper::CRequest request;
    EXPECT_EQ(helper::CheckRequest(PayloadOf(platform::EncodeLinkSetState(3, true)), PrivilegedClass::kEditRoutes,
                                   nullptr, request).error, EACCES);
}

TEST(HelperChecks, AddressesALinkMayNotTake) {
    const struct {
        const char* what;
        uint32_t index;
        std::vector<uint8_t> address;
        int error;
    } cases[] = {
        {"unicast, locally administered", 2, {0x02, 0, 0, 0, 0, 1}, 0},
        {"index 0", 0, {0x02, 0, 0, 0, 0, 1}, EINVAL},
        {"five bytes", 2, {0x02, 0, 0, 0, 1}, EINVAL},
        {"seven bytes", 2, {0x02, 0, 0, 0, 0, 0, 1}, EINVAL},
        {"multicast", 2, {0x01, 0x00, 0x5E, 0, 0, 1}, EINVAL},
        {"broadcast", 2, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, EINVAL},
        {"all zero", 2, {0, 0, 0, 0, 0, 0}, EINVAL},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        EXPECT_EQ(platform::direct::CheckLinkAddress(test.index, test.address).error, test.error);
    }
}

TEST(HelperChecks, TuplesThatNameAListenerAreRefused) {
    platform::SocketRow listener = Connection(false);
    std::memset(listener.remote, 0, sizeof listener.remote);
    listener.remotePort = 0;
    platform::SocketRow noRemotePort = Connection(true);
    noRemotePort.remotePort = 0;
    platform::SocketRow anyRemote = Connection(true);
    std::memset(anyRemote.remote, 0, sizeof anyRemote.remote);
    platform::SocketRow ipv4Tail = Connection(false);
    ipv4Tail.remote[9] = 1;
    for (const auto& row : {listener, noRemotePort, anyRemote, ipv4Tail})
        EXPECT_EQ(platform::direct::CheckConnectionTuple(row).error, EINVAL);
    EXPECT_TRUE(platform::direct::CheckConnectionTuple(Connection(false)).Ok());
    EXPECT_TRUE(platform::direct::CheckConnectionTuple(Connection(true)).Ok());
}

TEST(HelperChecks, ProcessesThatMustNeverBeEnded) {
    for (pid_t pid : {-1, 0, 1, getpid()}) EXPECT_EQ(platform::direct::CheckProcessToEnd(pid).error, EPERM) << pid;

    const pid_t child = fork();
    if (child == 0) {
        pause();
        _exit(0);
    }
    ASSERT_GT(child, 0);
    EXPECT_TRUE(platform::direct::CheckProcessToEnd(child).Ok());
    EXPECT_TRUE(platform::direct::EndProcess(child).Ok());
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(platform::direct::CheckProcessToEnd(child).error, ESRCH);  // reaped: gone
}

// The loop on one end of a socket pair, the test on the other.
class HelperLoopTest : public ::testing::Test {
protected:
    void Start(PrivilegedClass allowed, std::chrono::milliseconds idle = helper::kIdleTimeout) {
        int ends[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        m_ours.Reset(ends[0]);
        m_loop = std::thread([this, fd = ends[1], allowed, idle] {
            m_exit = helper::RunHelper(fd, allowed, idle);
            close(fd);
        });
        const PrivilegedResult greeting = Receive();
        EXPECT_EQ(greeting.message, platform::HelperGreeting(allowed));
    }
    void TearDown() override {
        m_ours.Reset();
        if (m_loop.joinable()) m_loop.join();
    }
    PrivilegedResult Receive() {
        std::vector<uint8_t> payload;
        PrivilegedResult result{-1, "nothing"};
        bool descriptor = false;
        if (platform::ReceiveFrame(m_ours.Get(), m_frames, payload, 5000) == 0)
            platform::DecodeAnswer(payload, result, descriptor);
        return result;
    }
    PrivilegedResult Ask(const std::vector<uint8_t>& frame) {
        EXPECT_EQ(platform::SendFrame(m_ours.Get(), frame), 0);
        return Receive();
    }
    int Exit() {
        m_loop.join();
        return m_exit;
    }

    platform::UniqueFd m_ours;
    platform::CFrameAssembler m_frames{platform::kMaxAnswerSize};
    std::thread m_loop;
    int m_exit = -1;
};

TEST_F(HelperLoopTest, AnswersEachRequestAndEndsWhenThePipeCloses) {
    Start(PrivilegedClass::kEndProcesses);
    EXPECT_EQ(Ask(platform::EncodeEndProcess(1)).error, EPERM);
    EXPECT_EQ(Ask(platform::EncodeOpenRawIcmpSocket(false)).error, EACCES);  // another class
    platform::CWireWriter unknown;
    unknown.U16(999);
    EXPECT_EQ(Ask(unknown.Frame()).error, EOPNOTSUPP);
    m_ours.Reset();
    EXPECT_EQ(Exit(), 0);
}

TEST_F(HelperLoopTest, AnOversizedRequestIsAnsweredAndEndsTheHelper) {
    Start(PrivilegedClass::kCloseConnections);
    const uint8_t header[] = {0, 0, 0x10, 0};  // 4096 bytes announced
    ASSERT_EQ(write(m_ours.Get(), header, sizeof header), 4);
    EXPECT_EQ(Receive().error, EMSGSIZE);
    EXPECT_EQ(Exit(), 1);
}

TEST_F(HelperLoopTest, EndsAfterTheIdleTime) {
    Start(PrivilegedClass::kCloseConnections, std::chrono::milliseconds(50));
    EXPECT_EQ(Exit(), 0);
}

}  // namespace
