#pragma once

#include <QtGlobal>

// A clock that runs on steadily (never jumps back at midnight or when the time of day is set).
class MonotonicClock {
public:
    virtual ~MonotonicClock() = default;
    virtual qint64 nowMs() const = 0;
};
