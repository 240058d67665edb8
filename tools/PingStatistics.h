#pragma once
// The running statistics of a ping run: probes sent and answered, the lost
// share, and the minimum, average, maximum and mean deviation of the round
// trips, in microseconds.
//
// Only replies count towards the times: a probe nobody answered has no
// round trip, so it neither lowers the minimum nor enters the average (the
// lost share says it went unanswered).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CPingStatistics {
public:
    void Clear() { *this = CPingStatistics(); }
    void CountSent() { ++m_sent; }
    // Counts one result: a reply (status 0) with its round trip; anything
    // else only as a probe without an answer.
    void CountResult(uint32_t status, uint64_t microseconds);

    uint32_t Sent() const { return m_sent; }
    uint32_t Received() const { return m_received; }
    // Whole percent: 100 - (received / sent * 100) truncated, so 2 of 3
    // show 34; 0 before the first probe.
    uint32_t LostPercent() const;
    // Microseconds; 0 while no reply came.
    uint64_t Minimum() const { return m_received ? m_minimum : 0; }
    uint64_t Maximum() const { return m_maximum; }
    uint64_t Average() const { return m_received ? m_sum / m_received : 0; }
    // The mean deviation as the system's ping writes it: the square root of
    // the mean of the squares less the square of the mean.
    uint64_t MeanDeviation() const;

private:
    uint32_t m_sent = 0;
    uint32_t m_received = 0;
    uint64_t m_minimum = 0;
    uint64_t m_maximum = 0;
    uint64_t m_sum = 0;
    double m_sumOfSquares = 0;
};

// The summary the ping page shows under its list and `report ping` ends with,
// in this order: sent, received, lost (with "%"), minimum, average, maximum,
// mean deviation. Each is the label's language text and the value's text
// (round trips as FormatRoundTrip writes them; "0" while no reply came).
struct PingSummaryField {
    const char* key;    // stable English key of the report's JSON
    uint32_t label;     // language text
    std::string value;  // "34%" for the lost share
};
std::vector<PingSummaryField> PingSummary(const CPingStatistics& statistics);
