// The helper's pipe without rights: framing, request checks and the loop's
// answers to hostile input, over a socket pair.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <tuple>

#include "helper/HelperLoop.h"
#include "helper/ProbePacer.h"
#include "helper/RequestTable.h"
#include "platform/arp/ArpRequest.h"
#include "platform/privileged/DirectOps.h"
#include "platform/privileged/FrameChannel.h"
#include "platform/privileged/PrivilegedProtocol.h"
#include "platform/privileged/UniqueFd.h"

namespace {

using platform::PrivilegedClass;
using platform::PrivilegedResult;

// Drops the frame header so the bytes match what CheckRequest, DecodeAnswer and
// CFrameAssembler::Next work on; each Encode* call returns a whole frame, header included. The
// frame must hold at least kFrameHeaderSize bytes.
std::vector<uint8_t> PayloadOf(const std::vector<uint8_t>& frame) {
    return {frame.begin() + platform::kFrameHeaderSize, frame.end()};
}

// Builds a loopback connection tuple with both ports stored in network order. The row is
// zero-initialised, so an IPv4 address fills bytes 0..3 of each 16-byte array and leaves the rest
// zero. CheckConnectionTuple refuses a nonzero byte past the fourth, so that tail must stay clear.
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

// Every field is set away from its default so a round trip shows any field that is dropped or
// swapped. These values still pass CheckProbeRequest, which is what lets CheckRequest accept the
// probe in the tests below.
platform::ProbeRequest Probe(const char* destination) {
    platform::ProbeRequest probe;
    probe.destination = CIpAddress::FromText(destination);
    probe.identifier = 0x1234;
    probe.sequence = 0xBEEF;
    probe.ttl = 3;
    probe.dontFragment = false;
    probe.dataSize = 65507;
    probe.timeoutMs = 120000;
    return probe;
}

// Two different requests are joined into one stream. After each byte, the inner loop drains every
// frame that has become complete, so a frame that finishes on its last byte is taken out at once.
TEST(HelperWire, FramesArriveWholeFromAnyPieces) {
    const std::vector<uint8_t> first = platform::EncodeEndProcess(1234);
    const std::vector<uint8_t> second = platform::EncodeProbes({Probe("fe80::1")});
    std::vector<uint8_t> stream = first;
    stream.insert(stream.end(), second.begin(), second.end());

    platform::CFrameAssembler frames(platform::kMaxRequestSize);
    std::vector<std::vector<uint8_t>> got;
    // With single bytes the header itself arrives in pieces, so the assembler has to keep a
    // partial header as well as a partial body between calls.
    for (uint8_t byte : stream) {  // one byte at a time, the worst a stream can do
        frames.Append(&byte, 1);
        while (auto frame = frames.Next()) got.push_back(*frame);
    }
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], PayloadOf(first));
    EXPECT_EQ(got[1], PayloadOf(second));
    // Nothing may be left over once both frames are out; a leftover byte would become the start of
    // a bogus next frame.
    EXPECT_EQ(frames.Pending(), 0u);
}

// The limit is 16 and the 4-byte big-endian header announces 17, one over it. The three extra
// bytes show that the header alone is enough to refuse the frame.
TEST(HelperWire, AnOversizedHeaderPoisonsTheStream) {
    platform::CFrameAssembler frames(16);
    const uint8_t header[] = {0, 0, 0, 17, 1, 2, 3};
    frames.Append(header, sizeof header);
    EXPECT_FALSE(frames.Next());
    EXPECT_TRUE(frames.Oversized());
    // A well-formed frame appended after the refusal is still never returned, because the
    // oversized state sticks for the life of the assembler.
    const std::vector<uint8_t> fine = platform::EncodeEndProcess(2);
    frames.Append(fine.data(), fine.size());
    EXPECT_FALSE(frames.Next());  // nothing after it can be trusted
}

// U16 reads big-endian 0x1234. Text then reads a 16-bit length of 5, finds only one byte and
// fails. From then on every read returns a zero value and Ok stays false, so a caller can check
// once at the end.
TEST(HelperWire, ReaderStopsAtTheEndAndRemembersIt) {
    const uint8_t bytes[] = {0x12, 0x34, 0x00, 0x05, 'a'};
    platform::CWireReader reader(bytes);
    EXPECT_EQ(reader.U16(), 0x1234);
    EXPECT_EQ(reader.Text(), "");  // announces 5 bytes, holds 1
    EXPECT_FALSE(reader.Ok());
    EXPECT_EQ(reader.U32(), 0u);
    EXPECT_FALSE(reader.Complete());
}

// The body starts as {9} to show that DecodeAnswer clears it when an answer carries no body.
TEST(HelperWire, AnswersRoundTripAndRejectNonsense) {
    PrivilegedResult decoded;
    std::vector<uint8_t> body{9};
    ASSERT_TRUE(platform::DecodeAnswer(PayloadOf(platform::EncodeAnswer({ESRCH, "no such process"})), decoded, body));
    EXPECT_EQ(decoded.error, ESRCH);
    EXPECT_EQ(decoded.message, "no such process");
    EXPECT_TRUE(body.empty());
    ASSERT_TRUE(platform::DecodeAnswer(PayloadOf(platform::EncodeAnswer({0, ""}, {1, 2, 3})), decoded, body));
    EXPECT_EQ(body, std::vector<uint8_t>({1, 2, 3}));

    // Sets the top bit of the error field's first byte, which puts the value out of range of any
    // errno, so the answer is refused.
    std::vector<uint8_t> huge = PayloadOf(platform::EncodeAnswer({0, ""}));
    huge[0] = 0x80;  // an errno no system has
    EXPECT_FALSE(platform::DecodeAnswer(huge, decoded, body));
    // A stray byte after the message is refused rather than read as a body.
    std::vector<uint8_t> longer = PayloadOf(platform::EncodeAnswer({0, "x"}));
    longer.push_back(0);
    EXPECT_FALSE(platform::DecodeAnswer(longer, decoded, body));
    // A body one byte shorter than its encoding says is refused as well.
    std::vector<uint8_t> shortResult = PayloadOf(platform::EncodeAnswer({0, "x"}, {1, 2}));
    shortResult.pop_back();
    EXPECT_FALSE(platform::DecodeAnswer(shortResult, decoded, body));
}

