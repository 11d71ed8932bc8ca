#pragma once

#include <QDBusConnection>
#include <QElapsedTimer>
#include <memory>

#include "curfew/actions/idletimesource.h"

class WaylandIdleNotify;
class X11IdleTime;

// The keyboard and mouse idle time of the desktop, from the fittest source that answers: the
// Wayland compositor's idle notifications, GNOME's idle monitor, the X server's screen saver
// extension (not in a Wayland session, where it would see the input of X programs only), the
// freedesktop screen saver's session idle time. When none answers, it says so, and looks again
// once a minute.
class LinuxIdleTimeSource : public IdleTimeSource {
public:
    enum class Kind { Unknown, WaylandNotify, Mutter, X11, ScreenSaver, Unavailable };

    LinuxIdleTimeSource();
    // waylandDisplay: the compositor to ask; by default the session's WAYLAND_DISPLAY.
    explicit LinuxIdleTimeSource(const QDBusConnection &session,
                                 const QByteArray &waylandDisplay = qgetenv("WAYLAND_DISPLAY"));
    ~LinuxIdleTimeSource() override;

    bool idleMs(qint64 *ms) override;
    Kind kind() const { return m_kind; }
    static QString kindName(Kind kind);

private:
    bool query(Kind kind, qint64 *ms);
    bool timedQuery(Kind kind, qint64 *ms);
    qint64 steadied(qint64 askedAtMs, qint64 answeredAtMs, qint64 idleMs);

    QDBusConnection m_session;
    QByteArray m_waylandDisplay;
    std::unique_ptr<WaylandIdleNotify> m_wayland;
    std::unique_ptr<X11IdleTime> m_x11;
    Kind m_kind = Kind::Unknown;
    QElapsedTimer m_sinceProbe;
    // The moment of the last input, on this program's monotonic clock: where a reading leaves it
    // (a source answers at some moment between the question and the answer), and the moment
    // reported while the readings agree with it.
    QElapsedTimer m_clock;
    qint64 m_inputEarliestMs = 0, m_inputLatestMs = 0, m_inputReportedMs = 0;
    bool m_inputKnown = false;
};
