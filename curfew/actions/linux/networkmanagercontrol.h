#pragma once

#include <QDBusConnection>

#include "curfew/actions/networkcontrol.h"

// NetworkManager on the system bus the environment names: its networking switch and its active
// connections.
class NetworkManagerControl : public NetworkControl {
public:
    NetworkManagerControl();
    explicit NetworkManagerControl(const QDBusConnection &system);

    QStringList activeConnectionNames(QString *error) override;
    ActionOutcome setNetworkingEnabled(bool enabled) override;

private:
    QDBusConnection m_system;
};
