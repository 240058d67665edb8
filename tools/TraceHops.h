#pragma once
// The state of one trace route run and the rules of its two phases, apart
// from any list: which hop the next probe is for, which row it fills, what a
// result means (answered, highlighted, trace complete) and the bar scale.
//
// Trace phase: probe n (n = 1, 2, ...) goes out with TTL start hop + n - 1
// and fills row n - 1; the trace is complete when the target itself answers,
// when a router says the destination cannot be reached (unless the user asked
// to go on past it), or when the end hop has been probed. Path-ping phase
// (when asked for): every hop that answered is pinged again, in hop order,
// round after round, each refreshing its own row. A silent hop has no
// address: it is never pinged and never counts as answered.
//
// Round trips are kept in microseconds.
//
// The worker and the handlers take turns (the worker waits while a handler
// runs), so the state needs no lock.
#include <cstdint>
#include <vector>

#include "platform/IpAddress.h"
#include "tools/QuillIcmp.h"

class CTraceHops {
public:
    CTraceHops(uint8_t startHop = 1, uint8_t endHop = 30) { SetHops(startHop, endHop); }
    void SetHops(uint8_t startHop, uint8_t endHop);
    // Whether an unreachable answer (!N, !H, !P) ends the trace (the default).
    void SetStopAtUnreachable(bool stop) { m_stopAtUnreachable = stop; }

    // A new run: trace phase, no hops yet.
    void Start();
    // The list was emptied: numbering starts again, no row is current, scale 0.
    void Clear();
    // Switches to the path-ping phase at the first hop that answered.
    void BeginPathPing();
    // Path ping: moves to the next hop that answered; false when the round is
    // over (the next round then starts at the first such hop).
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
        bool answered = false;  // somebody answered: write the time
        bool highlight = false;
        bool complete = false;  // trace phase: the trace ends with this probe
    };
    Outcome ProbeResult(const IcmpEchoResult& result);

    // What the worker sends next.
    uint8_t NextTtl() const;
    const CIpAddress& NextDestination(const CIpAddress& target) const;
    // Path ping has nothing to probe (no hop answered the trace).
    bool PathEmpty() const;

    bool Tracing() const { return m_tracing; }
    int CurrentRow() const { return m_currentRow; }
    void ForgetCurrentRow() { m_currentRow = -1; }
    uint64_t Scale() const { return m_scale; }
    uint32_t HopCounter() const { return m_hopCounter; }
    // One entry per traced hop; a zero address for a hop nobody answered.
    const std::vector<CIpAddress>& HopAddresses() const { return m_hopAddresses; }
    const std::vector<uint64_t>& HopTimes() const { return m_hopTimes; }

    // How the trace phase ended, for the line under the list and the report.
    struct End {
        enum Kind { kNotDone, kReached, kUnreachable, kNotReached } kind = kNotDone;
        uint32_t hop = 0;       // the hop number that ended it (reached, unreachable)
        uint32_t status = 0;    // the unreachable status
        uint32_t hopCount = 0;  // hops probed
    };
    const End& TraceEnd() const { return m_end; }
    // Whether a row's last result was highlighted (kept across probes).
    bool RowHighlighted(int row) const;

    // Whether a result counts as an answer (a time is shown): an answering
    // address and a status that a host or router sends. Whether a status's
    // row is highlighted, and whether it says the destination is unreachable.
    static bool IsAnswered(const IcmpEchoResult& result);
    static bool IsHighlighted(uint32_t status);
    static bool IsUnreachable(uint32_t status);

private:
    uint32_t HopCount() const { return uint32_t(m_endHop) - m_startHop + 1; }

    // The first hop index from `from` on that answered the trace, or the count.
    size_t NextAnsweredHop(size_t from) const;

    uint8_t m_startHop = 1;
    uint8_t m_endHop = 30;
    bool m_stopAtUnreachable = true;
    bool m_tracing = true;
    uint32_t m_hopCounter = 0;
    int m_currentRow = -1;
    size_t m_pathIndex = 0;
    uint64_t m_scale = 0;
    End m_end;
    std::vector<CIpAddress> m_hopAddresses;
    std::vector<uint64_t> m_hopTimes;
    std::vector<bool> m_rowHighlighted;
};
