/*
 * Fills the table of traffic columns and turns a record's counters into the raw value each column
 * sorts by and the text it shows. TrafficText takes the value from TrafficValue and then picks a
 * form by column: rates go through RateText, the round-trip time is shown in milliseconds, and the
 * rest go through FormatNumber. The round-trip time gets two decimals below 100 ms, so 250 µs
 * gives "0.25", and none from there up.
 */
#include "netstat/TrafficColumns.h"

#include <cstdio>

#include "app/Language.h"
#include "app/StringIds.h"
#include "core/NumberText.h"

// Rows follow the TrafficColumn order, so a column index picks its row. The two rates are the only
// rows not marked numeric, because their text carries a unit.
const TrafficColumnDef kTrafficColumns[kTrafficColumnCount] = {
    {"bytes_sent", IDS_COL_BYTES_SENT, 90, true},
    {"bytes_received", IDS_COL_BYTES_RECEIVED, 90, true},
    {"send_rate", IDS_COL_SEND_RATE, 80, false},
    {"receive_rate", IDS_COL_RECEIVE_RATE, 80, false},
    {"rtt_ms", IDS_COL_RTT, 60, true},
    {"retransmissions", IDS_COL_RETRANSMISSIONS, 60, true},
};

namespace {

std::string Decimal(double value, const char* format) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

uint64_t TrafficValue(const CConnectionTraffic& traffic, int column) {
    if (!traffic.known) return 0;
    switch (column) {
    case kTrafficBytesSent: return traffic.bytesSent;
    case kTrafficBytesReceived: return traffic.bytesReceived;
    case kTrafficSendRate: return traffic.sendRate;
    case kTrafficReceiveRate: return traffic.receiveRate;
    case kTrafficRtt: return traffic.rttMicroseconds;
    case kTrafficRetransmissions: return traffic.retransmissions;
    default: return 0;
    }
}

std::string TrafficText(const CConnectionTraffic& traffic, int column) {
    if (!traffic.known) return {};
    const uint64_t value = TrafficValue(traffic, column);
    switch (column) {
    case kTrafficSendRate:
    case kTrafficReceiveRate: return RateText(value);
    // Loopback and LAN round trips are well below a millisecond.
    case kTrafficRtt: return Decimal(static_cast<double>(value) / 1000.0, value < 100'000 ? "%.2f" : "%.0f");
    default: return FormatNumber(value);
    }
}

// Units are 1024. For example, 1536 gives 1.5 in the kilobyte text, and values from 1048576 up are
// divided by 1048576, so 3145728 gives 3.0 in the megabyte text.
std::string RateText(uint64_t bytesPerSecond) {
    constexpr double kKilo = 1024.0;
    const double rate = static_cast<double>(bytesPerSecond);
    if (bytesPerSecond < 1024) return GetString(IDS_RATE_BYTES, "%s", std::to_string(bytesPerSecond));
    if (rate < kKilo * kKilo) return GetString(IDS_RATE_KILOBYTES, "%s", Decimal(rate / kKilo, "%.1f"));
    return GetString(IDS_RATE_MEGABYTES, "%s", Decimal(rate / (kKilo * kKilo), "%.1f"));
}
