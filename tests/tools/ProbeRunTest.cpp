// Ping and trace route logic on a scripted engine: statistics, the run loops,
// hop numbering, the path-ping rounds and the highlight rules.
#include <gtest/gtest.h>

#include "FakeIcmpEcho.h"
#include "core/NumberText.h"
#include "tools/IcmpPacket.h"
#include "tools/PingRun.h"
#include "tools/PingStatistics.h"
#include "tools/ProbeText.h"
#include "tools/TraceRun.h"

namespace {

const CIpAddress kTarget = CIpAddress::FromText("10.9.2.2");

CIpAddress Hop(int n) { return CIpAddress::FromText("10.9.0." + std::to_string(n)); }

TEST(PingStatistics, LostShareAndTimesOfRepliesOnly) {
    CPingStatistics stats;
    EXPECT_EQ(stats.LostPercent(), 0u);
    EXPECT_EQ(stats.Average(), 0u);
    EXPECT_EQ(stats.Minimum(), 0u);
    for (uint64_t time : {10000u, 30000u}) {
        stats.CountSent();
        stats.CountResult(0, time);
    }
    stats.CountSent();
    stats.CountResult(icmp_status::kTimedOut, 500000);  // no answer: no round trip
    EXPECT_EQ(stats.LostPercent(), 34u);  // 2 of 3
    EXPECT_EQ(stats.Minimum(), 10000u);   // a lost probe is not a fast one
    EXPECT_EQ(stats.Maximum(), 30000u);
    EXPECT_EQ(stats.Average(), 20000u);
    EXPECT_EQ(stats.MeanDeviation(), 10000u);
    const auto summary = PingSummary(stats);
    ASSERT_EQ(summary.size(), 7u);
    EXPECT_EQ(summary[2].value, "34%");
    EXPECT_EQ(summary[3].value, "10");
    EXPECT_EQ(summary[6].value, "10");
    stats.Clear();
    EXPECT_EQ(stats.Sent(), 0u);
    EXPECT_EQ(PingSummary(stats)[3].value, "0");
}

TEST(ProbeText, RoundTripsBelowTenMillisecondsKeepTheirFraction) {
    const std::pair<uint64_t, const char*> cases[] = {
        {0, "0.000"},       {41, "0.041"},   {999, "0.999"},     {1000, "1.000"},
        {9999, "9.999"},    {10000, "10"},   {10499, "10"},      {10500, "11"},
        {1234567, "1 235"}, {120000000, "120 000"},
    };
    for (const auto& [microseconds, text] : cases) {
        EXPECT_EQ(FormatRoundTrip(microseconds), text) << microseconds;
        // The bar graph reads the text back; whole milliseconds lose their fraction.
        const uint64_t back = microseconds < 10000 ? microseconds : (microseconds + 500) / 1000 * 1000;
        EXPECT_EQ(ParseRoundTrip(text), back) << text;
    }
    EXPECT_EQ(ParseRoundTrip(""), 0u);
    EXPECT_EQ(ParseRoundTrip("x1"), 0u);
    // The engine's fine measure wins; without one the milliseconds count.
    EXPECT_EQ(ProbeRoundTripMicroseconds({kTarget, 0, 3, 2750}), 2750u);
    EXPECT_EQ(ProbeRoundTripMicroseconds({kTarget, 0, 3, 0}), 3000u);
}

TEST(ProbeText, HostTextsWithControlCharactersAreRefused) {
    EXPECT_TRUE(IsProbeHostText("example.org"));
    for (const char* bad : {"", "a\nb", "a\rb", "ex\x1b[2Jample", "a\x7f", "tab\there"})
        EXPECT_FALSE(IsProbeHostText(bad)) << bad;
}

TEST(ProbeText, NumbersAndConversions) {
    EXPECT_EQ(FormatNumber(12345), "12 345");
    EXPECT_EQ(FormatNumber(123), "123");
    EXPECT_EQ(FormatNumber(1234567, false), "1234567");
    EXPECT_EQ(FormatNumber(4294967295u), "4 294 967 295");
    EXPECT_EQ(FillConversions("Ping %s %s with %u bytes, 100%%", {"10.0.0.1", "a", "64"}),
              "Ping 10.0.0.1 a with 64 bytes, 100%");
    // An edited text with more conversions than values never reads past them.
    EXPECT_EQ(FillConversions("%s %n %s %d", {"x"}), "x %n  ");
}

// Records what a run reports, answering like the ping page.
class CPingProbes : public IPingProbeListener {
public:
    explicit CPingProbes(uint32_t packets) : m_packets(packets) {}
    bool OnBeginProbe() override { return ++begun > m_packets; }
    bool OnProbeResult(const IcmpEchoResult& result) override {
        results.push_back(result);
        return false;
    }
    void OnRunFinished() override { ++finished; }

