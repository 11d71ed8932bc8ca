#pragma once

#include <functional>

#include <QDateTime>
#include <QList>

#include "shared/audio/monotonicclock.h"
#include "shared/audio/waiter.h"
#include "shared/audio/wallclock.h"

class FakeClock : public MonotonicClock {
public:
    qint64 now = 0;
    qint64 nowMs() const override { return now; }
};

// A time of day that moves only when the test sets it.
class FakeWallClock : public WallClock {
public:
    QDateTime time = QDateTime(QDate(2026, 3, 14), QTime(14, 5, 9));
    QDateTime now() const override { return time; }
};

// A hold that only moves the fake clock on, recording each hold. `onHold` lets a test look at
// the program at the moment a hold begins.
class FakeWaiter : public Waiter {
public:
    explicit FakeWaiter(FakeClock &clock) : m_clock(clock) {}
    QList<qint64> holds;
    std::function<void(qint64)> onHold;
    void holdFor(qint64 ms) override {
        if (onHold)
            onHold(ms);
        holds.append(ms);
        m_clock.now += ms > 0 ? ms : 1;
    }

private:
    FakeClock &m_clock;
};
