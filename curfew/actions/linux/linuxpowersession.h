#pragma once

#include <QDBusConnection>
#include <QStringList>

#include "curfew/actions/powersession.h"

// Power and session through systemd-logind on the system bus and the desktop's services on the
// session bus; both buses are the ones the environment names.
//  - shut down / restart: logind PowerOff / Reboot, never asking for a password;
//  - lock: the desktop's screen saver, else logind's lock of the own session, else
//    xdg-screensaver;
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

private:
    ActionOutcome callLogind(const QString &method, const QVariantList &args);

    QDBusConnection m_system;
    QDBusConnection m_session;
    QStringList m_lockCommand;
};