    uint32_t begun = 0;
    std::vector<IcmpEchoResult> results;
    int finished = 0;

private:
    uint32_t m_packets;
};

TEST(PingRun, SendsThePacketsThenEndsAndStopEndsAtOnce) {
    CFakeIcmpEcho engine;
    CPingProbes probes(3);
    CPingRun run(engine, probes);
    std::vector<CIpAddress> resolved;
    run.Configure(kTarget, 1, [&](const CIpAddress& address) { resolved.push_back(address); });
    run.Run();
    EXPECT_EQ(probes.results.size(), 3u);
    EXPECT_EQ(resolved.size(), 3u);
    EXPECT_EQ(probes.finished, 1);
    EXPECT_FALSE(run.IsRunning());

    // Stop during the first probe: that probe is still reported, then the run
    // ends without its pause (a delay of a minute would hold the test).
    CPingProbes endless(1000);
    CPingRun stopped(engine, endless);
    engine.duringSend = [&] {
        if (engine.probes.size() == 1) stopped.Stop();
    };
    engine.probes.clear();
    stopped.Configure(kTarget, 60000, nullptr);
    stopped.Run();
    EXPECT_EQ(endless.results.size(), 1u);
    EXPECT_GE(engine.closeCount, 1);
}

// Records a trace like the tracer page: one row per hop, kept in CTraceHops.
class CTraceProbes : public ITraceProbeListener {
public:
    explicit CTraceProbes(CTraceHops& hops) : m_hops(hops) {}
    bool OnBeginProbe() override {
        if (stopAfter && ++begun > stopAfter) {
            run->Stop();
        }
        const auto begin = m_hops.BeginProbe(int(rows.size()));
        if (begin.complete) return true;
        if (begin.newRow) rows.push_back({begin.hopNumber, {}, false, false, 0});
        return false;
    }
    void OnResolving(const IcmpEchoResult&) override { ++resolving; }
    bool OnProbeResult(const IcmpEchoResult& result) override {
        const auto outcome = m_hops.ProbeResult(result);
        if (outcome.ignored) return false;
        Row& row = rows[size_t(outcome.row)];
        if (!row.probes) {
            row.address = result.Address;
            row.status = result.Status;
        }
        row.highlight = outcome.highlight;
        if (outcome.answered) {
            row.timed = true;
            row.time = result.RoundTripTime;
        }
        ++row.probes;
        return outcome.complete;
    }
    void OnRunFinished() override {}

