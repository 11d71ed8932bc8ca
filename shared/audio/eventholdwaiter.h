#pragma once

#include <QObject>

#include "waiter.h"

// Holds the program's thread: input events and the ticks of the program's timers are dropped
// (ticks due meanwhile are not made up), while windows still show, hide and paint. The thread
// sleeps in short steps between rounds of event processing, so a hold costs next to no CPU.
// Sound played by QtWavePlayer runs on its own thread and keeps sounding. Commands that reach
// the program by other roads meanwhile wait in HoldGate until the hold is over.
class EventHoldWaiter : public QObject, public Waiter {
public:
    explicit EventHoldWaiter(QObject *parent = nullptr);
    ~EventHoldWaiter() override;

    void holdFor(qint64 ms) override;
    bool isHolding() const { return m_depth > 0; }

    // Longest sleep between two rounds of painting.
    static constexpr int kStepMs = 10;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int m_depth = 0;
};
