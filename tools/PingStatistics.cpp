/*
 * Keeps running counts and sums for a ping run and derives the lost share, average and mean
 * deviation from them when asked, without storing any single round trip. PingSummary turns the
 * result into the labelled fields that the ping page and the report show.
 */
#include "tools/PingStatistics.h"

#include <algorithm>
#include <cmath>

#include "app/StringIds.h"
#include "tools/IcmpPacket.h"
#include "tools/ProbeText.h"

void CPingStatistics::CountResult(uint32_t status, uint64_t microseconds) {
    if (status != icmp_status::kSuccess) return;
    // The first reply sets the minimum outright, since the zero the field starts with would
    // otherwise win every later comparison.
    m_minimum = m_received == 0 ? microseconds : std::min(m_minimum, microseconds);
    m_maximum = std::max(m_maximum, microseconds);
    m_sum += microseconds;
    m_sumOfSquares += double(microseconds) * double(microseconds);
    ++m_received;
}

uint32_t CPingStatistics::LostPercent() const {
    if (m_sent == 0) return 0;
    // Computed as the share received, so 2 of 3 show 34 % lost rather than 33.
    return 100 - uint32_t(double(std::min(m_received, m_sent)) / double(m_sent) * 100.0);
}

uint64_t CPingStatistics::MeanDeviation() const {
    if (m_received == 0) return 0;
    const double mean = double(m_sum) / m_received;
    // Example: round trips of 10 and 30 give a mean of 20 and a mean of squares of 500, so the
    // variance is 100 and the result is 10. A value at or below zero gives 0 instead of a square
    // root.
    const double variance = m_sumOfSquares / m_received - mean * mean;
    return variance > 0 ? uint64_t(std::llround(std::sqrt(variance))) : 0;
}

std::vector<PingSummaryField> PingSummary(const CPingStatistics& statistics) {
    const bool replies = statistics.Received() != 0;
    // While no reply has come, every time reads "0" rather than the formatted text of zero
    // microseconds.
    auto time = [replies](uint64_t microseconds) { return replies ? FormatRoundTrip(microseconds) : std::string("0"); };
    return {{"sent", IDS_PING_SENT, std::to_string(statistics.Sent())},
            {"received", IDS_PING_RECEIVED, std::to_string(statistics.Received())},
            {"lost_percent", IDS_PING_LOST, std::to_string(statistics.LostPercent()) + "%"},
            {"minimum_ms", IDS_PING_MIN, time(statistics.Minimum())},
            {"average_ms", IDS_PING_AVG, time(statistics.Average())},
            {"maximum_ms", IDS_PING_MAX, time(statistics.Maximum())},
            {"mean_deviation_ms", IDS_PING_MDEV, time(statistics.MeanDeviation())}};
}
