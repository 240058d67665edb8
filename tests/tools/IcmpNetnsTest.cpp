// The echo engine and the ping and trace runs on the real kernel, on a routed
// topology of namespaces this test builds (see RoutedTopology.h), over both
// socket paths and both address families; the trace's hops are compared with
// what the system's traceroute finds on the same topology.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/ip.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <utility>

#include "RoutedTopology.h"
#include "app/Language.h"
#include "support/Netns.h"
#include "support/Process.h"
#include "tools/IcmpPacket.h"
#include "tools/ProbeReport.h"
#include "platform/CancelEvent.h"
#include "platform/privileged/HelperConnection.h"
#include "support/TempDir.h"
#include "tools/QuillIcmp.h"

namespace {

using testsupport::RoutedTopology;
const RoutedTopology kNet;

CIpAddress Ip(const std::string& text) { return CIpAddress::FromText(text); }

class IcmpNetns : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!testsupport::InPrivateNetns()) return;
        testsupport::BuildRoutedTopology(kNet);
        testsupport::AllowPingSockets(true);
        const char* source = std::getenv("LARKSPUR_SOURCE_DIR");
        LoadLanguageFile(std::string(source ? source : ".") + "/data/Language/English.rc");
    }
};

struct Family {
    bool ipv6;
    std::string target, router, unreachable, silent;
};
const Family kFamilies[] = {
    {false, kNet.target, kNet.routerNear, kNet.unreachable, kNet.silent},
    {true, kNet.target6, kNet.routerNear6, kNet.unreachable6, kNet.silent6},
};
const CQuillIcmp::Path kPaths[] = {CQuillIcmp::Path::kDatagram, CQuillIcmp::Path::kRaw};

IcmpEchoResult Probe(CQuillIcmp& engine, const std::string& destination, uint8_t ttl = 255,
                     uint32_t timeout = 1000, uint32_t payload = 64) {
    engine.SetTimeout(timeout);
    engine.SetReplySize(payload);
    engine.SetRequestSize(payload);
    engine.SetFragment(false);
    engine.SetTtl(ttl);
    IcmpEchoResult result;
    engine.Send(Ip(destination), result);
    return result;
}

TEST_F(IcmpNetns, RepliesErrorsAndSilenceOnBothPathsAndFamilies) {
    REQUIRE_PRIVATE_NETNS();
    for (const CQuillIcmp::Path path : kPaths) {
        for (const Family& family : kFamilies) {
            SCOPED_TRACE((path == CQuillIcmp::Path::kRaw ? "raw " : "datagram ") + family.target);
            CQuillIcmp engine(path);
            ASSERT_TRUE(engine.Open(family.ipv6)) << engine.GetOpenError();
            EXPECT_EQ(engine.UseDatagramSocket(), path == CQuillIcmp::Path::kDatagram);

            // The first probe of a fresh topology may wait out neighbour
            // discovery on both links: a few tries.
            IcmpEchoResult reply = Probe(engine, family.target, 255, 2000);
            for (int attempt = 1; attempt < 3 && reply.Status != icmp_status::kSuccess; ++attempt)
                reply = Probe(engine, family.target, 255, 2000);
            EXPECT_EQ(reply.Status, icmp_status::kSuccess);
            EXPECT_EQ(reply.Address.ToText(), family.target);
            EXPECT_LT(reply.RoundTripTime, 1000u);
            EXPECT_GT(reply.RoundTripMicroseconds, 0u);  // from the kernel's receive stamp
            EXPECT_LE(reply.RoundTripMicroseconds / 1000, reply.RoundTripTime + 1);

            IcmpEchoResult expired = Probe(engine, family.target, 1);
            EXPECT_EQ(expired.Status, icmp_status::kTtlExpiredTransit);
            EXPECT_EQ(expired.Address.ToText(), family.router);

            // A router may swallow an error now and then (its own rate limit
            // of unreachable errors): a few tries.
            IcmpEchoResult unreachable;
            for (int attempt = 0; attempt < 3 && unreachable.Status != icmp_status::kHostUnreachable &&
                                  unreachable.Status != icmp_status::kNetUnreachable;
                 ++attempt)
                unreachable = Probe(engine, family.unreachable, 255, 1500);
            EXPECT_EQ(unreachable.Status, family.ipv6 ? icmp_status::kNetUnreachable : icmp_status::kHostUnreachable);
            EXPECT_EQ(unreachable.Address.ToText(), family.router);

            // No route at all on this host: refused at once, shown as a router would say it.
            IcmpEchoResult noRoute = Probe(engine, family.ipv6 ? "fd99::1" : "10.99.0.1");
            EXPECT_EQ(noRoute.Status, icmp_status::kNetUnreachable);

            IcmpEchoResult silence = Probe(engine, family.silent, 255, 300);
            EXPECT_EQ(silence.Status, icmp_status::kTimedOut);
            EXPECT_EQ(silence.RoundTripTime, 0u);
            EXPECT_TRUE(silence.Address.IsZero());  // nobody answered: no address

            // The largest payload an IPv4 datagram holds, and the empty one.
            for (uint32_t size : {0u, 65503u}) {
                engine.SetReplySize(size);
                engine.SetRequestSize(size);
                engine.SetFragment(true);
                IcmpEchoResult result;
                engine.Send(Ip(family.target), result);
                EXPECT_EQ(result.Status, icmp_status::kSuccess) << size;
            }
        }
    }
}

