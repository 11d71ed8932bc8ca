/*
 * Talks to NetworkManager's root object on the system bus. It reads the ActiveConnections property
 * and then each active connection's Id, and it calls Enable to switch networking on or off.
 * Failures become user-facing reasons labelled with kLabel.
 */
#include "networkmanagercontrol.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include "dbuscall.h"

namespace {

const QString kService = QStringLiteral("org.freedesktop.NetworkManager");
const QString kPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kLabel = QStringLiteral("网络管理服务（NetworkManager）");

}  // namespace

NetworkManagerControl::NetworkManagerControl()
    : NetworkManagerControl(QDBusConnection::systemBus()) {}

NetworkManagerControl::NetworkManagerControl(const QDBusConnection &system) : m_system(system) {}

QStringList NetworkManagerControl::activeConnectionNames(QString *error) {
    const QDBusMessage reply =
        dbuscall::call(m_system, kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                       QStringLiteral("Get"), {kService, QStringLiteral("ActiveConnections")});
    // Only a failure to read the list sets error; a connection whose Id cannot be read is left out
    // silently.
    if (dbuscall::failed(reply) || reply.arguments().isEmpty()) {
        if (error)
            *error = dbuscall::reason(reply, kLabel);
        return {};
    }
    // The property arrives as an array of object paths wrapped in a variant, so it is unwrapped
    // and demarshalled with qdbus_cast.
    const QList<QDBusObjectPath> active = qdbus_cast<QList<QDBusObjectPath>>(
        reply.arguments().first().value<QDBusVariant>().variant());
    QStringList names;
    for (const QDBusObjectPath &path : active) {
        const QVariant id =
            dbuscall::property(m_system, kService, path.path(),
                               QStringLiteral("org.freedesktop.NetworkManager.Connection.Active"),
                               QStringLiteral("Id"));
        if (id.isValid())
            names << id.toString();
    }
    // On success error is cleared, so an earlier message never lingers.
    if (error)
        error->clear();
    return names;
}

ActionOutcome NetworkManagerControl::setNetworkingEnabled(bool enabled) {
    const QDBusMessage reply =
        dbuscall::call(m_system, kService, kPath, kService, QStringLiteral("Enable"), {enabled});
    // NetworkManager reports a switch to the state it is already in as an error; that error counts
    // as done, so repeating the request is harmless.
    if (dbuscall::failed(reply) &&
        reply.errorName() !=
            QLatin1String("org.freedesktop.NetworkManager.AlreadyEnabledOrDisabled"))
        return ActionOutcome::refused(dbuscall::reason(reply, kLabel));
    return ActionOutcome::done();
}
