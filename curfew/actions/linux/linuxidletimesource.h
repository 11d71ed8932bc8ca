#pragma once

#include <QDBusConnection>
#include <QElapsedTimer>

#include "curfew/actions/idletimesource.h"

// The keyboard and mouse idle time of the desktop: the X server's screen saver extension on X11,
// else GNOME's idle monitor or the freedesktop screen saver's session idle time on the session
// bus (first in a Wayland session). When none answers, it says so, and looks again once a minute.
class LinuxIdleTimeSource : public IdleTimeSource {
public:
    enum class Kind { Unknown, X11, Mutter, ScreenSaver, Unavailable };

    LinuxIdleTimeSource();
    explicit LinuxIdleTimeSource(const QDBusConnection &session);

    bool idleMs(qint64 *ms) override;
    Kind kind() const { return m_kind; }

private:
    bool query(Kind kind, qint64 *ms);

    QDBusConnection m_session;
    Kind m_kind = Kind::Unknown;
    QElapsedTimer m_sinceProbe;
};