TEST_F(IcmpNetns, OpenPicksTheSocketTheRightsAllow) {
    REQUIRE_PRIVATE_NETNS();
    testsupport::AllowPingSockets(false);
    CQuillIcmp automatic;
    ASSERT_TRUE(automatic.Open(false));  // root here: the raw socket
    EXPECT_FALSE(automatic.UseDatagramSocket());
    CQuillIcmp datagramOnly(CQuillIcmp::Path::kDatagram);
    EXPECT_FALSE(datagramOnly.Open(false));
    EXPECT_TRUE(datagramOnly.GetOpenError() == EACCES || datagramOnly.GetOpenError() == EPERM);
    testsupport::AllowPingSockets(true);
    ASSERT_TRUE(automatic.Open(true));
    EXPECT_TRUE(automatic.UseDatagramSocket());
}

// The thread's current system call, from /proc (-1 when it runs in user space).
long CurrentSyscall(pid_t thread) {
    std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/syscall");
    long number = -1;
    in >> number;
    return number;
}

TEST_F(IcmpNetns, CloseAbandonsAPendingSend) {
    REQUIRE_PRIVATE_NETNS();
    for (const CQuillIcmp::Path path : kPaths) {
        CQuillIcmp engine(path);
        ASSERT_TRUE(engine.Open(false));
        std::atomic<pid_t> sender{0};
        IcmpEchoResult result;
        std::thread worker([&] {
            sender = pid_t(syscall(SYS_gettid));
            result = Probe(engine, kNet.silent, 255, 60000);
        });
        // Close once the sender waits in poll (or after a generous deadline).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline &&
               (sender == 0 || CurrentSyscall(sender) != SYS_poll))
            std::this_thread::yield();
        const auto closed = std::chrono::steady_clock::now();
        engine.Close();
        worker.join();
        EXPECT_EQ(result.Status, icmp_status::kAbandoned);
        EXPECT_LT(std::chrono::steady_clock::now() - closed, std::chrono::seconds(5));
    }
}

