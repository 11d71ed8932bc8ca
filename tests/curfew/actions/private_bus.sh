#!/bin/sh
# Runs a test on a private D-Bus of its own: the session bus of dbus-run-session stands in for the
# system bus as well, so no call can reach the machine's real services.
exec dbus-run-session -- sh -c \
    'DBUS_SYSTEM_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" GUIHENG_PRIVATE_BUS=1 exec "$@"' sh "$@"
