/*
 * Decides whether a peer belongs to this machine's networks, and lists the IPv4 addresses a phone
 * could use to reach this machine. Both walk QNetworkInterface::allInterfaces() on every call, so
 * a change of network shows at the next call.
 */
#include "localnetwork.h"

#include <QNetworkInterface>

namespace {

// The three private IPv4 ranges, 10/8, 172.16/12 and 192.168/16; they only decide the order of the
// list.
bool privateAddress(const QHostAddress &address) {
    return address.isInSubnet(QHostAddress(QStringLiteral("10.0.0.0")), 8) ||
           address.isInSubnet(QHostAddress(QStringLiteral("172.16.0.0")), 12) ||
           address.isInSubnet(QHostAddress(QStringLiteral("192.168.0.0")), 16);
}

}  // namespace

namespace LocalNetwork {

bool contains(const QHostAddress &peer) {
    if (peer.isLoopback())
        return true;
    bool mapped = false;
    const QHostAddress v4(peer.toIPv4Address(&mapped));
    const QHostAddress address = mapped ? v4 : peer;
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
        if (!(interface.flags() & QNetworkInterface::IsUp))
            continue;
        for (const QNetworkAddressEntry &entry : interface.addressEntries()) {
            // A prefix length of 0 would match every address, and -1 means none is known; both are
            // skipped.
            if (entry.prefixLength() > 0 && address.isInSubnet(entry.ip(), entry.prefixLength()))
                return true;
        }
    }
    return false;
}

QStringList localAddresses() {
    QStringList preferred;
    QStringList others;
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning) ||
            (flags & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry &entry : interface.addressEntries()) {
            const QHostAddress ip = entry.ip();
            if (ip.protocol() != QAbstractSocket::IPv4Protocol || ip.isLoopback())
                continue;
            (privateAddress(ip) ? preferred : others).append(ip.toString());
        }
    }
    QStringList all = preferred + others;
    // Without a network the service is still reachable from this machine itself.
    all.append(QStringLiteral("127.0.0.1"));
    return all;
}

}  // namespace LocalNetwork
