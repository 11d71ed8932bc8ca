#include "linuxidletimesource.h"

#include <array>

#include <QGuiApplication>
#include <QLoggingCategory>

#include "dbuscall.h"
#include "waylandidlenotify.h"

// The X11 headers come last: their macros clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#include <X11/extensions/sync.h>

namespace {

Q_LOGGING_CATEGORY(lcIdle, "guiheng.curfew.idle", QtInfoMsg)

constexpr qint64 kProbeAgainMs = 60000;
// How far apart two readings of the same last input may be before they count as two inputs: the
// sources count in whole milliseconds.
constexpr qint64 kReadingSlackMs = 5;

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

bool screenSaverIdleMs(Display *display, qint64 *ms) {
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

// Asking the X server for the idle time every second costs a round trip, and the asking thread
// sleeps until the answer comes, all day long while the desktop is left alone. The server's
// IDLETIME counter can instead raise an alarm when input comes: once the desktop has been left
// alone for a while, the idle time is counted here from the last answer until that alarm is
// read, which needs no answer from the server. While the user works, the counter is asked.
class X11IdleTime {
public:
    explicit X11IdleTime(Display *display) : m_display(display) {
        int errorBase = 0, major = 0, minor = 0;
        if (display != x11Display() && XSyncQueryExtension(display, &m_syncEventBase, &errorBase) &&
            XSyncInitialize(display, &major, &minor)) {
            int count = 0;
            XSyncSystemCounter *counters = XSyncListSystemCounters(display, &count);
            for (int i = 0; i < count; ++i) {
                if (qstrcmp(counters[i].name, "IDLETIME") == 0)
                    m_counter = counters[i].counter;
            }
            if (counters)
                XSyncFreeSystemCounterList(counters);
        }
        m_clock.start();
    }

    ~X11IdleTime() {
        if (m_alarm != None)
            XSyncDestroyAlarm(m_display, m_alarm);
        XFlush(m_display);
    }

    bool idleMs(qint64 *ms) {
        if (m_counter == None)
            return screenSaverIdleMs(m_display, ms);
        if (m_leftAlone && !inputCame()) {
            *ms = m_clock.elapsed() - m_lastInputMs;
            return true;
        }
        m_leftAlone = false;
        XSyncValue value;
        if (!XSyncQueryCounter(m_display, m_counter, &value))
            return false;
        const qint64 now = m_clock.elapsed();
        *ms = counterMs(value);
        if (*ms >= kLeftAloneMs) {
            m_lastInputMs = now - *ms;
            m_leftAlone = armInputAlarm();
        }
        return true;
    }

private:
    static constexpr qint64 kLeftAloneMs = 1000;

    static qint64 counterMs(const XSyncValue &value) {
        return (qint64(XSyncValueHigh32(value)) << 32) | qint64(quint32(XSyncValueLow32(value)));
    }

    // The alarm goes off as soon as the idle time falls below the time left alone: at the next
    // input, or at once when input came before it was set.
    bool armInputAlarm() {
        XSyncAlarmAttributes attributes{};
        attributes.trigger.counter = m_counter;
        attributes.trigger.value_type = XSyncAbsolute;
        XSyncIntToValue(&attributes.trigger.wait_value, int(kLeftAloneMs) - 1);
        attributes.trigger.test_type = XSyncNegativeComparison;
        XSyncIntToValue(&attributes.delta, 0);
        attributes.events = True;
        const unsigned long flags = XSyncCACounter | XSyncCAValueType | XSyncCAValue |
                                    XSyncCATestType | XSyncCADelta | XSyncCAEvents;
        if (m_alarm == None)
            m_alarm = XSyncCreateAlarm(m_display, flags, &attributes);
        else
            XSyncChangeAlarm(m_display, m_alarm, flags, &attributes);
        XFlush(m_display);
        return m_alarm != None;
    }

    // Reads what the server has sent without waiting for anything.
    bool inputCame() {
        bool came = false;
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == m_syncEventBase + XSyncAlarmNotify &&
                reinterpret_cast<XSyncAlarmNotifyEvent *>(&event)->alarm == m_alarm)
                came = true;
        }
        return came;
    }

    Display *m_display;
    int m_syncEventBase = 0;
    XSyncCounter m_counter = None;
    XSyncAlarm m_alarm = None;
    QElapsedTimer m_clock;
    qint64 m_lastInputMs = 0;
    bool m_leftAlone = false;
};

LinuxIdleTimeSource::LinuxIdleTimeSource() : LinuxIdleTimeSource(QDBusConnection::sessionBus()) {}

LinuxIdleTimeSource::LinuxIdleTimeSource(const QDBusConnection &session,
                                         const QByteArray &waylandDisplay)
    : m_session(session), m_waylandDisplay(waylandDisplay) {}

LinuxIdleTimeSource::~LinuxIdleTimeSource() = default;

