#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantList>

// Small helpers over Qt DBus for the system services: a blocking call with a bounded wait, and a
// Chinese reason for a failed one.
namespace dbuscall {

constexpr int kTimeoutMs = 10000;

QDBusMessage call(const QDBusConnection &bus, const QString &service, const QString &path,
                  const QString &interface, const QString &method, const QVariantList &args = {});
bool failed(const QDBusMessage &reply);
// Why a call failed, for the user: the service missing, the request refused, or the error itself.
QString reason(const QDBusMessage &reply, const QString &serviceLabel);
// Whether a service is on the bus now (never starts one).
bool hasOwner(const QDBusConnection &bus, const QString &service);
// A property of an object, invalid on failure.
QVariant property(const QDBusConnection &bus, const QString &service, const QString &path,
                  const QString &interface, const QString &name);

}  // namespace dbuscall
