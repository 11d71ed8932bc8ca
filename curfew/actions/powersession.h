#pragma once

#include "actionoutcome.h"

// Power and session of the user: shut down, restart, lock and log off. Each returns once the
// request has been handed over, or with the reason it was refused.
class PowerSession {
public:
    virtual ~PowerSession() = default;
    virtual ActionOutcome powerOff() = 0;
    virtual ActionOutcome reboot() = 0;
    virtual ActionOutcome lock() = 0;
    // Logs the user off without asking and without forcing the programs closed.
    virtual ActionOutcome logOff() = 0;
};
