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

TEST(PingStatistics, LostShareAndMinimumRules) {
    CPingStatistics stats;
    EXPECT_EQ(stats.LostPercent(), 0u);
    EXPECT_EQ(stats.Average(), 0u);
    EXPECT_EQ(stats.Minimum(), 0u);
    for (uint32_t time : {10u, 30u}) {
        stats.CountSent();
        stats.CountResult(0, time);
    }
    EXPECT_EQ(stats.Minimum(), 10u);
    stats.CountSent();
    stats.CountResult(icmp_status::kTimedOut, 500);  // a failure counts with time 0
    EXPECT_EQ(stats.LostPercent(), 34u);  // 2 of 3
    EXPECT_EQ(stats.Minimum(), 0u);
    EXPECT_EQ(stats.Maximum(), 30u);
    EXPECT_EQ(stats.Average(), 20u);
    stats.Clear();
    EXPECT_EQ(stats.Sent(), 0u);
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
        row.address = result.Address;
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
        }
    }
}

TEST(TraceRun, UnreachableAndSilentHopsAreHighlightedAndTheTraceGoesOn) {
    CFakeIcmpEcho engine;
    engine.answer = [](const CIpAddress&, uint8_t ttl) -> IcmpEchoResult {
        if (ttl == 1) return {Hop(1), icmp_status::kHostUnreachable, 4};
        return {kTarget, icmp_status::kTimedOut, 0};
    };
    CTraceHops hops(1, 3);
    CTraceProbes probes(hops);
    CTraceRun run(engine, hops, probes);
    run.Configure(kTarget, 1, false, nullptr);
    run.Run();
    ASSERT_EQ(probes.rows.size(), 3u);
    EXPECT_TRUE(probes.rows[0].highlight);
    EXPECT_TRUE(probes.rows[0].timed);  // unreachable still counts as an answer
    EXPECT_EQ(probes.rows[0].time, 4u);
    EXPECT_TRUE(probes.rows[1].highlight);
    EXPECT_FALSE(probes.rows[1].timed);
    EXPECT_EQ(probes.resolving, 0);
    EXPECT_EQ(hops.Scale(), 4u);
}

TEST(TraceRun, PathPingRoundsOverTheHopsUntilStop) {
    CFakeIcmpEcho engine;
    engine.answer = [&](const CIpAddress& d, uint8_t ttl) -> IcmpEchoResult {
        if (d == Hop(2) && ttl == 255) return {Hop(2), icmp_status::kTimedOut, 0};  // silent in later rounds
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
    // the largest stored hop time (path-ping times are ttl + 100 = 355).
    EXPECT_EQ(probes.rows[1].time, 2u);
    EXPECT_TRUE(probes.rows[1].highlight);
    EXPECT_EQ(hops.HopTimes()[0], 355u);
    EXPECT_EQ(hops.Scale(), 355u);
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
