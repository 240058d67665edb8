#pragma once
// The state of one trace route run and the rules of its two phases, apart
// from any list: which hop the next probe is for, which row it fills, what a
// result means (answered, highlighted, trace complete) and the bar scale.
//
// Trace phase: probe n (n = 1, 2, ...) goes out with TTL start hop + n - 1
// and fills row n - 1; the trace is complete when the target itself answers
// or the end hop has been probed. Path-ping phase (when asked for): every
// hop address found is pinged again, in hop order, round after round, each
// refreshing its own row.
//
// The worker and the handlers take turns (the worker waits while a handler
// runs), so the state needs no lock.
#include <cstdint>
#include <vector>

#include "core/IpAddress.h"
#include "tools/QuillIcmp.h"

class CTraceHops {
public:
    CTraceHops(uint8_t startHop = 1, uint8_t endHop = 30) { SetHops(startHop, endHop); }
    void SetHops(uint8_t startHop, uint8_t endHop);

    // A new run: trace phase, no hops yet.
    void Start();
    // The list was emptied: numbering starts again, no row is current, scale 0.
    void Clear();
    // Switches to the path-ping phase at the first hop.
    void BeginPathPing();
    // Path ping: moves to the next hop; false when the round is over (the
    // next round then starts at the first hop).
    bool NextPathHop();

    struct Begin {
        bool complete = false;  // trace phase: the end hop has been probed
        bool newRow = false;    // append a row numbered `hopNumber`
        uint32_t hopNumber = 0;
        int row = -1;           // the probe's row (-1: none, the list was emptied)
        int previousRow = -1;   // the row to restore, or -1
    };
    // Before a probe; `rowCount` is the list's row count.
    Begin BeginProbe(int rowCount);

    struct Outcome {
        bool ignored = true;    // no current row: nothing to show
        int row = -1;
        bool answered = false;  // write the time
        bool highlight = false;
        bool complete = false;  // trace phase: the target answered or the end hop was probed
    };
    Outcome ProbeResult(const IcmpEchoResult& result);

    // What the worker sends next.
    uint8_t NextTtl() const;
    const CIpAddress& NextDestination(const CIpAddress& target) const;
    // Path ping has nothing to probe (no hop was traced).
    bool PathEmpty() const { return m_hopAddresses.empty(); }

    bool Tracing() const { return m_tracing; }
    int CurrentRow() const { return m_currentRow; }
    void ForgetCurrentRow() { m_currentRow = -1; }
    uint32_t Scale() const { return m_scale; }
    uint32_t HopCounter() const { return m_hopCounter; }
    const std::vector<CIpAddress>& HopAddresses() const { return m_hopAddresses; }
    const std::vector<uint32_t>& HopTimes() const { return m_hopTimes; }
    // Whether a row's last result was highlighted (kept across probes).
    bool RowHighlighted(int row) const;

    // Whether a status counts as an answer (a time is shown) and whether its
    // row is highlighted.
    static bool IsAnswered(uint32_t status);
    static bool IsHighlighted(uint32_t status);

private:
    uint32_t HopCount() const { return uint32_t(m_endHop) - m_startHop + 1; }

    uint8_t m_startHop = 1;
    uint8_t m_endHop = 30;
    bool m_tracing = true;
    uint32_t m_hopCounter = 0;
    int m_currentRow = -1;
    size_t m_pathIndex = 0;
    uint32_t m_scale = 0;
    std::vector<CIpAddress> m_hopAddresses;
    std::vector<uint32_t> m_hopTimes;
    std::vector<bool> m_rowHighlighted;
};
