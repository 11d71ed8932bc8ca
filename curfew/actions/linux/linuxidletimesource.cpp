#include "linuxidletimesource.h"

#include <array>

#include <QGuiApplication>

#include "dbuscall.h"

// The X11 headers come last: their macros clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace {

constexpr qint64 kProbeAgainMs = 60000;

Display *x11Display() {
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app)
        return nullptr;
    auto *x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    // Under the offscreen platform the interface exists but has no connection.
    return x11 ? x11->display() : nullptr;
}

// The idle time is asked every second. On Qt's own connection the reply is read by Qt's event
// reader thread, which then wakes this one: two threads woken for every answer. A connection of
// its own to the same X server is read by the asking thread alone.
Display *idleDisplay() {
    static Display *own = nullptr;
    static bool tried = false;
    Display *shared = x11Display();
    if (!shared)
        return nullptr;
    if (!tried) {
        tried = true;
        own = XOpenDisplay(DisplayString(shared));
    }
    return own ? own : shared;
}

bool x11IdleMs(qint64 *ms) {
    Display *display = idleDisplay();
    if (!display)
        return false;
    int eventBase = 0, errorBase = 0;
    if (!XScreenSaverQueryExtension(display, &eventBase, &errorBase))
        return false;
    XScreenSaverInfo *info = XScreenSaverAllocInfo();
    if (!info)
        return false;
    const Status ok = XScreenSaverQueryInfo(display, DefaultRootWindow(display), info);
    if (ok)
        *ms = qint64(info->idle);
    XFree(info);
    return ok != 0;
}

}  // namespace

LinuxIdleTimeSource::LinuxIdleTimeSource() : LinuxIdleTimeSource(QDBusConnection::sessionBus()) {}

LinuxIdleTimeSource::LinuxIdleTimeSource(const QDBusConnection &session) : m_session(session) {}

bool LinuxIdleTimeSource::query(Kind kind, qint64 *ms) {
    switch (kind) {
        case Kind::X11:
            return x11IdleMs(ms);
        case Kind::Mutter: {
            const QDBusMessage reply = dbuscall::call(
                m_session, QStringLiteral("org.gnome.Mutter.IdleMonitor"),
                QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"),
                QStringLiteral("org.gnome.Mutter.IdleMonitor"), QStringLiteral("GetIdletime"));
            if (dbuscall::failed(reply) || reply.arguments().isEmpty())
                return false;
            *ms = qint64(reply.arguments().first().toULongLong());
            return true;
        }
        case Kind::ScreenSaver: {
            const QDBusMessage reply =
                dbuscall::call(m_session, QStringLiteral("org.freedesktop.ScreenSaver"),
                               QStringLiteral("/org/freedesktop/ScreenSaver"),
                               QStringLiteral("org.freedesktop.ScreenSaver"),
                               QStringLiteral("GetSessionIdleTime"));
            if (dbuscall::failed(reply) || reply.arguments().isEmpty())
                return false;
            *ms = qint64(reply.arguments().first().toUInt());
            return true;
        }
        default:
            return false;
    }
}

bool LinuxIdleTimeSource::idleMs(qint64 *ms) {
    if (m_kind != Kind::Unknown && m_kind != Kind::Unavailable)
        return query(m_kind, ms);
    if (m_kind == Kind::Unavailable && m_sinceProbe.isValid() &&
        m_sinceProbe.elapsed() < kProbeAgainMs)
        return false;
    m_sinceProbe.start();
    // In a Wayland session an X connection goes to XWayland, which sees only the input given to
    // X programs: the desktop's own idle monitors come first there.
    const bool wayland = qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland");
    const std::array<Kind, 3> order =
        wayland ? std::array<Kind, 3>{Kind::Mutter, Kind::ScreenSaver, Kind::X11}
                : std::array<Kind, 3>{Kind::X11, Kind::Mutter, Kind::ScreenSaver};
    for (Kind kind : order) {
        if ((kind == Kind::Mutter &&
             !dbuscall::hasOwner(m_session, QStringLiteral("org.gnome.Mutter.IdleMonitor"))) ||
            (kind == Kind::ScreenSaver &&
             !dbuscall::hasOwner(m_session, QStringLiteral("org.freedesktop.ScreenSaver"))))
            continue;
        if (query(kind, ms)) {
            m_kind = kind;
            return true;
        }
    }
    m_kind = Kind::Unavailable;
    return false;
}
