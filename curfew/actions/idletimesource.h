#pragma once

#include <QtGlobal>

// How long the keyboard and the mouse have been left alone.
class IdleTimeSource {
public:
    virtual ~IdleTimeSource() = default;
    // Milliseconds since the last keyboard or mouse input; false when this desktop cannot tell.
    virtual bool idleMs(qint64 *ms) = 0;
};
