#include "orderedtimers.h"

#include <QScopeGuard>
#include <QTimerEvent>
#include <algorithm>
#include <limits>

#include "shared/audio/steadyclock.h"

OrderedTimers::Timer::Timer(OrderedTimers &owner, QString name, int interval,
                            std::function<void()> work)
    : m_owner(owner), m_name(std::move(name)), m_interval(interval), m_work(std::move(work)) {}

void OrderedTimers::Timer::start() {
    m_active = true;
    m_due = m_owner.m_clock->nowMs() + m_interval;
    m_owner.arm();
}

void OrderedTimers::Timer::stop() {
    m_active = false;
    m_owner.arm();
}

OrderedTimers::OrderedTimers(QObject *parent)
    : QObject(parent), m_steady(std::make_unique<SteadyClock>()), m_clock(m_steady.get()) {}

OrderedTimers::~OrderedTimers() = default;

OrderedTimers::Timer *OrderedTimers::add(const QString &name, int interval,
                                         std::function<void()> work) {
    m_timers.push_back(
        std::unique_ptr<Timer>(new Timer(*this, name, std::max(interval, 1), std::move(work))));
    return m_timers.back().get();
}

void OrderedTimers::setClock(const MonotonicClock &clock) {
    m_clock = &clock;
    arm();
}

void OrderedTimers::runDue() {
    const qint64 now = m_clock->nowMs();
    std::vector<Timer *> due;
    for (const std::unique_ptr<Timer> &timer : m_timers) {
        if (!timer->m_active || timer->m_due - now > timer->m_interval / 20)
            continue;
        // The next tick keeps the timer's own phase; ticks missed while the thread was busy are
        // dropped, not run in a burst.
        timer->m_due += timer->m_interval;
        if (timer->m_due <= now)
            timer->m_due = now + timer->m_interval;
        due.push_back(timer.get());
    }
    // Armed before the work runs: a nested event loop inside it sees the next wake-up.
    arm();
    for (Timer *timer : due) {
        // An earlier timer's work may have stopped this one; a tick inside its own work (a nested
        // event loop) is dropped.
        if (!timer->m_active || timer->m_running || !timer->m_work)
            continue;
        timer->m_running = true;
        const auto done = qScopeGuard([timer] { timer->m_running = false; });
        timer->m_work();
    }
}

qint64 OrderedTimers::nextWakeIn() const {
    qint64 next = std::numeric_limits<qint64>::max();
    for (const std::unique_ptr<Timer> &timer : m_timers)
        if (timer->m_active)
            next = std::min(next, timer->m_due);
    if (next == std::numeric_limits<qint64>::max())
        return -1;
    return std::max<qint64>(0, next - m_clock->nowMs());
}

void OrderedTimers::arm() {
    const qint64 wait = nextWakeIn();
    if (wait < 0)
        m_wake.stop();
    else
        m_wake.start(int(std::min<qint64>(wait, std::numeric_limits<int>::max())), Qt::PreciseTimer,
                     this);
}

void OrderedTimers::timerEvent(QTimerEvent *event) {
    if (event->timerId() != m_wake.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    runDue();
}
