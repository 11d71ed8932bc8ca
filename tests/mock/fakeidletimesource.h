#pragma once

#include "curfew/actions/idletimesource.h"

// An idle time that a test sets; `available` false stands for a desktop that cannot tell.
class FakeIdleTimeSource : public IdleTimeSource {
public:
    qint64 idle = 0;
    bool available = true;
    int queries = 0;
    bool idleMs(qint64 *ms) override {
        ++queries;
        if (available)
            *ms = idle;
        return available;
    }
};
