// The echo engine and the ping and trace runs on the real kernel, on a routed
// topology of namespaces this test builds (see RoutedTopology.h), over both
// socket paths and both address families; the trace's hops are compared with
// what the system's traceroute finds on the same topology.
#include <gtest/gtest.h>

#include <linux/capability.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <utility>

#include "RoutedTopology.h"
#include "app/Language.h"
#include "support/Netns.h"
#include "support/Process.h"
#include "support/TempDir.h"
#include "tools/IcmpPacket.h"
#include "tools/ProbeReport.h"
#include "platform/icmp/IcmpSocket.h"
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
                     uint32_t timeout = 1000) {
    engine.SetTimeout(timeout);
    engine.SetReplySize(64);
    engine.SetRequestSize(64);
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

// Drops CAP_NET_RAW from the calling thread's effective set (capabilities
// belong to each thread), so the thread can open no raw socket itself.
bool DropNetRawOfThisThread() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0) return false;
    data[CAP_NET_RAW / 32].effective &= ~(1u << (CAP_NET_RAW % 32));
    return syscall(SYS_capset, &header, data) == 0;
}

TEST_F(IcmpNetns, ProvidedRawSocketServesAUserWithoutEitherRight) {
    REQUIRE_PRIVATE_NETNS();
    testsupport::AllowPingSockets(false);
    // Without a provider the open fails, for want of a right.
    std::thread([] {
        ASSERT_TRUE(DropNetRawOfThisThread());
        CQuillIcmp refused;
        EXPECT_FALSE(refused.Open(false));
        EXPECT_TRUE(refused.GetOpenError() == EPERM || refused.GetOpenError() == EACCES);
    }).join();
    // What the privileged helper does: open the raw socket where it may and
    // hand the descriptor over.
    int provided = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    ASSERT_GE(provided, 0);
    int handedOut = 0;
    platform::SetRawIcmpSocketProvider([&handedOut, &provided](bool ipv6) {
        ++handedOut;
        return ipv6 ? -1 : std::exchange(provided, -1);
    });
    std::thread([] {
        ASSERT_TRUE(DropNetRawOfThisThread());
        CQuillIcmp engine;
        ASSERT_TRUE(engine.Open(false)) << engine.GetOpenError();
        EXPECT_FALSE(engine.UseDatagramSocket());
        EXPECT_EQ(Probe(engine, kNet.target).Status, icmp_status::kSuccess);
        EXPECT_EQ(Probe(engine, kNet.target, 1).Status, icmp_status::kTtlExpiredTransit);
        EXPECT_FALSE(engine.Open(true));  // the provider has nothing for IPv6
    }).join();
    platform::SetRawIcmpSocketProvider(nullptr);
    testsupport::AllowPingSockets(true);
    EXPECT_EQ(handedOut, 2);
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