// Each address family is round-tripped. Only the IPv6 destination gets a scope of 7, and the scope
// is compared on its own as well as with the address, so a lost scope shows up.
TEST(HelperRequests, ProbesAndDetectMacRoundTrip) {
    for (const char* destination : {"10.9.0.2", "fe80::1"}) {
        platform::ProbeRequest sent = Probe(destination);
        sent.destination.scope = sent.destination.IsIpv6() ? 7 : 0;
        helper::CRequest request;
        const helper::CRequestEntry* entry = nullptr;
        // The entry out-pointer receives the request table's row for the code, and its op is
        // checked next. The kind was never set on the sent probe, so its default, kIcmpEcho, has
        // to come back.
        ASSERT_TRUE(helper::CheckRequest(PayloadOf(platform::EncodeProbes({sent})), PrivilegedClass::kRawIcmp, &entry,
                                         request).Ok());
        EXPECT_EQ(entry->op, platform::PrivilegedOp::kSendProbe);
        ASSERT_EQ(request.probes.size(), 1u);
        const platform::ProbeRequest& got = request.probes[0];
        EXPECT_EQ(got.kind, platform::ProbeKind::kIcmpEcho);
        EXPECT_EQ(got.destination, sent.destination);
        EXPECT_EQ(got.destination.scope, sent.destination.scope);
        EXPECT_EQ(std::tuple(got.identifier, got.sequence, got.ttl, got.dontFragment, got.dataSize, got.timeoutMs),
                  std::tuple(sent.identifier, sent.sequence, sent.ttl, sent.dontFragment, sent.dataSize, sent.timeoutMs));
    }
    // A null entry pointer is accepted when the caller only wants the decoded request. The IPv4
    // target comes from inet_addr, so it is compared in network order.
    helper::CRequest request;
    ASSERT_TRUE(helper::CheckRequest(PayloadOf(platform::EncodeDetectHardwareAddress(4, inet_addr("10.2.0.2"), 900)),
                                     PrivilegedClass::kEditNeighbours, nullptr, request).Ok());
    EXPECT_EQ(std::tuple(request.interfaceIndex, request.address, request.timeoutMs),
              std::tuple(4u, inet_addr("10.2.0.2"), 900u));
    const CIpAddress target = *CIpAddress::Parse("fe80::2");
    ASSERT_TRUE(helper::CheckRequest(PayloadOf(platform::EncodeDetectIpv6HardwareAddress(5, target, 800)),
                                     PrivilegedClass::kEditNeighbours, nullptr, request).Ok());
    EXPECT_EQ(std::tuple(request.interfaceIndex, request.target, request.timeoutMs), std::tuple(5u, target, 800u));
}

// The three outcomes cover a default one with no source address, a router reply with an address
// and a round-trip time, and a failure that carries only an errno.
TEST(HelperWire, OutcomesAndHardwareAddressesRoundTrip) {
    platform::ProbeOutcome silent;  // timed out: no address at all
    platform::ProbeOutcome router;
    router.result = platform::ProbeResult::kTimeExceeded;
    router.icmpType = 11;
    router.from = CIpAddress::FromText("10.9.0.1");
    router.roundTripMicroseconds = 1234567;
    platform::ProbeOutcome failed;
    failed.result = platform::ProbeResult::kFailed;
    failed.error = EACCES;
    for (const platform::ProbeOutcome& sent : {silent, router, failed}) {
        std::vector<platform::ProbeOutcome> got;
        ASSERT_TRUE(platform::DecodeProbeOutcomes(platform::EncodeProbeOutcomes({sent}), got));
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].result, sent.result);
        EXPECT_EQ(got[0].from.has_value(), sent.from.has_value());
        if (sent.from) {
            EXPECT_EQ(*got[0].from, *sent.from);
        }
        EXPECT_EQ(std::tuple(got[0].icmpType, got[0].roundTripMicroseconds, got[0].error),
                  std::tuple(sent.icmpType, sent.roundTripMicroseconds, sent.error));
    }
    // Sets the result byte to kProbeResultCount, one past the last valid result, which the decoder
    // must refuse.
    auto unknownResult = platform::EncodeProbeOutcomes({router});
    unknownResult[1] = platform::kProbeResultCount;
    auto noneWithBytes = platform::EncodeProbeOutcomes({silent});
    noneWithBytes[5] = 1;  // "no address" that still carries one
    std::vector<platform::ProbeOutcome> got;
    // An empty buffer and a lone zero byte are refused too, together with the two edited
    // encodings.
    for (const auto& bytes : {unknownResult, noneWithBytes, std::vector<uint8_t>{}, std::vector<uint8_t>{0}})
        EXPECT_FALSE(platform::DecodeProbeOutcomes(bytes, got));

    std::array<uint8_t, 6> mac{};
    ASSERT_TRUE(platform::DecodeHardwareAddress(platform::EncodeHardwareAddress({2, 0, 0, 0xbe, 0xef, 1}), mac));
    EXPECT_EQ(mac, (std::array<uint8_t, 6>{2, 0, 0, 0xbe, 0xef, 1}));
    // A nine-byte buffer is refused in place of a six-byte hardware address.
    EXPECT_FALSE(platform::DecodeHardwareAddress({8, 1, 2, 3, 4, 5, 6, 7, 8}, mac));
}

