#include "tools/PingStatistics.h"

#include <algorithm>

#include "tools/IcmpPacket.h"

void CPingStatistics::CountResult(uint32_t status, uint32_t time) {
    if (status == icmp_status::kSuccess)
        ++m_received;
    else
        time = 0;
    m_maximum = std::max(m_maximum, time);
    m_minimum = std::min(m_minimum, time);
    m_sum += time;
}

uint32_t CPingStatistics::LostPercent() const {
    if (m_sent == 0) return 0;
    // Computed as the share received, so 2 of 3 show 34 % lost rather than 33.
    return 100 - uint32_t(double(m_received) / double(m_sent) * 100.0);
}
