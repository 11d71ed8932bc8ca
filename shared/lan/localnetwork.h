#pragma once

#include <QHostAddress>
#include <QStringList>

// Where the pages of a LAN service may be reached from, and by whom.
namespace LocalNetwork {

// The peer is this machine or on the subnet of one of its network interfaces that is up.
bool contains(const QHostAddress &peer);
// The machine's addresses a phone on the local network can reach, the likeliest (private
// IPv4 ranges) first; 127.0.0.1 last, so the service is reachable from the machine itself.
QStringList localAddresses();

}  // namespace LocalNetwork
