#pragma once
// The running statistics under the ping list: probes sent and answered, the
// lost share and the minimum, average and maximum round trip.
//
// A probe without a reply counts with time 0: it leaves the maximum and the
// sum as they were and sets the minimum to 0, while the average divides the
// sum by the replies only.
#include <cstdint>

class CPingStatistics {
public:
    static constexpr uint32_t kNoMinimum = 0xFFFFFFFF;

    void Clear() { *this = CPingStatistics(); }
    void CountSent() { ++m_sent; }
    // Counts one result: a reply (status 0) with its time, anything else as time 0.
    void CountResult(uint32_t status, uint32_t time);

    uint32_t Sent() const { return m_sent; }
    uint32_t Received() const { return m_received; }
    uint32_t Maximum() const { return m_maximum; }
    // 0 while nothing was counted.
    uint32_t Minimum() const { return m_minimum == kNoMinimum ? 0 : m_minimum; }
    // Whole percent: 100 - (received / sent * 100) truncated; 0 before the first probe.
    uint32_t LostPercent() const;
    // Sum / received, truncated; 0 before the first reply.
    uint32_t Average() const { return m_received ? m_sum / m_received : 0; }

private:
    uint32_t m_sent = 0;
    uint32_t m_received = 0;
    uint32_t m_minimum = kNoMinimum;
    uint32_t m_maximum = 0;
    uint32_t m_sum = 0;
};