TEST_F(IcmpNetns, TwoEnginesNeverTakeEachOthersReplies) {
    REQUIRE_PRIVATE_NETNS();
    for (const CQuillIcmp::Path path : kPaths) {
        // One engine waits on a silent address while the other is answered
        // again and again; on the raw path both sockets see every reply.
        CQuillIcmp waiting(path), pinging(path);
        ASSERT_TRUE(waiting.Open(false));
        ASSERT_TRUE(pinging.Open(false));
        waiting.SetIdentifier(uint32_t(getpid()));
        pinging.SetIdentifier(uint32_t(getpid()) + 0x8000);
        IcmpEchoResult silent;
        std::atomic<bool> done{false};
        std::thread worker([&] {
            silent = Probe(waiting, kNet.silent, 255, 800);
            done = true;
        });
        int replies = 0;
        while (!done)
            if (Probe(pinging, kNet.target).Status == icmp_status::kSuccess) ++replies;
        worker.join();
        EXPECT_GT(replies, 0);
        EXPECT_EQ(silent.Status, icmp_status::kTimedOut);
    }
}

// An IPv4 echo reply as someone else on the host could forge it: from
// `source` to `destination`, carrying `identifier`, `sequence` and `tick`
// where an echo request of the raw path keeps them.
void SendForgedEchoReply(const std::string& source, const std::string& destination, uint16_t identifier,
                         uint16_t sequence, uint32_t tick) {
    uint8_t packet[20 + 12] = {};
    packet[0] = 0x45;
    packet[8] = 64;
    packet[9] = IPPROTO_ICMP;
    const uint32_t from = CIpAddress::FromText(source).Ipv4(), to = CIpAddress::FromText(destination).Ipv4();
    std::memcpy(packet + 12, &from, 4);
    std::memcpy(packet + 16, &to, 4);
    uint8_t* icmp = packet + 20;  // type 0: echo reply
    std::memcpy(icmp + 4, &identifier, 2);
    std::memcpy(icmp + 6, &sequence, 2);
    std::memcpy(icmp + 8, &tick, 4);
    const uint16_t checksum = icmp_packet::InternetChecksum(icmp, 12);
    std::memcpy(icmp + 2, &checksum, 2);
    const int forger = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_RAW);  // IP_HDRINCL
    ASSERT_GE(forger, 0);
    sockaddr_in to4{};
    to4.sin_family = AF_INET;
    to4.sin_addr.s_addr = to;
    EXPECT_EQ(sendto(forger, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&to4), sizeof to4),
              ssize_t(sizeof packet));
    close(forger);
}

// The identifier the kernel gave this namespace's one ICMP datagram socket
// (its "port" in /proc/net/icmp), in the byte order of the echo header; 0
// while there is none.
uint16_t DatagramSocketIdentifier() {
    std::ifstream table("/proc/net/icmp");
    std::string line;
    std::getline(table, line);  // the column names
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local;
        if (fields >> slot >> local && local.size() > 9) return htons(uint16_t(std::stoul(local.substr(9), nullptr, 16)));
    }
    return 0;
}

TEST_F(IcmpNetns, RepliesCountOnlyFromTheAddressPingedAndAreTimedOnOurOwnClock) {
    REQUIRE_PRIVATE_NETNS();
    // Pinging the silent address, so only forged replies could answer: one
    // from another address must not end the probe, and one from the address
    // pinged that claims an ancient send tick still gets our own round trip.
    const struct {
        const char* what;
        std::string source;
        uint32_t tick;
        uint32_t status;
    } cases[] = {
        {"reply from another address", "6.6.6.6", IcmpTick(), icmp_status::kTimedOut},
        {"reply from the address pinged with a tick of long ago", kNet.silent, 1, icmp_status::kSuccess},
    };
    constexpr uint16_t kRawIdentifier = 0x5EED;
    for (const CQuillIcmp::Path path : kPaths) {
        for (const auto& test : cases) {
            SCOPED_TRACE((path == CQuillIcmp::Path::kRaw ? "raw: " : "datagram: ") + std::string(test.what));
            CQuillIcmp engine(path);
            ASSERT_TRUE(engine.Open(false));
            engine.SetIdentifier(kRawIdentifier);
            std::atomic<bool> done{false};
            IcmpEchoResult result;
            std::thread prober([&] {
                result = Probe(engine, kNet.silent, 255, 1500);
                done = true;
            });
            // The first probe of a fresh engine carries sequence 0; forge until it ends.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!done && std::chrono::steady_clock::now() < deadline) {
                const uint16_t identifier =
                    path == CQuillIcmp::Path::kRaw ? kRawIdentifier : DatagramSocketIdentifier();
                SendForgedEchoReply(test.source, kNet.hostAddress, identifier, 0, test.tick);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));  // pacing of the forger, not a wait
            }
            prober.join();
            EXPECT_EQ(result.Status, test.status);
            // A probe nobody answered names nobody.
            const std::string answeredBy =
                test.status == icmp_status::kSuccess ? std::string(kNet.silent) : NoAnswerAddress(result.Address).ToText();
            EXPECT_EQ(result.Address.ToText(), answeredBy);
            EXPECT_LT(result.RoundTripTime, 1500u);
        }
    }
}

