#pragma once
// Keeps what a helper sends onto the network under a rate: no burst of
// requests, however fast they come over the pipe, makes it send more than
// `perSecond` probes in any second. Each probe is given the moment it may
// go, one interval after the one before; a probe that finds that moment
// passed goes at once.
#include <chrono>

namespace helper {

class CProbePacer {
public:
    using Clock = std::chrono::steady_clock;

    explicit CProbePacer(int perSecond) : m_interval(std::chrono::nanoseconds(std::chrono::seconds(1)) / perSecond) {}

    // Takes the next place for a probe asked for at `now`: how long to wait
    // before sending it (zero when it may go at once).
    Clock::duration Reserve(Clock::time_point now) {
        const Clock::time_point sendAt = m_next > now ? m_next : now;
        m_next = sendAt + m_interval;
        return sendAt - now;
    }

private:
    Clock::duration m_interval;
    Clock::time_point m_next{};
};

}  // namespace helper