// Four combinations are checked. A netns of 0 must choose kCloseConnection and any nonzero netns
// must choose kCloseConnectionInNamespace, so the code is picked from the row itself.
TEST(HelperRequests, CloseConnectionRoundTripsBothFamiliesInAnyNamespace) {
    for (bool ipv6 : {false, true})
    for (uint32_t netns : {0u, 4026532001u}) {
        platform::SocketRow sent = Connection(ipv6);
        sent.netns = netns;
        helper::CRequest request;
        const helper::CRequestEntry* entry = nullptr;
        ASSERT_TRUE(helper::CheckRequest(PayloadOf(platform::EncodeCloseConnection(sent)),
                                         PrivilegedClass::kCloseConnections, &entry, request).Ok());
        EXPECT_EQ(entry->op, netns ? platform::PrivilegedOp::kCloseConnectionInNamespace
                                   : platform::PrivilegedOp::kCloseConnection);
        EXPECT_EQ(request.row.netns, netns);
        EXPECT_EQ(request.row.ipv6, ipv6);
        // All 16 bytes are compared, including the zero tail of the IPv4 rows.
        EXPECT_EQ(std::memcmp(request.row.local, sent.local, 16), 0);
        EXPECT_EQ(std::memcmp(request.row.remote, sent.remote, 16), 0);
        EXPECT_EQ(request.row.localPort, sent.localPort);
        EXPECT_EQ(request.row.remotePort, sent.remotePort);
    }
}

