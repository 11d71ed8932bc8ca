/*
 * A token bucket that refills lazily: no timer runs, and the level is worked out from the clock's
 * time since the last take().
 */
#include "ratelimiter.h"

#include <algorithm>

#include "shared/audio/monotonicclock.h"

RateLimiter::RateLimiter(const MonotonicClock &clock, int burst, double perSecond)
    : m_clock(&clock),
      m_burst(std::max(1, burst)),
      m_perMs(std::max(0.0, perSecond) / 1000.0),
      m_level(m_burst),
      m_lastMs(clock.nowMs()) {}

double RateLimiter::level() const {
    return std::min(m_burst, m_level + (m_clock->nowMs() - m_lastMs) * m_perMs);
}

bool RateLimiter::take() {
    const qint64 now = m_clock->nowMs();
    m_level = std::min(m_burst, m_level + (now - m_lastMs) * m_perMs);
    m_lastMs = now;
    if (m_level < 1.0)
        return false;
    m_level -= 1.0;
    return true;
}