QString LinuxIdleTimeSource::kindName(Kind kind) {
    switch (kind) {
        case Kind::WaylandNotify:
            return QStringLiteral("ext-idle-notify-v1");
        case Kind::Mutter:
            return QStringLiteral("org.gnome.Mutter.IdleMonitor");
        case Kind::X11:
            return QStringLiteral("MIT-SCREEN-SAVER");
        case Kind::ScreenSaver:
            return QStringLiteral("org.freedesktop.ScreenSaver");
        case Kind::Unavailable:
            return QStringLiteral("none");
        default:
            return QString();
    }
}

bool LinuxIdleTimeSource::query(Kind kind, qint64 *ms) {
    switch (kind) {
        case Kind::WaylandNotify:
            if (!m_wayland)
                m_wayland = WaylandIdleNotify::connect(m_waylandDisplay);
            if (m_wayland && m_wayland->idleMs(ms))
                return true;
            // A broken connection is made afresh at the next look.
            m_wayland.reset();
            return false;
        case Kind::X11: {
            if (!m_x11) {
                Display *display = idleDisplay();
                if (!display)
                    return false;
                m_x11 = std::make_unique<X11IdleTime>(display);
            }
            return m_x11->idleMs(ms);
        }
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

// A source in another process (the compositor, the X server, the screen saver) answers at some
// moment between the question and the answer; on a busy machine that answer may come hundreds of
// milliseconds late, and late by a different amount each time. The idle time taken as at the
// moment of the question would then put the last input at a different moment in every reading,
// as though someone had touched the keyboard. So the moment of the last input is kept while the
// readings agree with it, and the idle time is reported as at the moment of the question.
qint64 LinuxIdleTimeSource::steadied(qint64 askedAtMs, qint64 answeredAtMs, qint64 idleMs) {
    const qint64 earliest = askedAtMs - idleMs;
    const qint64 latest = answeredAtMs - idleMs;
    if (m_inputKnown && earliest <= m_inputLatestMs + kReadingSlackMs &&
        latest >= m_inputEarliestMs - kReadingSlackMs) {
        m_inputEarliestMs = qMax(m_inputEarliestMs, earliest);
        m_inputLatestMs = qMin(m_inputLatestMs, latest);
        if (m_inputEarliestMs > m_inputLatestMs)
            m_inputEarliestMs = m_inputLatestMs = qBound(earliest, m_inputReportedMs, latest);
        return qMax<qint64>(0, askedAtMs - m_inputReportedMs);
    }
    m_inputKnown = true;
    m_inputEarliestMs = m_inputReportedMs = earliest;
    m_inputLatestMs = latest;
    return idleMs;
}

bool LinuxIdleTimeSource::timedQuery(Kind kind, qint64 *ms) {
    if (kind == Kind::WaylandNotify)  // counted here, from the compositor's events
        return query(kind, ms);
    if (!m_clock.isValid())
        m_clock.start();
    const qint64 asked = m_clock.elapsed();
    qint64 reading = 0;
    if (!query(kind, &reading)) {
        m_inputKnown = false;
        return false;
    }
    *ms = steadied(asked, m_clock.elapsed(), reading);
    return true;
}

bool LinuxIdleTimeSource::idleMs(qint64 *ms) {
    if (m_kind != Kind::Unknown && m_kind != Kind::Unavailable)
        return timedQuery(m_kind, ms);
    if (m_kind == Kind::Unavailable && m_sinceProbe.isValid() &&
        m_sinceProbe.elapsed() < kProbeAgainMs)
        return false;
    m_sinceProbe.start();
    m_inputKnown = false;
    // In a Wayland session an X connection goes to Xwayland, which sees only the input given to
    // X programs: its idle time would grow while the user types into native windows.
    const bool wayland = !m_waylandDisplay.isEmpty() ||
                         qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland");
    const std::array<Kind, 4> order{Kind::WaylandNotify, Kind::Mutter, Kind::X11,
                                    Kind::ScreenSaver};
    for (Kind kind : order) {
        if ((kind == Kind::WaylandNotify && m_waylandDisplay.isEmpty()) ||
            (kind == Kind::X11 && wayland) ||
            (kind == Kind::Mutter &&
             !dbuscall::hasOwner(m_session, QStringLiteral("org.gnome.Mutter.IdleMonitor"))) ||
            (kind == Kind::ScreenSaver &&
             !dbuscall::hasOwner(m_session, QStringLiteral("org.freedesktop.ScreenSaver"))))
            continue;
        if (timedQuery(kind, ms)) {
            m_kind = kind;
            qCInfo(lcIdle) << "idle time from"
                           << (kind == Kind::WaylandNotify
                                   ? QString::fromLatin1(m_wayland->protocol())
                                   : kindName(kind));
            return true;
        }
    }
    if (m_kind != Kind::Unavailable)
        qCInfo(lcIdle) << "idle time from" << kindName(Kind::Unavailable);
    m_kind = Kind::Unavailable;
    return false;
}