// Sets the router's far link MTU for the test's life, with the host's path
// MTU memory cleared whenever asked.
class NarrowFarLink {
public:
    explicit NarrowFarLink(int mtu) { Set(mtu); }
    ~NarrowFarLink() {
        Set(1500);
        ForgetPathMtu();
    }
    static void ForgetPathMtu() {
        testsupport::RunCommand({"ip", "route", "flush", "cache"});
        testsupport::RunCommand({"ip", "-6", "route", "flush", "cache"});
    }

private:
    static void Set(int mtu) {
        testsupport::RunCommand({"ip", "netns", "exec", "router", "ip", "link", "set", "r1", "mtu", std::to_string(mtu)});
    }
};

TEST_F(IcmpNetns, HelperProbesGiveTheOutcomesOfTheDatagramPath) {
    REQUIRE_PRIVATE_NETNS();
    testsupport::TempDir dir;
    dir.Write("pkexec", "#!/bin/sh\nexec \"$@\"\n");  // runs the helper as root, as pkexec would
    chmod(dir.File("pkexec").c_str(), 0755);
    platform::PrivilegedResult started;
    auto helper = platform::CHelperConnection::Start(platform::PrivilegedClass::kRawIcmp, HELPER_PATH, started,
                                                     dir.File("pkexec"));
    ASSERT_TRUE(helper) << started.message;
    NarrowFarLink narrow(1280);

    const struct {
        const char* what;
        std::string Family::*destination;
        uint8_t ttl;
        uint32_t payload;
        uint32_t timeout;
    } cases[] = {
        {"reply", &Family::target, 255, 56, 2000},
        {"time exceeded", &Family::target, 1, 56, 2000},
        {"unreachable", &Family::unreachable, 255, 56, 2000},
        {"too big for the far link", &Family::target, 255, 1400, 2000},
        {"time-out", &Family::silent, 255, 56, 300},
    };
    uint16_t sequence = 0;
    for (const Family& family : kFamilies) {
        for (const auto& test : cases) {
            SCOPED_TRACE(std::string(test.what) + " " + family.target);
            const std::string& destination = family.*test.destination;
            CQuillIcmp datagram(CQuillIcmp::Path::kDatagram);
            ASSERT_TRUE(datagram.Open(family.ipv6));
            // A fresh topology may first wait out neighbour discovery: a few tries.
            IcmpEchoResult expected;
            for (int attempt = 0; attempt < 3; ++attempt) {
                NarrowFarLink::ForgetPathMtu();
                expected = Probe(datagram, destination, test.ttl, test.timeout, test.payload);
                if (expected.Status != icmp_status::kTimedOut || test.destination == &Family::silent) break;
            }
            NarrowFarLink::ForgetPathMtu();
            platform::ProbeRequest request;
            request.destination = Ip(destination);
            request.identifier = 0x4242;
            request.sequence = sequence++;
            request.ttl = test.ttl;
            request.dontFragment = true;
            request.dataSize = test.payload + 4;
            request.timeoutMs = test.timeout;
            platform::ProbeOutcome outcome;
            ASSERT_TRUE(platform::CallProbe(*helper, request, outcome).Ok());
            const IcmpEchoResult got = EchoResultOf(outcome, request.destination);
            EXPECT_EQ(got.Status, expected.Status);
            EXPECT_EQ(got.Address.ToText(), expected.Address.ToText());
            EXPECT_EQ(outcome.from.has_value(), test.destination != &Family::silent);
            if (expected.Status == icmp_status::kSuccess) {
                EXPECT_GT(got.RoundTripMicroseconds, 0u);
                EXPECT_LT(got.RoundTripMicroseconds, test.timeout * 1000);
            }
        }
    }
    // A cancelled wait ends at once; the helper's late answer to it is read
    // and dropped, so the next probe gets its own outcome.
    platform::CCancelEvent cancel;
    cancel.Set();
    platform::ProbeRequest waiting;
    waiting.destination = Ip(kNet.silent);
    waiting.timeoutMs = 500;
    platform::ProbeOutcome abandoned;
    EXPECT_EQ(platform::CallProbe(*helper, waiting, abandoned, &cancel).error, ECANCELED);
    EXPECT_EQ(abandoned.result, platform::ProbeResult::kCancelled);
    platform::ProbeRequest next;
    next.destination = Ip(kNet.target);
    platform::ProbeOutcome answered;
    ASSERT_TRUE(platform::CallProbe(*helper, next, answered).Ok());
    EXPECT_EQ(answered.result, platform::ProbeResult::kReply);
    ASSERT_TRUE(answered.from);
    EXPECT_EQ(answered.from->ToText(), kNet.target);

    // A probe to a broadcast or multicast address never leaves the helper.
    for (const char* destination : {"255.255.255.255", "224.0.0.1", "ff02::1", "10.71.1.255"}) {
        platform::ProbeRequest request;
        request.destination = Ip(destination);
        platform::ProbeOutcome outcome;
        const platform::PrivilegedResult refused = platform::CallProbe(*helper, request, outcome);
        EXPECT_TRUE(refused.error == EINVAL || outcome.error == EACCES) << destination << ": " << refused.message;
        EXPECT_FALSE(outcome.from) << destination;
    }
}

