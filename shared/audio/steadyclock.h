/*
 * Gives milliseconds since construction, read from a QElapsedTimer started in the constructor.
 */
#pragma once

#include <QElapsedTimer>

#include "monotonicclock.h"

// The system's monotonic clock.
class SteadyClock : public MonotonicClock {
public:
    SteadyClock() { m_timer.start(); }
    qint64 nowMs() const override { return m_timer.elapsed(); }

private:
    QElapsedTimer m_timer;
};