// One route exercises every optional field, both gateway families and per-hop flags, weight and
// realm, so the tuple comparison below covers the whole body.
TEST(HelperRequests, RouteNeighbourAndResolverBodiesRoundTrip) {
    // A multipath route with an IPv6 next hop, an onlink flag, a weight and
    // route metrics: everything a route put back must keep.
    platform::KernelRoute route;
    route.destination = inet_addr("10.20.0.0");
    route.prefixLength = 16;
    route.tos = 4;
    route.metric = 300;
    route.preferredSource = inet_addr("192.0.2.9");
    route.protocol = RTPROT_DHCP;
    route.scope = RT_SCOPE_LINK;
    platform::RouteNextHop first, second;
    first.gateway = platform::RouteAddress::Ipv4(inet_addr("192.0.2.1"));
    first.interfaceIndex = 7;
    first.flags = RTNH_F_ONLINK;
    first.weight = 3;
    const uint8_t linkLocal[16] = {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9};
    second.gateway = platform::RouteAddress::Ipv6(linkLocal);
    second.interfaceIndex = 8;
    second.realm = 5;
    route.nextHops = {first, second};
    route.metrics = {8, 0, 2, 0, 0xdc, 5, 0, 0};  // RTAX_MTU 1500
    platform::Ipv4Neighbour neighbour;
    neighbour.address = inet_addr("10.0.0.5");
    neighbour.interfaceIndex = 3;
    neighbour.hardwareLength = 6;
    neighbour.hardware = {0x02, 0, 0, 0, 0xbe, 0xef};
    neighbour.type = platform::kNeighbourTypeStatic;
    const platform::ResolverCacheRequest resolver{platform::CachingResolver::Dnsmasq, 4242, "/etc/unbound/unbound.conf"};

    helper::CRequest request;
    const helper::CRequestEntry* entry = nullptr;
    ASSERT_TRUE(helper::CheckRequest(PayloadOf(platform::EncodeRoute(platform::PrivilegedOp::kRouteDelete, route)),
                                     PrivilegedClass::kEditRoutes, &entry, request).Ok());
    EXPECT_EQ(entry->op, platform::PrivilegedOp::kRouteDelete);
    // Lists every compared field, so the IPv4 and IPv6 routes are checked against the same list;
    // operator== on next hops and metrics compares them element by element.
    const auto fields = [](const platform::KernelRoute& r) {
        return std::tuple(r.table, r.destination, r.prefixLength, r.tos, r.metric, r.preferredSource, r.protocol, r.type,
                          r.scope, r.nextHops, r.metrics);
    };
    EXPECT_EQ(fields(request.route), fields(route));
    EXPECT_EQ(request.route.nextHops[1].gateway.Text(), "fe80::9");
    // An IPv6 route keeps its 16-byte destination and source.
    platform::KernelRoute ipv6 = route;
    ipv6.family = AF_INET6;
    ipv6.destination = ipv6.preferredSource = 0;
    ipv6.destination6 = {0xfd, 0, 0, 0x20};
    ipv6.preferredSource6 = {0xfd, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    ipv6.prefixLength = 64;
    // Only the IPv6 hop is kept, because CheckRoute refuses an IPv4 gateway on an IPv6 route.
    ipv6.nextHops = {second};
    ASSERT_TRUE(helper::CheckRequest(PayloadOf(platform::EncodeRoute(platform::PrivilegedOp::kRouteReplace, ipv6)),
                                     PrivilegedClass::kEditRoutes, &entry, request).Ok());
    EXPECT_EQ(request.route.family, AF_INET6);
    EXPECT_EQ(request.route.Destination().Text(), "fd00:20::");
    EXPECT_EQ(request.route.PreferredSource().Text(), "fd00::1");
    EXPECT_EQ(fields(request.route), fields(ipv6));

    ASSERT_TRUE(helper::CheckRequest(PayloadOf(platform::EncodeNeighbour(platform::PrivilegedOp::kNeighbourSet, neighbour)),
                                     PrivilegedClass::kEditNeighbours, &entry, request).Ok());
    EXPECT_EQ(entry->op, platform::PrivilegedOp::kNeighbourSet);
    EXPECT_EQ(request.neighbour.address, neighbour.address);
    EXPECT_EQ(request.neighbour.interfaceIndex, 3u);
    EXPECT_EQ(request.neighbour.hardwareLength, 6u);
    EXPECT_EQ(request.neighbour.hardware, neighbour.hardware);
    EXPECT_EQ(request.neighbour.type, platform::kNeighbourTypeStatic);

    // The IPv6 neighbour is sent as a delete with the dynamic type, so both the op and the type
    // have to survive the round trip.
    platform::Neighbour neighbour6;
    neighbour6.address = *CIpAddress::Parse("fd00::5");
    neighbour6.interfaceIndex = 3;
    neighbour6.hardwareLength = 6;
    neighbour6.hardware = neighbour.hardware;
    neighbour6.type = platform::kNeighbourTypeDynamic;
    ASSERT_TRUE(helper::CheckRequest(
                    PayloadOf(platform::EncodeIpv6Neighbour(platform::PrivilegedOp::kIpv6NeighbourDelete, neighbour6)),
                    PrivilegedClass::kEditNeighbours, &entry, request).Ok());
    EXPECT_EQ(entry->op, platform::PrivilegedOp::kIpv6NeighbourDelete);
    EXPECT_EQ(request.ipv6Neighbour.address, neighbour6.address);
    EXPECT_EQ(std::tuple(request.ipv6Neighbour.interfaceIndex, request.ipv6Neighbour.hardwareLength,
                         request.ipv6Neighbour.type),
              std::tuple(3u, 6u, platform::kNeighbourTypeDynamic));
    // The IPv6 body is of the neighbour class alone.
    EXPECT_EQ(helper::CheckRequest(PayloadOf(platform::EncodeIpv6Neighbour(platform::PrivilegedOp::kIpv6NeighbourSet,
                                                                           neighbour6)),
                                   PrivilegedClass::kEditRoutes, nullptr, request).error,
              EACCES);

    // The resolver request carries a dnsmasq pid and an unbound path together, and both must come
    // back whatever the resolver kind is.
    ASSERT_TRUE(helper::CheckRequest(PayloadOf(platform::EncodeResolverRequest(platform::PrivilegedOp::kResolverReload, resolver)),
                                     PrivilegedClass::kFlushResolver, &entry, request).Ok());
    EXPECT_EQ(entry->op, platform::PrivilegedOp::kResolverReload);
    EXPECT_EQ(request.resolver.resolver, platform::CachingResolver::Dnsmasq);
    EXPECT_EQ(request.resolver.dnsmasqPid, 4242);
    EXPECT_EQ(request.resolver.unboundConfig, resolver.unboundConfig);
}

// Each payload starts from a valid encoding and changes one byte or its length, so only that
// change can explain the refusal. Byte 2 is the first byte after the two-byte operation code.
TEST(HelperRequests, EverythingMalformedOrForeignIsRefusedBeforeItRuns) {
    const auto close = PayloadOf(platform::EncodeCloseConnection(Connection(false)));
    auto badFamily = close;
    badFamily[2] = 5;
    auto shortBody = close;
    shortBody.resize(shortBody.size() - 1);
    auto longBody = close;
    longBody.push_back(0);
    platform::SocketRow inNamespace = Connection(false);
    // Encoded as an in-namespace close with netns 1. The netns is the last field, so zeroing its
    // last byte gives netns 0 under the namespace code.
    inNamespace.netns = 1;
    auto namespaceZero = PayloadOf(platform::EncodeCloseConnection(inNamespace));
    namespaceZero.back() = 0;  // the helper's own namespace has a request of its own
    auto negativePid = PayloadOf(platform::EncodeEndProcess(1));
    // Sets the top bit of the 32-bit pid, which makes it 2^31 or more.
    negativePid[2] = 0x80;
    platform::KernelRoute wideRoute;
    auto prefix33 = PayloadOf(platform::EncodeRoute(platform::PrivilegedOp::kRouteAdd, wideRoute));
    // Offsets after the code: family 1, table 4, destination 1 + 16, prefix
    // 1, TOS 1, metric 4, source 1 + 16, protocol, kind and scope 3, next-hop
    // object 4, hop count 1, then the first hop's family.
    constexpr size_t kPrefixAt = 2 + 1 + 4 + 17;
    // Counting from kPrefixAt = 24, this adds prefix, TOS, metric, source, the three type bytes,
    // the object and the hop count, which gives 55.
    constexpr size_t kHopFamilyAt = kPrefixAt + 1 + 1 + 4 + 17 + 3 + 4 + 1;
    prefix33[kPrefixAt] = 33;
    auto routeFamily5 = prefix33;
    routeFamily5[2] = 5;
    auto ipv4DestinationTail = PayloadOf(platform::EncodeRoute(platform::PrivilegedOp::kRouteAdd, wideRoute));
    // Offset 12 is the fifth byte of the destination's 16-byte field; it comes after the code, the
    // family, the table and the destination's length byte at offset 7.
    ipv4DestinationTail[2 + 1 + 4 + 1 + 4] = 1;  // a byte past the IPv4 destination's four
    platform::KernelRoute ipv6Route;
    ipv6Route.family = AF_INET6;
    auto prefix129 = PayloadOf(platform::EncodeRoute(platform::PrivilegedOp::kRouteAdd, ipv6Route));
    prefix129[kPrefixAt] = 129;
    auto ipv6WithIpv4Destination = PayloadOf(platform::EncodeRoute(platform::PrivilegedOp::kRouteAdd, ipv6Route));
    // Offset 7 is the destination's length byte; setting it to 4 gives an IPv6 route a four-byte
    // destination.
    ipv6WithIpv4Destination[2 + 1 + 4] = 4;
    platform::KernelRoute manyHops;
    // One hop over kMaxNextHops; the same route is then cut back to a single hop for the family
    // test.
    manyHops.nextHops.resize(platform::kMaxNextHops + 1);
    const auto tooManyHops = PayloadOf(platform::EncodeRoute(platform::PrivilegedOp::kRouteAdd, manyHops));
    manyHops.nextHops.resize(1);
    auto hopFamily5 = PayloadOf(platform::EncodeRoute(platform::PrivilegedOp::kRouteAdd, manyHops));
    hopFamily5[kHopFamilyAt] = 5;
    auto longHardware = PayloadOf(platform::EncodeNeighbour(platform::PrivilegedOp::kNeighbourSet, {}));
    // Offset 10 is the hardware-length byte of the IPv4 neighbour body; 9 is longer than any
    // hardware address it may hold.
    longHardware[2 + 8] = 9;
    auto unknownResolver = PayloadOf(platform::EncodeResolverRequest(platform::PrivilegedOp::kResolverFlush, {}));
    unknownResolver[2] = 9;
    const auto probe = PayloadOf(platform::EncodeProbes({Probe("10.9.0.2")}));
    constexpr size_t kProbeAt = 3;  // code, count
    auto countZero = probe;
    countZero[2] = 0;
    auto countTwo = PayloadOf(platform::EncodeProbes({Probe("10.9.0.2"), Probe("10.9.0.3")}));
    auto unknownKind = probe;
    unknownKind[kProbeAt] = 2;
    auto probeFamily5 = probe;
    probeFamily5[kProbeAt + 1] = 5;
    auto ipv4Tail = probe;
    // Offset 9 is the fifth byte of the probe's 16-byte destination, which must be zero when the
    // family is IPv4.
    ipv4Tail[kProbeAt + 2 + 4] = 1;
    auto unknownFlag = probe;
    // Offset 30 is the flags byte that follows the destination and the three fields after it; any
    // bit other than the ones defined is refused.
    unknownFlag[kProbeAt + 2 + 16 + 4 + 4 + 1] = 2;
    auto probeTrailing = probe;
    probeTrailing.push_back(0);
    const auto detect = PayloadOf(platform::EncodeDetectHardwareAddress(1, inet_addr("10.2.0.2"), 1000));
    auto detectShort = detect;
    detectShort.pop_back();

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
        {"route to a neighbour helper", prefix33, PrivilegedClass::kEditNeighbours, EACCES},
        {"prefix of 33 bits", prefix33, PrivilegedClass::kEditRoutes, EINVAL},
        {"33 next hops", tooManyHops, PrivilegedClass::kEditRoutes, EINVAL},
        {"next hop of family 5", hopFamily5, PrivilegedClass::kEditRoutes, EINVAL},
        {"route of family 5", routeFamily5, PrivilegedClass::kEditRoutes, EINVAL},
        {"IPv4 destination with bytes past the fourth", ipv4DestinationTail, PrivilegedClass::kEditRoutes, EINVAL},
        {"IPv6 prefix of 129 bits", prefix129, PrivilegedClass::kEditRoutes, EINVAL},
        {"IPv6 route to an IPv4 destination", ipv6WithIpv4Destination, PrivilegedClass::kEditRoutes, EINVAL},
        {"retired: IPv4-only route add", {0, 23}, PrivilegedClass::kEditRoutes, EOPNOTSUPP},
        {"hardware address of 9 bytes", longHardware, PrivilegedClass::kEditNeighbours, EINVAL},
        {"resolver 9", unknownResolver, PrivilegedClass::kFlushResolver, EINVAL},
        {"family 5", badFamily, PrivilegedClass::kCloseConnections, EINVAL},
        {"short body", shortBody, PrivilegedClass::kCloseConnections, EINVAL},
        {"trailing byte", longBody, PrivilegedClass::kCloseConnections, EINVAL},
        {"namespace 0", namespaceZero, PrivilegedClass::kCloseConnections, EINVAL},
        {"pid past 2^31", negativePid, PrivilegedClass::kEndProcesses, EINVAL},
        {"retired: raw ICMP socket", {0, 3, 4}, PrivilegedClass::kRawIcmp, EOPNOTSUPP},
        {"retired: ARP socket", {0, 12, 0, 0, 0, 1}, PrivilegedClass::kEditNeighbours, EOPNOTSUPP},
        {"probe to a neighbour helper", probe, PrivilegedClass::kEditNeighbours, EACCES},
        {"no probe", countZero, PrivilegedClass::kRawIcmp, EINVAL},
        {"two probes", countTwo, PrivilegedClass::kRawIcmp, EINVAL},
        {"probe of kind 2", unknownKind, PrivilegedClass::kRawIcmp, EINVAL},
        {"probe of family 5", probeFamily5, PrivilegedClass::kRawIcmp, EINVAL},
        {"IPv4 probe with bytes past the fourth", ipv4Tail, PrivilegedClass::kRawIcmp, EINVAL},
        {"probe flag 2", unknownFlag, PrivilegedClass::kRawIcmp, EINVAL},
        {"probe with a trailing byte", probeTrailing, PrivilegedClass::kRawIcmp, EINVAL},
        {"Detect MAC to a raw-icmp helper", detect, PrivilegedClass::kRawIcmp, EACCES},
        {"Detect MAC cut short", detectShort, PrivilegedClass::kEditNeighbours, EINVAL},
    };
    // Case order also fixes the order of the checks. A too-short code gives EBADMSG, an unknown or
    // retired code gives EOPNOTSUPP, a code of another class gives EACCES even when its body is
    // also bad (prefix33 to the neighbour helper), and only then does a bad body give EINVAL.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        helper::CRequest request;
        EXPECT_EQ(helper::CheckRequest(test.payload, test.helperClass, nullptr, request).error, test.error);
    }
}

