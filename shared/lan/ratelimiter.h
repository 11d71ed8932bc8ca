#pragma once

#include <QtGlobal>

class MonotonicClock;

// A token bucket: up to `burst` requests at once, refilled at `perSecond`. Each connection and
// each peer address has one, so a phone that sends in a loop slows only itself.
class RateLimiter {
public:
    RateLimiter(const MonotonicClock &clock, int burst, double perSecond);

    // Takes one request's worth; false when the bucket is empty.
    bool take();
    // How many requests' worth the bucket holds now.
    double level() const;
    // Filled up again: as good as a bucket never used.
    bool isFull() const { return level() >= m_burst; }

private:
    const MonotonicClock *m_clock;
    double m_burst;
    double m_perMs;
    double m_level;
    qint64 m_lastMs;
};
