#include <QtTest>

#include "curfew/scheduler/orderedtimers.h"
#include "mock/fakeclock.h"

// The three timers of the scheduler's window on one time base, driven by a fake clock: each
// wake-up is taken at the moment the driver asks for.
class TestOrderedTimers : public QObject {
    Q_OBJECT
private slots:
    void dueTogetherRunInOrder();
    void startedAMomentApartShareTheirWakeUps();
    void ticksMissedWhileBusyAreDropped();
    void workStoppingALaterTimer();
    void nestedLoopDoesNotRestartARunningTimer();
};

namespace {

struct Three {
    FakeClock clock;
    OrderedTimers timers;
    QStringList ran;  // "<ms>:<name>"
    OrderedTimers::Timer *one, *two, *three;
    Three() {
        timers.setClock(clock);
        const auto note = [this](const char *name) {
            return [this, name] { ran << QStringLiteral("%1:%2").arg(clock.now).arg(name); };
        };
        one = timers.add(QStringLiteral("Timer1"), 1000, note("1"));
        two = timers.add(QStringLiteral("Timer2"), 1000, note("2"));
        three = timers.add(QStringLiteral("Timer3"), 1500, note("3"));
    }
    // Moves the clock to each wake-up the driver asks for until `until`; the number of wake-ups.
    int runUntil(qint64 until) {
        int wakes = 0;
        for (qint64 wait = timers.nextWakeIn(); wait >= 0 && clock.now + wait <= until;
             wait = timers.nextWakeIn()) {
            clock.now += wait;
            timers.runDue();
            ++wakes;
        }
        return wakes;
    }
};

}  // namespace

void TestOrderedTimers::dueTogetherRunInOrder() {
    Three t;
    // Started in the window's order: Timer3 with Timer1, Timer2 a moment later.
    t.three->start();
    t.one->start();
    t.two->start();
    const int wakes = t.runUntil(6000);
    QCOMPARE(t.ran, (QStringList{"1000:1", "1000:2", "1500:3", "2000:1", "2000:2", "3000:1",
                                 "3000:2", "3000:3", "4000:1", "4000:2", "4500:3", "5000:1",
                                 "5000:2", "6000:1", "6000:2", "6000:3"}));
    // One wake-up for the timers due together: four every 3 s.
    QCOMPARE(wakes, 8);
}

void TestOrderedTimers::startedAMomentApartShareTheirWakeUps() {
    Three t;
    t.one->start();
    t.clock.now = 7;
    t.two->start();
    QCOMPARE(t.runUntil(3000), 3);
    QCOMPARE(t.ran, (QStringList{"1000:1", "1000:2", "2000:1", "2000:2", "3000:1", "3000:2"}));
    // Each keeps its own phase: Timer2 stays 7 ms behind, never drifting.
    QCOMPARE(t.timers.nextWakeIn(), 1000);
}

void TestOrderedTimers::ticksMissedWhileBusyAreDropped() {
    Three t;
    t.one->start();
    t.three->start();
    t.clock.now = 4700;  // the thread was held past four ticks of Timer1, three of Timer3
    t.timers.runDue();
    QCOMPARE(t.ran, (QStringList{"4700:1", "4700:3"}));
    // The next ticks come one interval after the late ones, not in a burst.
    t.ran.clear();
    t.runUntil(6700);
    QCOMPARE(t.ran, (QStringList{"5700:1", "6200:3", "6700:1"}));
}

void TestOrderedTimers::workStoppingALaterTimer() {
    FakeClock clock;
    OrderedTimers timers;
    timers.setClock(clock);
    int secondRan = 0;
    OrderedTimers::Timer *second = nullptr;
    OrderedTimers::Timer *first = timers.add(QStringLiteral("a"), 1000, [&] { second->stop(); });
    second = timers.add(QStringLiteral("b"), 1000, [&] { ++secondRan; });
    first->start();
    second->start();
    clock.now = 1000;
    timers.runDue();
    QCOMPARE(secondRan, 0);
    QVERIFY(!second->isActive());
    QCOMPARE(timers.nextWakeIn(), 1000);
    first->stop();
    QCOMPARE(timers.nextWakeIn(), -1);
}

void TestOrderedTimers::nestedLoopDoesNotRestartARunningTimer() {
    FakeClock clock;
    OrderedTimers timers;
    timers.setClock(clock);
    QStringList ran;
    OrderedTimers::Timer *slow = timers.add(QStringLiteral("slow"), 1000, [&] {
        ran << QStringLiteral("slow");
        // A hold of 2.5 s with a nested event loop, in which the wake-ups come.
        for (int i = 0; i < 5; ++i) {
            clock.now += 500;
            timers.runDue();
        }
    });
    OrderedTimers::Timer *other =
        timers.add(QStringLiteral("other"), 1500, [&] { ran << QStringLiteral("other"); });
    slow->start();
    other->start();
    clock.now = 1000;
    timers.runDue();
    // Inside the hold the other timer ticked (at 1500 and 3000); the slow one did not start again.
    QCOMPARE(ran, (QStringList{"slow", "other", "other"}));
    QVERIFY(slow->isActive());
    QCOMPARE(timers.nextWakeIn(), 500);  // the slow timer's next tick, at 4000
}

QTEST_MAIN(TestOrderedTimers)
#include "tst_orderedtimers.moc"