// The with lambda starts from the valid Probe, applies one change and returns CheckProbeRequest's
// errno, 0 meaning accepted. as leaves the probe unchanged.
TEST(HelperChecks, ProbesAndArpRequestsNeverSentAnywhereButToAHost) {
    const auto with = [](const char* destination, auto change) {
        platform::ProbeRequest probe = Probe(destination);
        change(probe);
        std::string why;
        return platform::CheckProbeRequest(probe, why);
    };
    const auto as = [](platform::ProbeRequest&) {};
    EXPECT_EQ(with("10.9.0.2", as), 0);
    EXPECT_EQ(with("fe80::1", as), 0);
    EXPECT_EQ(with("127.0.0.1", as), 0);
    // Only a single host may be probed. Unspecified, 0/8, multicast, limited broadcast, IPv6
    // multicast and IPv4-mapped IPv6 addresses are all refused.
    for (const char* destination : {"0.0.0.0", "0.1.2.3", "224.0.0.1", "239.255.255.250", "255.255.255.255", "::",
                                    "ff02::1", "ff05::2", "::ffff:10.9.0.2"})
        EXPECT_EQ(with(destination, as), EINVAL) << destination;
    EXPECT_EQ(with("10.9.0.2", [](auto& p) { p.dataSize = platform::kMaxProbeDataSize + 1; }), EINVAL);
    // A probe with no data is accepted, but a timeout of zero or a TTL of zero is refused.
    EXPECT_EQ(with("10.9.0.2", [](auto& p) { p.dataSize = 0; }), 0);
    EXPECT_EQ(with("10.9.0.2", [](auto& p) { p.timeoutMs = 0; }), EINVAL);
    EXPECT_EQ(with("10.9.0.2", [](auto& p) { p.timeoutMs = platform::kMaxProbeTimeoutMs + 1; }), EINVAL);
    EXPECT_EQ(with("10.9.0.2", [](auto& p) { p.ttl = 0; }), EINVAL);
    EXPECT_EQ(with("10.9.0.2", [](auto& p) { p.kind = platform::ProbeKind(2); }), EINVAL);

    const struct {
        uint32_t index;
        const char* target;
        uint32_t timeout;
        int error;
    } arp[] = {
        {2, "10.2.0.2", 1000, 0},          {0, "10.2.0.2", 1000, EINVAL},     {0x80000000u, "10.2.0.2", 1000, EINVAL},
        {2, "0.0.0.0", 1000, EINVAL},      {2, "224.0.0.251", 1000, EINVAL},  {2, "255.255.255.255", 1000, EINVAL},
        {2, "10.2.0.2", 0, EINVAL},        {2, "10.2.0.2", 10001, EINVAL},
    };
    // The index must be nonzero and below 2^31, the target must be a single host, and the timeout
    // must be at least 1 and at most 10000 ms, given that 1000 passes and 10001 does not.
    for (const auto& test : arp) {
        std::string why;
        EXPECT_EQ(platform::CheckArpRequest(test.index, inet_addr(test.target), test.timeout, why), test.error)
            << test.index << " " << test.target << " " << test.timeout;
    }
}

