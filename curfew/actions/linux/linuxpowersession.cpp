/*
 * Carries out power and session actions, each returning an ActionOutcome that is either done or
 * refused with a user-facing reason. Power off and reboot are single logind Manager calls through
 * callLogind. Lock and log off first try the desktop's session-bus services in turn, then fall
 * back to logind, and lock finally falls back to an external command. A lock through logind is
 * confirmed by polling the session's LockedHint, which needs the session's object path from
 * ownSessionPath first.
 */
#include "linuxpowersession.h"

#include <QDBusObjectPath>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

#include <unistd.h>

#include "dbuscall.h"

namespace {

const QString kLogind = QStringLiteral("org.freedesktop.login1");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kLogindManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kLogindLabel = QStringLiteral("系统的电源与会话服务（systemd-logind）");

}  // namespace

LinuxPowerSession::LinuxPowerSession()
    : LinuxPowerSession(QDBusConnection::systemBus(), QDBusConnection::sessionBus()) {}

LinuxPowerSession::LinuxPowerSession(const QDBusConnection &system, const QDBusConnection &session,
                                     const QStringList &lockCommand)
    : m_system(system), m_session(session), m_lockCommand(lockCommand) {}

QString LinuxPowerSession::ownSessionId() {
    return qEnvironmentVariable("XDG_SESSION_ID");
}

// Every logind call goes through here, so a failed reply becomes refused with the logind label in
// its reason; a successful reply's content is ignored.
ActionOutcome LinuxPowerSession::callLogind(const QString &method, const QVariantList &args) {
    const QDBusMessage reply =
        dbuscall::call(m_system, kLogind, kLogindPath, kLogindManager, method, args);
    if (dbuscall::failed(reply))
        return ActionOutcome::refused(dbuscall::reason(reply, kLogindLabel));
    return ActionOutcome::done();
}

ActionOutcome LinuxPowerSession::powerOff() {
    // The false argument is logind's interactive flag, so no authentication prompt is raised and a
    // denial comes back as a refusal.
    return callLogind(QStringLiteral("PowerOff"), {false});
}

ActionOutcome LinuxPowerSession::reboot() {
    return callLogind(QStringLiteral("Reboot"), {false});
}

QString LinuxPowerSession::ownSessionPath() {
    const QString id = ownSessionId();
    // Without XDG_SESSION_ID the session is looked up by this process's pid; with it, by id.
    const QDBusMessage reply =
        id.isEmpty() ? dbuscall::call(m_system, kLogind, kLogindPath, kLogindManager,
                                      QStringLiteral("GetSessionByPID"), {uint(::getpid())})
                     : dbuscall::call(m_system, kLogind, kLogindPath, kLogindManager,
                                      QStringLiteral("GetSession"), {id});
    if (dbuscall::failed(reply) || reply.arguments().isEmpty())
        return QString();
    const QVariant path = reply.arguments().first();
    // A reply argument that converts to QDBusObjectPath gives its path; any other gives its text
    // form.
    return path.canConvert<QDBusObjectPath>() ? path.value<QDBusObjectPath>().path()
                                              : path.toString();
}

bool LinuxPowerSession::sessionLocked(const QString &path) {
    const QVariant hint = dbuscall::property(m_system, kLogind, path,
                                             QStringLiteral("org.freedesktop.login1.Session"),
                                             QStringLiteral("LockedHint"));
    // A failed property read yields an invalid variant, which counts as not locked.
    return hint.isValid() && hint.toBool();
}

ActionOutcome LinuxPowerSession::lock() {
    // A lock counts as done only when a service took it: a screen saver that is on the bus and
    // answered without an error, or, through logind, a locker that marked the session locked.
    struct Saver {
        const char *service, *path;
    };
    const Saver savers[] = {
        {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver"},
        {"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver"},  // gnome-shell's own
    };
    for (const Saver &s : savers) {
        const QString service = QString::fromLatin1(s.service);
        // Only savers already on the bus are called; one that answers with an error lets the next
        // one be tried.
        if (!dbuscall::hasOwner(m_session, service))
            continue;
        const QDBusMessage reply = dbuscall::call(m_session, service, QString::fromLatin1(s.path),
                                                  service, QStringLiteral("Lock"));
        if (!dbuscall::failed(reply))
            return ActionOutcome::done();
    }

    // logind only signals the session's locker and answers whether or not one listens; the
    // locker shows that it locked by setting the session's LockedHint. The request is sent even
    // where the session cannot be looked up (a locker may still listen), but then it cannot be
    // confirmed and the next road is tried.
    const QString session = ownSessionPath();
    // LockSession is sent even when the path is empty, because the path test comes after the call;
    // the wait runs only with a path. With kLockerAnswerMs at 3000 and 100 ms sleeps, LockedHint
    // is checked about 30 times before the wait gives up.
    if (callLogind(QStringLiteral("LockSession"), {ownSessionId()}).ok && !session.isEmpty()) {
        const QDeadlineTimer deadline(kLockerAnswerMs);
        for (;;) {
            if (sessionLocked(session))
                return ActionOutcome::done();
            if (deadline.hasExpired())
                break;
            QThread::msleep(100);
        }
    }

    QProcess process;
    // With an empty command list, value(0) gives an empty program, which fails to start and is
    // reported as no lock service.
    process.start(m_lockCommand.value(0), m_lockCommand.mid(1));
    if (!process.waitForStarted(5000))
        return ActionOutcome::refused(QStringLiteral("没有找到可以锁定屏幕的桌面服务"));
    // A locker still running after 15 seconds is killed and reported as not answering; the short
    // wait after kill lets the process end before the QProcess goes out of scope.
    if (!process.waitForFinished(15000)) {
        process.kill();
        process.waitForFinished(1000);
        return ActionOutcome::refused(QStringLiteral("屏幕锁定程序没有应答"));
    }
    // A crash or a nonzero exit code is reported the same way as a missing lock service.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return ActionOutcome::refused(QStringLiteral("没有找到可以锁定屏幕的桌面服务"));
    return ActionOutcome::done();
}

ActionOutcome LinuxPowerSession::logOff() {
    struct Manager {
        const char *service, *path, *interface, *method;
        QVariantList args;
    };
    const Manager managers[] = {
        {"org.gnome.SessionManager",
         "/org/gnome/SessionManager",
         "org.gnome.SessionManager",
         "Logout",
         {QVariant::fromValue(uint(1))}},  // 1: no confirmation
        {"org.kde.Shutdown", "/Shutdown", "org.kde.Shutdown", "logout", {}},
        {"org.xfce.SessionManager",
         "/org/xfce/SessionManager",
         "org.xfce.Session.Manager",
         "Logout",
         {false, true}},  // no dialog, saving allowed
    };
    // Managers are tried in order; only those already on the bus are called, and the first that
    // answers without an error ends the search.
    for (const Manager &m : managers) {
        const QString service = QString::fromLatin1(m.service);
        if (!dbuscall::hasOwner(m_session, service))
            continue;
        const QDBusMessage reply =
            dbuscall::call(m_session, service, QString::fromLatin1(m.path),
                           QString::fromLatin1(m.interface), QString::fromLatin1(m.method), m.args);
        if (!dbuscall::failed(reply))
            return ActionOutcome::done();
    }
    // When no desktop manager took the request, logind ends the session, and its refusal, if any,
    // is the outcome.
    return callLogind(QStringLiteral("TerminateSession"), {ownSessionId()});
}