// The hop addresses `traceroute -n` lists, in order ("*" for a silent hop).
std::vector<std::string> TracerouteHops(const std::string& target, bool ipv6) {
    std::vector<std::string> argv{"traceroute", "-n", "-q", "1", "-w", "1", "-m", "5"};
    if (ipv6) argv.insert(argv.begin() + 1, "-6");
    argv.push_back(target);
    const auto result = testsupport::RunCommand(argv);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    std::vector<std::string> hops;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        int hop = 0;
        std::string address;
        if (words >> hop >> address) hops.push_back(address);
    }
    return hops;
}

TEST_F(IcmpNetns, TraceVerbListsTheHopsTracerouteFinds) {
    REQUIRE_PRIVATE_NETNS();
    struct Path {
        std::string target, router;
        bool ipv6;
        size_t hops;
    };
    // The direct path, and the one through a router that never answers.
    const Path paths[] = {{kNet.target, kNet.routerNear, false, 2},
                          {kNet.target6, kNet.routerNear6, true, 2},
                          {kNet.far, kNet.routerNear, false, 3},
                          {kNet.far6, kNet.routerNear6, true, 3}};
    for (const char* socket : {"datagram", "raw"}) {
        for (const Path& path : paths) {
            SCOPED_TRACE(std::string(socket) + " " + path.target);
            report::Arguments args;
            args.positional = {path.target};
            args.options = {{"--socket", socket}, {"--delay", "1"}, {"--timeout", "1"}};
            report::Document document;
            std::string error;
            ASSERT_EQ(probe_report::RunTrace(args, document, error), report::kExitOk) << error;
            const auto& rows = document.sections.at(0).table.rows;
            ASSERT_EQ(rows.size(), path.hops);
            EXPECT_EQ(rows[0][0], "1");
            EXPECT_EQ(rows[0][1], path.router);
            EXPECT_EQ(rows[0][3], GetString(610));  // TTL expired in transit
            if (path.hops == 3) {
                EXPECT_EQ(rows[1][1], "*");  // the silent router: no address, no time, no name
                EXPECT_EQ(rows[1][2], "");
                EXPECT_EQ(rows[1][3], GetString(616));
                EXPECT_EQ(rows[1][4], "");
            }
            EXPECT_EQ(rows.back()[1], path.target);
            EXPECT_EQ(rows.back()[3], GetString(603));
            std::vector<std::string> ours;
            for (const auto& row : rows) ours.push_back(row[1]);
            EXPECT_EQ(ours, TracerouteHops(path.target, path.ipv6));
            EXPECT_NE(document.heading.find(path.target), std::string::npos);
            EXPECT_EQ(document.sections.at(1).text, "Destination reached at hop " + std::to_string(path.hops) + ".");
        }
    }

    // A router's unreachable answer ends the trace, marked; --go-on goes on to the end hop.
    report::Arguments args;
    args.positional = {kNet.unreachable};
    args.options = {{"--delay", "1"}, {"--timeout", "1"}, {"--end-hop", "3"}};
    report::Document document;
    std::string error;
    ASSERT_EQ(probe_report::RunTrace(args, document, error), report::kExitOk) << error;
    ASSERT_EQ(document.sections.at(0).table.rows.size(), 1u);
    EXPECT_EQ(document.sections.at(0).table.rows[0][3], GetString(605) + " !H");
    EXPECT_NE(document.sections.at(1).text.find("stopped at hop 1"), std::string::npos);
    args.options["--go-on"] = "";
    document = {};
    ASSERT_EQ(probe_report::RunTrace(args, document, error), report::kExitOk) << error;
    EXPECT_EQ(document.sections.at(0).table.rows.size(), 3u);
    EXPECT_EQ(document.sections.at(1).text, "Destination not reached within 3 hops.");
}