// At 1000 per second each reservation gets a slot one millisecond after the previous one. Reserve
// returns how long the caller must wait past the time it passes in.
TEST(HelperPacer, NoBurstSendsMoreThanTheRateInAnySecond) {
    using Clock = helper::CProbePacer::Clock;
    helper::CProbePacer pacer(1000);
    const Clock::time_point start = Clock::now();
    // 3,000 asked for at one instant: each goes a millisecond after the one before.
    Clock::duration last{};
    // All 3000 are asked for at start, so the first waits 0 and the 3000th waits 2999 ms.
    for (int i = 0; i < 3000; ++i) last = pacer.Reserve(start);
    EXPECT_EQ(last, std::chrono::milliseconds(2999));
    // Asked for no faster than the rate: none waits.
    helper::CProbePacer steady(1000);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(steady.Reserve(start + std::chrono::milliseconds(i)), Clock::duration::zero()) << i;
    // A pause gives no credit for a burst afterwards.
    helper::CProbePacer rested(1000);
    // After ten idle seconds the first reservation is free but the next one already waits a full
    // millisecond. The pause earns no stored credit that would allow a burst.
    rested.Reserve(start);
    const Clock::time_point later = start + std::chrono::seconds(10);
    EXPECT_EQ(rested.Reserve(later), Clock::duration::zero());
    EXPECT_EQ(rested.Reserve(later), std::chrono::milliseconds(1));
}

