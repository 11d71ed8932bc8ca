#pragma once

#include <QStringList>

#include "actionoutcome.h"

// The computer's network connections.
class NetworkControl {
public:
    virtual ~NetworkControl() = default;
    // Names of the active connections; empty with the reason in *error when they cannot be read.
    virtual QStringList activeConnectionNames(QString *error) = 0;
    // Switches all networking off (it stays off) or on again.
    virtual ActionOutcome setNetworkingEnabled(bool enabled) = 0;
};
