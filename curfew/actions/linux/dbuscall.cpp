/*
 * Wraps blocking Qt DBus calls for the system-service classes. call sends one method call and
 * waits at most kTimeoutMs; failed marks any reply that is not a method return; reason turns a
 * failed reply into a user-facing sentence. That sentence says the service is missing, gave no
 * answer, denied permission, or refused. hasOwner and property build on these, and property goes
 * through the standard Properties.Get and unwraps its variant.
 */
#include "dbuscall.h"

#include <QDBusConnectionInterface>
#include <QDBusVariant>

namespace dbuscall {

QDBusMessage call(const QDBusConnection &bus, const QString &service, const QString &path,
                  const QString &interface, const QString &method, const QVariantList &args) {
    // A disconnected bus yields an error message instead of a call, so callers handle it through
    // failed and reason like any other error.
    if (!bus.isConnected())
        return QDBusMessage::createError(QDBusError::Disconnected, bus.lastError().message());
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(args);
    // Blocks the calling thread until the reply arrives or the timeout passes; a timeout comes
    // back as an error message.
    return bus.call(message, QDBus::Block, kTimeoutMs);
}

bool failed(const QDBusMessage &reply) {
    // Both an error message and an invalid message count as failures; only a method return counts
    // as success.
    return reply.type() != QDBusMessage::ReplyMessage;
}

QString reason(const QDBusMessage &reply, const QString &serviceLabel) {
    const QString name = reply.errorName();
    if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
        name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
        name == QLatin1String("org.freedesktop.DBus.Error.Disconnected") ||
        name == QLatin1String("org.freedesktop.DBus.Error.NoServer") ||
        name == QLatin1String("org.freedesktop.DBus.Error.UnknownObject") ||
        name == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod"))
        return serviceLabel + QStringLiteral("不可用");
    if (name == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
        name == QLatin1String("org.freedesktop.DBus.Error.Timeout"))
        return serviceLabel + QStringLiteral("没有应答");
    // An error without a message falls back to its name, so the parentheses are never left empty.
    const QString detail = reply.errorMessage().isEmpty() ? name : reply.errorMessage();
    // Permission errors, including any from polkit, name the user's rights rather than the
    // service.
    if (name == QLatin1String("org.freedesktop.DBus.Error.AccessDenied") ||
        name == QLatin1String("org.freedesktop.DBus.Error.InteractiveAuthorizationRequired") ||
        name.startsWith(QLatin1String("org.freedesktop.PolicyKit1.Error")))
        return QStringLiteral("系统不允许本用户执行此操作（") + detail + QStringLiteral("）");
    return serviceLabel + QStringLiteral("拒绝了请求（") + detail + QStringLiteral("）");
}

bool hasOwner(const QDBusConnection &bus, const QString &service) {
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QDBusReply<bool> reply = bus.interface()->isServiceRegistered(service);
    // An invalid reply counts as no owner, as does a reply of false.
    return reply.isValid() && reply.value();
}

QVariant property(const QDBusConnection &bus, const QString &service, const QString &path,
                  const QString &interface, const QString &name) {
    const QDBusMessage reply =
        call(bus, service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
             QStringLiteral("Get"), {interface, name});
    // Any failure, or a reply with no argument, gives an invalid QVariant, which callers test with
    // isValid.
    if (failed(reply) || reply.arguments().isEmpty())
        return QVariant();
    return reply.arguments().first().value<QDBusVariant>().variant();
}

}  // namespace dbuscall