// The figures of `ping -c`'s last line, in milliseconds.
struct PingFigures {
    int sent = -1, received = -1;
    double minimum = -1, average = -1, maximum = -1, deviation = -1;
};
PingFigures SystemPing(const std::string& target, int count) {
    const auto result = testsupport::RunCommand({"ping", "-n", "-q", "-c", std::to_string(count), "-i", "0.01", target});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    PingFigures figures;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) {
        std::sscanf(line.c_str(), "%d packets transmitted, %d received", &figures.sent, &figures.received);
        const size_t equals = line.find("= ");
        if (line.rfind("rtt", 0) == 0 && equals != std::string::npos)
            std::sscanf(line.c_str() + equals + 2, "%lf/%lf/%lf/%lf", &figures.minimum, &figures.average,
                        &figures.maximum, &figures.deviation);
    }
    return figures;
}

TEST_F(IcmpNetns, PingSummaryMatchesThePingOfTheSystem) {
    REQUIRE_PRIVATE_NETNS();
    for (const std::string& target : {kNet.far, kNet.target6}) {
        SCOPED_TRACE(target);
        const PingFigures theirs = SystemPing(target, 20);
        report::Arguments args;
        args.positional = {target};
        args.options = {{"--count", "20"}, {"--delay", "10"}};
        report::Document document;
        std::string error;
        ASSERT_EQ(probe_report::RunPing(args, document, error), report::kExitOk) << error;
        EXPECT_EQ(document.statusAfterWriting, report::kExitOk);
        const report::Table& summary = document.sections.at(1).table;
        std::map<std::string, std::string> ours;
        for (size_t i = 0; i < summary.columns.size(); ++i) ours[summary.columns[i].key] = summary.rows.at(0).at(i);
        EXPECT_EQ(ours["sent"], std::to_string(theirs.sent));
        EXPECT_EQ(ours["received"], std::to_string(theirs.received));
        EXPECT_EQ(ours["lost_percent"], "0%");
        // Round trips on veth links are well below a millisecond: shown with
        // three decimals, within a millisecond of what ping measured.
        const std::pair<const char*, double> times[] = {{"minimum_ms", theirs.minimum},
                                                        {"average_ms", theirs.average},
                                                        {"maximum_ms", theirs.maximum},
                                                        {"mean_deviation_ms", theirs.deviation}};
        for (const auto& [key, theirTime] : times) {
            SCOPED_TRACE(key);
            ASSERT_GE(theirTime, 0.0);
            const std::string& text = ours[key];
            ASSERT_EQ(text.size(), 5u) << text;  // "0.123"
            EXPECT_EQ(text[1], '.');
            EXPECT_NEAR(std::stod(text), theirTime, 1.0);
        }
        EXPECT_LE(std::stod(ours["minimum_ms"]), std::stod(ours["average_ms"]));
        EXPECT_LE(std::stod(ours["average_ms"]), std::stod(ours["maximum_ms"]));
    }
}

