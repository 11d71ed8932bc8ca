#pragma once

#include <QDBusConnection>
#include <QStringList>

#include "curfew/actions/powersession.h"

// Power and session through systemd-logind on the system bus and the desktop's services on the
// session bus; both buses are the ones the environment names.
//  - shut down / restart: logind PowerOff / Reboot, never asking for a password;
//  - lock: the desktop's screen saver (freedesktop's, else GNOME's), else logind's lock of the
//    own session when a locker answers it, else xdg-screensaver; done only when one took it;
//  - log off: the desktop's session manager (GNOME, KDE, Xfce) without a confirmation, else
//    logind ends the own session.
class LinuxPowerSession : public PowerSession {
public:
    LinuxPowerSession();
    // lockCommand: the program that locks the screen where no service does.
    LinuxPowerSession(const QDBusConnection &system, const QDBusConnection &session,
                      const QStringList &lockCommand = {QStringLiteral("xdg-screensaver"),
                                                        QStringLiteral("lock")});

    ActionOutcome powerOff() override;
    ActionOutcome reboot() override;
    ActionOutcome lock() override;
    ActionOutcome logOff() override;

    // The own logind session: XDG_SESSION_ID, or empty, which logind takes as the caller's.
    static QString ownSessionId();

    // How long a locker has to mark the session locked after logind passed the request on.
    static constexpr int kLockerAnswerMs = 3000;

private:
    ActionOutcome callLogind(const QString &method, const QVariantList &args);
    // The object path of the own logind session, empty when logind does not know it.
    QString ownSessionPath();
    bool sessionLocked(const QString &sessionPath);

    QDBusConnection m_system;
    QDBusConnection m_session;
    QStringList m_lockCommand;
};
