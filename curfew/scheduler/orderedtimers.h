#pragma once

#include <QBasicTimer>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class MonotonicClock;

// Timers that share one time base and one wake-up. Each keeps its own interval; whenever several
// fall due in the same wake-up they run one after the other in the order they were added. The
// thread wakes only when the next one is due, so timers of equal or related intervals cost no
// more wake-ups than one of them.
//
// As with a plain timer, a tick that falls due while the thread is busy is not made up: the timer
// runs once when the thread returns and its next tick comes one interval later. A timer whose
// work runs a nested event loop is not started again inside it; the others may be.
class OrderedTimers : public QObject {
public:
    class Timer {
    public:
        const QString &name() const { return m_name; }
        int interval() const { return m_interval; }
        bool isActive() const { return m_active; }
        // (Re)starts the timer: its first tick comes one interval from now.
        void start();
        void stop();

    private:
        friend class OrderedTimers;
        Timer(OrderedTimers &owner, QString name, int interval, std::function<void()> work);
        OrderedTimers &m_owner;
        QString m_name;
        int m_interval;
        std::function<void()> m_work;
        bool m_active = false;
        bool m_running = false;
        qint64 m_due = 0;
    };

    explicit OrderedTimers(QObject *parent = nullptr);
    ~OrderedTimers() override;

    // A timer (stopped) with its interval in milliseconds and its work; it runs after the timers
    // added before it when they fall due together.
    Timer *add(const QString &name, int interval, std::function<void()> work);
    // The time base; the steady clock of the system unless a test sets another.
    void setClock(const MonotonicClock &clock);
    // Runs, in order, every timer due now. A timer counts as due within a twentieth of its
    // interval before its time, as Qt's coarse timers do, so that timers started a moment apart
    // keep sharing their wake-ups.
    void runDue();
    // Milliseconds until the next wake-up; -1 when no timer runs.
    qint64 nextWakeIn() const;

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void arm();

    std::unique_ptr<MonotonicClock> m_steady;
    const MonotonicClock *m_clock;
    std::vector<std::unique_ptr<Timer>> m_timers;
    QBasicTimer m_wake;
};
