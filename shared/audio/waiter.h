#pragma once

#include <QtGlobal>

// Holds the program for a while: no click, key or timer handler runs, the windows still paint,
// and the thread sleeps rather than spins.
class Waiter {
public:
    virtual ~Waiter() = default;
    virtual void holdFor(qint64 ms) = 0;
};