// The program's own `report ping` fills the country column from the shipped
// data, as the page does (an address the data places in Great Britain,
// present only on this namespace's loopback).
TEST_F(IcmpNetns, PingReportOfTheProgramShowsCountries) {
    REQUIRE_PRIVATE_NETNS();
    const std::string program = std::string(std::getenv("LARKSPUR_PROGRAM_DIR")) + "/";
    if (!std::ifstream(program + "Countries.dat") || !std::ifstream(program + "GeoBase.dat"))
        GTEST_SKIP() << "no country data built in " << program;
    testsupport::Ip("addr add 81.2.69.160/32 dev lo");
    testsupport::TempDir data;
    const auto result = testsupport::RunCommand({"env", "LARKSPUR_DATA_DIR=" + data.Path(), program + "larkspur",
                                                 "report", "ping", "81.2.69.160", "--count", "1", "--format", "csv"});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("\"United Kingdom"), std::string::npos) << result.output;
}

TEST_F(IcmpNetns, PingVerbCountsAndFailures) {
    REQUIRE_PRIVATE_NETNS();
    report::Arguments args;
    args.positional = {kNet.target6};
    args.options = {{"--count", "3"}, {"--delay", "1"}, {"--size", "0"}};
    report::Document document;
    std::string error;
    ASSERT_EQ(probe_report::RunPing(args, document, error), report::kExitOk) << error;
    const auto& rows = document.sections.at(0).table.rows;
    ASSERT_EQ(rows.size(), 3u);
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i][0], std::to_string(i + 1));
        EXPECT_EQ(rows[i][1], kNet.target6);
        EXPECT_FALSE(rows[i][4].empty());
    }
    // Nobody answers: the rows say so without an address, and the run fails as ping's does.
    args.positional = {kNet.silent};
    args.options = {{"--count", "2"}, {"--delay", "1"}, {"--timeout", "1"}};
    document = {};
    ASSERT_EQ(probe_report::RunPing(args, document, error), report::kExitOk) << error;
    EXPECT_EQ(document.statusAfterWriting, report::kExitFailed);
    EXPECT_EQ(document.sections.at(0).table.rows.at(1).at(1), "*");
    args.positional = {kNet.target6};
    args.options = {{"--count", "0"}};
    EXPECT_EQ(probe_report::RunPing(args, document, error), report::kExitUsage);
    args.options.clear();
    args.positional = {"bad\nname"};
    EXPECT_EQ(probe_report::RunPing(args, document, error), report::kExitUsage);
    EXPECT_EQ(error.find('\n'), std::string::npos);
    args.options.clear();
    args.positional = {"no-such-host.larkspur.test"};
    EXPECT_EQ(probe_report::RunPing(args, document, error), report::kExitFailed);
    EXPECT_NE(error.find("no-such-host"), std::string::npos);
}

}  // namespace