// A default KernelRoute with one next hop passes CheckRoute. Each change below is judged from that
// baseline.
TEST(HelperChecks, RoutesOfOtherKindsAndForeignResolverFilesAreRefused) {
    platform::KernelRoute route;
    route.nextHops.resize(1);
    EXPECT_TRUE(platform::direct::CheckRoute(route).Ok());
    for (uint8_t type : {uint8_t(RTN_LOCAL), uint8_t(RTN_MULTICAST), uint8_t(RTN_BROADCAST), uint8_t(RTN_UNSPEC)}) {
        route.type = type;  // the local table's business, or "any kind" in a delete
        EXPECT_EQ(platform::direct::CheckRoute(route).error, EINVAL) << int(type);
    }
    // Still holding its one next hop, a blackhole route is refused. With the hops cleared, the
    // same blackhole is accepted.
    route.type = RTN_BLACKHOLE;  // a blackhole sends nowhere
    EXPECT_EQ(platform::direct::CheckRoute(route).error, EINVAL);
    route.nextHops.clear();
    EXPECT_TRUE(platform::direct::CheckRoute(route).Ok());
    // The type is still blackhole, which was just accepted, so the refusal here comes from the
    // local table alone.
    route.table = RT_TABLE_LOCAL;
    EXPECT_EQ(platform::direct::CheckRoute(route).error, EINVAL);
    // An IPv6 route goes through IPv6 next hops only, with a prefix of at most 128 bits.
    platform::KernelRoute ipv6;
    ipv6.family = AF_INET6;
    ipv6.prefixLength = 128;
    ipv6.nextHops.resize(1);
    ipv6.nextHops[0].gateway = platform::RouteAddress::Ipv4(inet_addr("192.0.2.1"));
    EXPECT_EQ(platform::direct::CheckRoute(ipv6).error, EINVAL);
    const uint8_t linkLocal[16] = {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    ipv6.nextHops[0].gateway = platform::RouteAddress::Ipv6(linkLocal);
    EXPECT_TRUE(platform::direct::CheckRoute(ipv6).Ok());
    ipv6.prefixLength = 129;
    EXPECT_EQ(platform::direct::CheckRoute(ipv6).error, EINVAL);
    // An unknown family gets EAFNOSUPPORT rather than EINVAL. The prefix is set to 0 first so that
    // the prefix check cannot be the reason.
    ipv6.family = AF_PACKET;
    ipv6.prefixLength = 0;
    EXPECT_EQ(platform::direct::CheckRoute(ipv6).error, EAFNOSUPPORT);

    char folder[] = "/tmp/larkspur-resolver.XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    const std::string config = std::string(folder) + "/unbound.conf";
    // Creates an empty config file owned by the user running the test, with mode 0644.
    close(open(config.c_str(), O_CREAT | O_WRONLY, 0644));
    using Request = platform::ResolverCacheRequest;
    // Asks about an unbound request with pid 0 and the given path, and returns only the errno.
    const auto checked = [](const std::string& path) {
        return platform::direct::CheckResolverRequest(Request{platform::CachingResolver::Unbound, 0, path}).error;
    };
    // The path must be empty or absolute. A 601-byte path is too long, a missing file gives ENOENT
    // and a directory gives EPERM.
    EXPECT_EQ(checked(""), 0);  // the resolver's own default
    EXPECT_EQ(checked("unbound.conf"), EINVAL);
    EXPECT_EQ(checked("/" + std::string(600, 'a')), ENAMETOOLONG);
    EXPECT_EQ(checked(std::string(folder) + "/missing.conf"), ENOENT);
    EXPECT_EQ(checked(folder), EPERM);  // not a regular file
    // Only root can create a root-owned file, so the accepting case runs only as root. There, a
    // group-writable file or a file with a non-root owner is refused with EPERM.
    if (geteuid() == 0) {
        EXPECT_EQ(checked(config), 0);
        chmod(config.c_str(), 0664);
        EXPECT_EQ(checked(config), EPERM);
        chmod(config.c_str(), 0644);
        ASSERT_EQ(chown(config.c_str(), 65534, 65534), 0);
        EXPECT_EQ(checked(config), EPERM);
    } else {
        EXPECT_EQ(checked(config), EPERM);  // owned by this user, not root
    }
    unlink(config.c_str());
    rmdir(folder);
}

// Both state values are tried, so a decoder that always returns up, or always down, fails one of
// the two passes.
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

    // An empty address reads into an empty buffer (found by fuzzing under
    // UBSan) and is refused by the check, not the reader.
    ASSERT_TRUE(helper::CheckRequest(PayloadOf(platform::EncodeLinkSetAddress(9, {})), PrivilegedClass::kChangeLinks,
                                     nullptr, request).Ok());
    EXPECT_TRUE(request.hardwareAddress.empty());
    EXPECT_EQ(platform::direct::CheckLinkAddress(9, request.hardwareAddress).error, EINVAL);
}

