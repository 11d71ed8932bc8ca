#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "shared/lan/addresslimiter.h"
#include "shared/lan/ratelimiter.h"
#include "shared/lan/requestgate.h"

class MonotonicClock;
class QHttpServer;
class QWebSocket;

// A service of pages on the local network: an HTTP server behind a RequestGate, and WebSockets
// that carry messages between the program and the browsers. Each route serves one page at
// "/<prefix>/<token>" and takes connections at "/<prefix>/<token>/ws"; the token tells which of
// the route's holders the browser belongs to, and anything without a valid one is refused with
// 403. Peers outside the local network are dropped; requests are limited per address, messages
// per connection.
class LanService : public QObject {
    Q_OBJECT
public:
    struct Limits {
        // Messages on one connection: a burst, then a steady rate.
        int messageBurst = 10;
        double messagesPerSecond = 2.0;
        // HTTP requests and connection attempts from one address.
        int requestBurst = 60;
        double requestsPerSecond = 10.0;
        // Addresses whose request rate is remembered at once.
        int addressesTracked = 1024;
        // Connections held at once, from accept to close: in all (lower where the process may
        // open fewer files) and from one address; and how long a connection may take to finish
        // its request or open its WebSocket.
        int connections = RequestGate::connectionCapForThisProcess();
        int connectionsPerAddress = RequestGate::kConnectionsPerAddress;
        int headTimeoutMs = RequestGate::kHeadTimeoutMs;
    };

    static constexpr int kMaxMessageBytes = 1024;
    // The close code of a connection whose token is no longer valid; pages understand it as
    // "ask for a new address" and stop reconnecting.
    static constexpr int kCloseTokenInvalid = 4001;

    // What one kind of page does with the connections it accepts.
    struct Route {
        // "j": the page at "/j/<token>", the connection at "/j/<token>/ws".
        QByteArray prefix;
        // The holder (1 … n) whose token this is, 0 for none; compared in constant time.
        std::function<int(const QString &token)> holderFor;
        // The page served at the route's address (HTML, UTF-8).
        QByteArray page;
        // Read only: the connection only listens. A ping is answered; any other message closes it.
        bool readOnly = false;
        // A connection of `holder` opened, before its first message.
        std::function<void(QWebSocket *socket, int holder)> opened;
        // A message within the connection's rate that is not a ping (never on a read-only route).
        std::function<void(QWebSocket *socket, int holder, const QJsonObject &message)> received;
        // The browser closed the connection or it was dropped (not called for close() or stop()).
        std::function<void(QWebSocket *socket, int holder)> closed;
        // What a connection that sends faster than its rate is told.
        QString tooFast;
    };

    LanService(const MonotonicClock &clock, QObject *parent = nullptr);
    ~LanService() override;

    // Adds a route before start(); its number for sockets() and broadcast().
    int addRoute(Route route);

    // Listens on `port` (0: a free one); false with errorString() when it cannot.
    bool start(const QHostAddress &address = QHostAddress::AnyIPv4, quint16 port = 0);
    // Closes every connection and stops listening.
    void stop();
    bool isRunning() const;
    quint16 port() const;
    QString errorString() const { return m_error; }

    void setLimits(const Limits &limits);
    const Limits &limits() const { return m_limits; }
    // Connections accepted and not yet closed, the WebSockets among them.
    int openConnections() const;
    // Addresses whose request rate is remembered now.
    int addressesTracked() const { return m_addresses.size(); }
    // Which peers may connect; by default the machine's own addresses and the subnets of its
    // network interfaces.
    void setPeerCheck(RequestGate::PeerCheck check) { m_peerCheck = std::move(check); }

    // The open connections of `route`, of one holder or (0) of all.
    std::vector<QWebSocket *> sockets(int route, int holder = 0) const;
    // The holder of an open connection, 0 for none.
    int holderOf(QWebSocket *socket) const;
    // Closes one connection with `code` (the page reads it) without calling the route's closed().
    void close(QWebSocket *socket, int code, const QString &reason = QString());
    // close() for every connection of `holder` on `route`.
    void closeHolder(int route, int holder, int code, const QString &reason = QString());

    static void send(QWebSocket *socket, const QJsonObject &message);
    // Sends one message to every open connection of `route`, written out once; how many got it.
    int broadcast(int route, const QJsonObject &message);

private:
    struct Peer {
        int route = -1;
        int holder = 0;
        std::unique_ptr<RateLimiter> limiter;
        int strikes = 0;
    };

    int decide(const RequestHead &head, const QHostAddress &peer);
    // The route and holder of "/<prefix>/<token>" or "/<prefix>/<token>/ws"; holder 0 for none.
    int holderForPath(const QByteArray &path, int *route, bool *webSocket) const;
    void acceptWebSockets();
    void received(QWebSocket *socket, const QString &text);

    const MonotonicClock &m_clock;
    Limits m_limits;
    RequestGate::PeerCheck m_peerCheck;
    std::vector<Route> m_routes;
    std::map<QWebSocket *, Peer> m_peers;
    AddressLimiter m_addresses;
    QHttpServer *m_http = nullptr;
    // The HTTP server takes the gate as its child once bound to it.
    QPointer<RequestGate> m_gate;
    QString m_error;
};
