/*
 * Keeps the hop state in step with the worker. BeginProbe advances the hop counter and picks the
 * row; NextTtl and NextDestination tell the worker what to send; ProbeResult records the outcome,
 * updates the scale and the highlight, and decides whether the trace is complete. The trace phase
 * appends one address and one time per probe, and path ping walks those addresses, skipping silent
 * hops through NextAnsweredHop.
 */
#include "tools/TraceHops.h"

#include <algorithm>

#include "tools/IcmpPacket.h"
#include "tools/ProbeText.h"

void CTraceHops::SetHops(uint8_t startHop, uint8_t endHop) {
    // The start hop is at least 1 and the end hop is never below it, so HopCount is at least 1;
    // SetHops(5, 3) probes hop 5 only.
    m_startHop = std::max<uint8_t>(startHop, 1);
    m_endHop = std::max(endHop, m_startHop);
}

// The hop counter, current row and scale are reset by Clear, not here.
void CTraceHops::Start() {
    m_tracing = true;
    m_pathIndex = 0;
    m_end = End();
    m_hopAddresses.clear();
    m_hopTimes.clear();
}

void CTraceHops::Clear() {
    m_end = End();
    m_hopCounter = 0;
    m_currentRow = -1;
    m_scale = 0;
    m_rowHighlighted.clear();
}

size_t CTraceHops::NextAnsweredHop(size_t from) const {
    while (from < m_hopAddresses.size() && m_hopAddresses[from].IsZero()) ++from;
    return from;
}

bool CTraceHops::PathEmpty() const { return NextAnsweredHop(0) >= m_hopAddresses.size(); }

void CTraceHops::BeginPathPing() {
    m_tracing = false;
    m_pathIndex = NextAnsweredHop(0);
    m_hopCounter = 0;
}

bool CTraceHops::NextPathHop() {
    m_pathIndex = NextAnsweredHop(m_pathIndex + 1);
    if (m_pathIndex < m_hopAddresses.size()) return true;
    // When the round is over, the index returns to the first answered hop and the counter
    // restarts.
    m_pathIndex = NextAnsweredHop(0);
    m_hopCounter = 0;
    return false;
}

bool CTraceHops::IsAnswered(const IcmpEchoResult& result) {
    using namespace icmp_status;
    const uint32_t status = result.Status;
    return HasAnswerer(result) &&
           (status == kSuccess || (status >= kNetUnreachable && status <= kPortUnreachable) ||
            (status >= kTtlExpiredTransit && status <= kSourceQuench));
}

bool CTraceHops::IsUnreachable(uint32_t status) { return *UnreachableMark(status) != '\0'; }

bool CTraceHops::IsHighlighted(uint32_t status) {
    return status != icmp_status::kSuccess && status != icmp_status::kTtlExpiredTransit;
}

bool CTraceHops::RowHighlighted(int row) const {
    return row >= 0 && size_t(row) < m_rowHighlighted.size() && m_rowHighlighted[size_t(row)];
}

CTraceHops::Begin CTraceHops::BeginProbe(int rowCount) {
    Begin begin;
    if (m_tracing) {
        // With hops 1 to 30, the 30th call gives hop number 30 and the 31st reports the trace
        // complete.
        if (m_hopCounter >= HopCount()) {
            begin.complete = true;
            return begin;
        }
        ++m_hopCounter;
        begin.newRow = true;
        begin.hopNumber = m_hopCounter;
        begin.row = rowCount;
    } else {
        // Path ping refreshes the row at the hop's index, or uses -1 when the list has fewer rows.
        begin.row = int(m_pathIndex) < rowCount ? int(m_pathIndex) : -1;
        ++m_hopCounter;
    }
    begin.previousRow = m_currentRow;
    m_currentRow = begin.row;
    return begin;
}

CTraceHops::Outcome CTraceHops::ProbeResult(const IcmpEchoResult& result) {
    Outcome outcome;
    if (m_currentRow < 0) return outcome;
    outcome.ignored = false;
    outcome.row = m_currentRow;
    outcome.highlight = IsHighlighted(result.Status);
    outcome.answered = IsAnswered(result);
    // Each traced probe adds one address, using NoAnswerAddress for a silent hop, so index i is
    // always the i-th hop probed.
    if (m_tracing) m_hopAddresses.push_back(outcome.answered ? result.Address : NoAnswerAddress(result.Address));
    const uint64_t time = outcome.answered ? ProbeRoundTripMicroseconds(result) : 0;
    if (outcome.answered) {
        if (m_tracing) {
            m_scale = std::max(m_scale, time);
        } else {
            if (m_pathIndex < m_hopTimes.size()) m_hopTimes[m_pathIndex] = time;
            // The trace-phase scale only grows, but path ping takes the maximum again, so the
            // scale can shrink: times 5, 40 and 12, with 40 replaced by 8, give 12.
            m_scale = m_hopTimes.empty() ? 0 : *std::max_element(m_hopTimes.begin(), m_hopTimes.end());
        }
    }
    // A silent hop stores 0, which keeps HopTimes aligned with HopAddresses.
    if (m_tracing) m_hopTimes.push_back(time);
    if (size_t(m_currentRow) >= m_rowHighlighted.size()) m_rowHighlighted.resize(size_t(m_currentRow) + 1);
    m_rowHighlighted[size_t(m_currentRow)] = outcome.highlight;
    const bool reached = result.Status == icmp_status::kSuccess;
    const bool unreachable = m_stopAtUnreachable && IsUnreachable(result.Status);
    outcome.complete = reached || unreachable || m_hopCounter >= HopCount();
    if (m_tracing && outcome.complete) {
        // Reaching the target takes precedence over an unreachable status.
        m_end.kind = reached ? End::kReached : unreachable ? End::kUnreachable : End::kNotReached;
        m_end.hop = m_hopCounter;
        m_end.status = result.Status;
        m_end.hopCount = m_hopCounter;
    }
    return outcome;
}

uint8_t CTraceHops::NextTtl() const {
    // For example, with start hop 5 the third probe uses TTL 5 + 3 - 1 = 7; path ping sends the
    // largest TTL, 255.
    return m_tracing ? uint8_t(m_startHop + m_hopCounter - 1) : 255;
}

const CIpAddress& CTraceHops::NextDestination(const CIpAddress& target) const {
    if (m_tracing || m_hopAddresses.empty()) return target;
    // The index is clamped to the last hop in case it runs past it.
    return m_hopAddresses[std::min(m_pathIndex, m_hopAddresses.size() - 1)];
}