TEST(HelperRequests, MalformedLinkRequestsAreRefused) {
    const std::vector<uint8_t> mac = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    auto stateTwo = PayloadOf(platform::EncodeLinkSetState(3, true));
    stateTwo.back() = 2;
    auto longerThanSaid = PayloadOf(platform::EncodeLinkSetAddress(3, mac));
    longerThanSaid.push_back(0);
    auto shorterThanSaid = PayloadOf(platform::EncodeLinkSetAddress(3, mac));
    shorterThanSaid.pop_back();
    // The last byte of an empty address's encoding is its length. Setting it to 200 announces an
    // address far longer than any link takes, with no bytes behind it.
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
    // Every case here is a kChangeLinks request with a bad body, so each must give EINVAL. A valid
    // link request sent to another class gives EACCES after the loop.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        helper::CRequest request;
        EXPECT_EQ(helper::CheckRequest(test.payload, PrivilegedClass::kChangeLinks, nullptr, request).error, EINVAL);
    }
    helper::CRequest request;
    EXPECT_EQ(helper::CheckRequest(PayloadOf(platform::EncodeLinkSetState(3, true)), PrivilegedClass::kEditRoutes,
                                   nullptr, request).error, EACCES);
}

// Only a six-byte, unicast, nonzero address on a nonzero index is accepted. The multicast case has
// the low bit of its first byte set.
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

// Each row lacks something a single connection needs: a remote address, a remote port, or a clean
// IPv4 tail.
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

// The checks refuse -1 and 0, which kill(2) would treat as groups, pid 1, and the caller's own
// pid.
TEST(HelperChecks, ProcessesThatMustNeverBeEnded) {
    for (pid_t pid : {-1, 0, 1, getpid()}) EXPECT_EQ(platform::direct::CheckProcessToEnd(pid).error, EPERM) << pid;

    // The child sleeps in pause until the signal arrives. Its _exit is reached only if pause ever
    // returns.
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
    // EndProcess must have sent SIGKILL, since the child could not exit any other way.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    // After waitpid the pid no longer exists, so the check reports ESRCH rather than passing.
    EXPECT_EQ(platform::direct::CheckProcessToEnd(child).error, ESRCH);  // reaped: gone
}

// The loop on one end of a socket pair, the test on the other.
class HelperLoopTest : public ::testing::Test {
protected:
    // Creates a socket pair. The test keeps ends[0], and the loop thread runs RunHelper on ends[1]
    // and closes that end when the loop returns. The helper speaks first, so its greeting is read
    // here, before any Ask.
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
    // Closing our end is what makes RunHelper see end of file and return. Without it, join would
    // block for as long as the idle timeout.
    void TearDown() override {
        m_ours.Reset();
        if (m_loop.joinable()) m_loop.join();
    }
    // The result starts as {-1, "nothing"}, so a receive that times out after 5000 ms, or an
    // answer that will not decode, shows up as error -1. m_frames lives across calls, so bytes of
    // a following frame that arrive early are kept.
    PrivilegedResult Receive() {
        std::vector<uint8_t> payload;
        PrivilegedResult result{-1, "nothing"};
        std::vector<uint8_t> body;
        if (platform::ReceiveFrame(m_ours.Get(), m_frames, payload, 5000) == 0)
            platform::DecodeAnswer(payload, result, body);
        return result;
    }
    // The frame already carries its header, as every Encode* call and CWireWriter::Frame produce
    // one, so it is sent unchanged.
    PrivilegedResult Ask(const std::vector<uint8_t>& frame) {
        EXPECT_EQ(platform::SendFrame(m_ours.Get(), frame), 0);
        return Receive();
    }
    // Blocks until RunHelper has returned, so call it only when the loop is due to end. The join
    // also makes the thread's write to m_exit visible here.
    int Exit() {
        m_loop.join();
        return m_exit;
    }

    platform::UniqueFd m_ours;
    // The receive side allows answers up to kMaxAnswerSize, since answers can carry bodies.
    platform::CFrameAssembler m_frames{platform::kMaxAnswerSize};
    std::thread m_loop;
    // Stays -1 until the loop thread stores RunHelper's return value.
    int m_exit = -1;
};

// Each answer comes from the request checks. Pid 1 gets EPERM, a probe to the end-processes helper
// gets EACCES, and code 999 gets EOPNOTSUPP. None of the three refusals ends the loop.
TEST_F(HelperLoopTest, AnswersEachRequestAndEndsWhenThePipeCloses) {
    Start(PrivilegedClass::kEndProcesses);
    EXPECT_EQ(Ask(platform::EncodeEndProcess(1)).error, EPERM);
    EXPECT_EQ(Ask(platform::EncodeProbes({Probe("10.9.0.2")})).error, EACCES);  // another class
    platform::CWireWriter unknown;
    unknown.U16(999);
    EXPECT_EQ(Ask(unknown.Frame()).error, EOPNOTSUPP);
    // Closing our end is a normal end, so RunHelper returns 0.
    m_ours.Reset();
    EXPECT_EQ(Exit(), 0);
}

TEST_F(HelperLoopTest, AnOversizedRequestIsAnsweredAndEndsTheHelper) {
    Start(PrivilegedClass::kCloseConnections);
    // A 4-byte big-endian header announcing 4096 bytes, more than a request may hold. No body
    // follows it.
    const uint8_t header[] = {0, 0, 0x10, 0};  // 4096 bytes announced
    ASSERT_EQ(write(m_ours.Get(), header, sizeof header), 4);
    // The helper answers the oversized header with EMSGSIZE before it ends, and then exits with 1
    // rather than 0.
    EXPECT_EQ(Receive().error, EMSGSIZE);
    EXPECT_EQ(Exit(), 1);
}

// No request is sent, so after 50 ms the loop ends by itself with status 0, the same status as an
// ordinary close.
TEST_F(HelperLoopTest, EndsAfterTheIdleTime) {
    Start(PrivilegedClass::kCloseConnections, std::chrono::milliseconds(50));
    EXPECT_EQ(Exit(), 0);
}

}  // namespace
