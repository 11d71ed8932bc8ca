#pragma once

#include "shared/audio/monotonicclock.h"
#include "shared/audio/waiter.h"

class FakeClock : public MonotonicClock {
public:
    qint64 now = 0;
    qint64 nowMs() const override { return now; }
};

// A hold that only moves the fake clock on, recording each hold.
class FakeWaiter : public Waiter {
public:
    explicit FakeWaiter(FakeClock &clock) : m_clock(clock) {}
    QList<qint64> holds;
    void holdFor(qint64 ms) override {
        holds.append(ms);
        m_clock.now += ms > 0 ? ms : 1;
    }

private:
    FakeClock &m_clock;
};