    struct Row {
        uint32_t hop;
        CIpAddress address;
        bool highlight;
        bool timed;
        uint32_t time;
        int probes = 0;
        uint32_t status = 0;
    };
    std::vector<Row> rows;
    int resolving = 0;
    uint32_t begun = 0;
    uint32_t stopAfter = 0;
    CTraceRun* run = nullptr;

private:
    CTraceHops& m_hops;
};

// A path of routers 10.9.0.1, .2, ... with the target at `targetHop`.
IcmpEchoResult Path(const CIpAddress& destination, uint8_t ttl, int targetHop) {
    if (!(destination == kTarget)) return {destination, 0, uint32_t(ttl) + 100};  // path ping
    if (ttl >= targetHop) return {kTarget, 0, 9};
    return {Hop(ttl), icmp_status::kTtlExpiredTransit, uint32_t(ttl)};
}

TEST(TraceRun, StartAndEndHopNumberingAndTheTargetEndingTheTrace) {
    struct Case {
        uint8_t start, end;
        int targetHop;
        std::vector<uint8_t> ttls;
    } cases[] = {{5, 7, 30, {5, 6, 7}}, {4, 4, 30, {4}}, {1, 30, 3, {1, 2, 3}}};
    for (const Case& c : cases) {
        CFakeIcmpEcho engine;
        engine.answer = [&](const CIpAddress& d, uint8_t ttl) { return Path(d, ttl, c.targetHop); };
        CTraceHops hops(c.start, c.end);
        CTraceProbes probes(hops);
        CTraceRun run(engine, hops, probes);
        run.Configure(kTarget, 1, false, [](const CIpAddress&) {});
        run.Run();
        ASSERT_EQ(engine.probes.size(), c.ttls.size());
        for (size_t i = 0; i < c.ttls.size(); ++i) {
            EXPECT_EQ(engine.probes[i].ttl, c.ttls[i]);
            EXPECT_EQ(probes.rows[i].hop, i + 1);  // listed from 1 whatever the start hop
        }
        EXPECT_EQ(probes.resolving, int(c.ttls.size()));
        if (c.targetHop == 3) {
            EXPECT_TRUE(probes.rows[2].address == kTarget);
            EXPECT_FALSE(probes.rows[2].highlight);
            EXPECT_FALSE(probes.rows[0].highlight);  // time exceeded: a hop as expected
            EXPECT_EQ(hops.TraceEnd().kind, CTraceHops::End::kReached);
            EXPECT_EQ(hops.TraceEnd().hop, 3u);
        } else {
            EXPECT_EQ(hops.TraceEnd().kind, CTraceHops::End::kNotReached);
        }
    }
}

// What a hop of a scripted path does with a probe that reaches it.
enum class HopKind { kRouter, kSilent, kUnreachable, kTarget };

IcmpEchoResult ScriptedHop(const std::vector<HopKind>& path, const CIpAddress& destination, uint8_t ttl) {
    if (ttl == 255) {
        // Path ping: a router answers its own address; a silent hop would
        // answer too, so that pinging one shows up as a reply in the test.
        return {destination, 0, 50};
    }
    const HopKind kind = ttl <= path.size() ? path[ttl - 1] : HopKind::kTarget;
    switch (kind) {
    case HopKind::kRouter: return {Hop(ttl), icmp_status::kTtlExpiredTransit, ttl};
    case HopKind::kSilent: return {NoAnswerAddress(destination), icmp_status::kTimedOut, 0};
    case HopKind::kUnreachable: return {Hop(ttl), icmp_status::kHostUnreachable, ttl};
    case HopKind::kTarget: break;
    }
    return {kTarget, 0, 9};
}

TEST(TraceRun, SilentHopsHaveNoAddressAndUnreachableEndsTheTrace) {
    using K = HopKind;
    using End = CTraceHops::End;
    struct Case {
        const char* name;
        std::vector<HopKind> path;
        uint8_t endHop;
        bool goOn;
        std::vector<bool> answered;          // per row
        End::Kind end;
        std::vector<CIpAddress> pathPinged;  // one round of path ping
    } cases[] = {
        {"silent hop in the middle", {K::kRouter, K::kSilent, K::kRouter, K::kTarget}, 30, false,
         {true, false, true, true}, End::kReached, {Hop(1), Hop(3), kTarget}},
        {"engine that left the destination in a time-out", {K::kSilent, K::kTarget}, 30, false,
         {false, true}, End::kReached, {kTarget}},
        {"unreachable stops the trace", {K::kRouter, K::kUnreachable, K::kRouter, K::kTarget}, 30, false,
         {true, true}, End::kUnreachable, {Hop(1), Hop(2)}},
        {"going on past unreachable", {K::kRouter, K::kUnreachable, K::kRouter, K::kTarget}, 30, true,
         {true, true, true, true}, End::kReached, {Hop(1), Hop(2), Hop(3), kTarget}},
        {"nothing answers", {K::kSilent, K::kSilent, K::kSilent}, 3, false, {false, false, false},
         End::kNotReached, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFakeIcmpEcho engine;
        engine.answer = [&](const CIpAddress& d, uint8_t ttl) {
            IcmpEchoResult result = ScriptedHop(c.path, d, ttl);
            // An engine may leave the destination in a time-out; it is still nobody's answer.
            if (std::string(c.name).find("left the destination") != std::string::npos &&
                result.Status == icmp_status::kTimedOut)
                result.Address = d;
            return result;
        };
        CTraceHops hops(1, c.endHop);
        hops.SetStopAtUnreachable(!c.goOn);
        CTraceProbes probes(hops);
        CTraceRun run(engine, hops, probes);
        probes.run = &run;
        probes.stopAfter = uint32_t(c.answered.size() + 2 * c.pathPinged.size()) + 1;
        std::vector<CIpAddress> resolved;
        run.Configure(kTarget, 1, true, [&](const CIpAddress& address) { resolved.push_back(address); });
        run.Run();

        ASSERT_EQ(probes.rows.size(), c.answered.size());
        for (size_t row = 0; row < c.answered.size(); ++row) {
            SCOPED_TRACE(row);
            EXPECT_EQ(probes.rows[row].timed, c.answered[row]);
            EXPECT_EQ(HasAnswerer({probes.rows[row].address, probes.rows[row].status}), c.answered[row]);
            EXPECT_EQ(hops.HopAddresses()[row].IsZero(), !c.answered[row]);
            const ProbeCells cells = MakeProbeCells(uint32_t(row + 1), {probes.rows[row].address, probes.rows[row].status,
                                                                        probes.rows[row].time}, true, "name", true);
            if (!c.answered[row]) {
                EXPECT_EQ(cells.address, kNoAnswerText);
                EXPECT_TRUE(cells.time.empty());
                EXPECT_TRUE(cells.hostName.empty());
            }
            if (probes.rows[row].status == icmp_status::kHostUnreachable) {
                EXPECT_NE(cells.outcome.find("!H"), std::string::npos);
            }
        }
        EXPECT_EQ(hops.TraceEnd().kind, c.end);
        for (const CIpAddress& address : resolved) EXPECT_FALSE(address.IsZero());

        // Path ping probes only the hops that answered, round after round.
        std::vector<CIpAddress> pinged;
        for (const auto& probe : engine.probes)
            if (probe.ttl == 255) pinged.push_back(probe.destination);
        ASSERT_GE(pinged.size(), c.pathPinged.size());
        for (size_t i = 0; i < pinged.size(); ++i)
            EXPECT_TRUE(pinged[i] == c.pathPinged[i % c.pathPinged.size()]) << i << " " << pinged[i].ToText();
        // A silent row never turns answered through path ping.
        for (size_t row = 0; row < c.answered.size(); ++row)
            if (!c.answered[row]) {
                EXPECT_EQ(probes.rows[row].probes, 1) << row;
            }
    }
}

TEST(TraceRun, PathPingRoundsOverTheHopsUntilStop) {
    CFakeIcmpEcho engine;
    engine.answer = [&](const CIpAddress& d, uint8_t ttl) -> IcmpEchoResult {
        if (d == Hop(2) && ttl == 255) return {NoAnswerAddress(d), icmp_status::kTimedOut, 0};  // silent later
        return Path(d, ttl, 5);
    };
    CTraceHops hops(1, 30);
    CTraceProbes probes(hops);
    CTraceRun run(engine, hops, probes);
    probes.run = &run;
    probes.stopAfter = 5 + 5 + 5;  // trace and two full rounds; the third round's first probe still goes
    run.Configure(kTarget, 1, true, nullptr);
    run.Run();
    ASSERT_EQ(probes.rows.size(), 5u);
    ASSERT_GE(engine.probes.size(), 5u + 10u);
    for (size_t i = 5; i < 15; ++i) {
        EXPECT_EQ(engine.probes[i].ttl, 255);
        const CIpAddress expected = i % 5 == 4 ? kTarget : Hop(int(i % 5) + 1);
        EXPECT_TRUE(engine.probes[i].destination == expected) << i;
    }
    EXPECT_EQ(probes.rows[0].probes, 4);
    for (int row = 1; row < 5; ++row) EXPECT_EQ(probes.rows[size_t(row)].probes, 3) << row;
    // Hop 2 went silent: its time stays as the trace found it; the scale is
    // the largest stored hop time (path-ping times are ttl + 100 = 355 ms).
    EXPECT_EQ(probes.rows[1].time, 2u);
    EXPECT_TRUE(probes.rows[1].highlight);
    EXPECT_EQ(hops.HopTimes()[0], 355000u);
    EXPECT_EQ(hops.HopTimes()[1], 2000u);
    EXPECT_EQ(hops.Scale(), 355000u);
}

TEST(TraceHops, ClearRestartsNumberingAndDropsTheResultInFlight) {
    CTraceHops hops(1, 30);
    hops.Start();
    auto begin = hops.BeginProbe(0);
    EXPECT_EQ(begin.hopNumber, 1u);
    hops.Clear();
    EXPECT_TRUE(hops.ProbeResult({kTarget, 0, 1}).ignored);
    begin = hops.BeginProbe(0);
    EXPECT_EQ(begin.hopNumber, 1u);
    EXPECT_EQ(begin.row, 0);
    EXPECT_EQ(hops.NextTtl(), 1);
}

}  // namespace
