/*
 * Serves each registered route's page and WebSocket through a QHttpServer bound to a RequestGate.
 * The gate reads each request in full and calls decide(), which checks the per-address rate, the
 * token, whether the path and the upgrade match, the method and the origin; only then does the
 * server see the socket. Upgraded sockets are taken in acceptWebSockets(), checked again by path,
 * and kept in m_peers with their route, holder and a per-connection RateLimiter. received()
 * applies that limiter before passing messages to the route's callbacks. Routes are known
 * everywhere by their index in m_routes, which the handler lambdas and Peer::route hold.
 */
#include "lanservice.h"

#include <QHttpServer>
#include <QHttpServerResponse>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QTcpSocket>
#include <QWebSocket>

#include "shared/lan/localnetwork.h"

namespace {

// The refusal reason sent when a route leaves tooFast empty.
const QString kTooFast = QStringLiteral("请求过于频繁，请稍后再试。");

// Strikes past the limit before a connection that keeps sending is closed.
constexpr int kStrikeLimit = 20;

// Addresses carry the tokens: the server's and the socket layer's own messages, which some
// configurations would print, never reach the log.
QLoggingCategory::CategoryFilter g_previousFilter = nullptr;
// Runs whatever filter was installed before, then turns off debug, info and warning output for the
// matching categories, so critical messages still pass. The lengths 13, 13 and 10 are those of the
// prefixes "qt.httpserver", "qt.websockets" and "qt.network".
void quietNetworkCategories(QLoggingCategory *category) {
    if (g_previousFilter)
        g_previousFilter(category);
    const char *name = category->categoryName();
    if (qstrncmp(name, "qt.httpserver", 13) == 0 || qstrncmp(name, "qt.websockets", 13) == 0 ||
        qstrncmp(name, "qt.network", 10) == 0) {
        category->setEnabled(QtDebugMsg, false);
        category->setEnabled(QtInfoMsg, false);
        category->setEnabled(QtWarningMsg, false);
    }
}

// The no-referrer policy keeps the token in the page's URL out of Referer headers. The content
// policy allows only inline style and script, data: images and connections back to the page's own
// origin.
QHttpServerResponse pageResponse(const QByteArray &page) {
    QHttpServerResponse response(QByteArrayLiteral("text/html; charset=utf-8"), page);
    response.setHeader(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-store"));
    response.setHeader(QByteArrayLiteral("Referrer-Policy"), QByteArrayLiteral("no-referrer"));
    response.setHeader(QByteArrayLiteral("X-Content-Type-Options"), QByteArrayLiteral("nosniff"));
    response.setHeader(QByteArrayLiteral("Content-Security-Policy"),
                       QByteArrayLiteral("default-src 'none'; style-src 'unsafe-inline'; "
                                         "script-src 'unsafe-inline'; connect-src 'self'; "
                                         "img-src data:; base-uri 'none'; form-action 'none'; "
                                         "frame-ancestors 'none'"));
    return response;
}

}  // namespace

// m_limits is declared before m_addresses, so its defaults are already set when the address
// limiter is built from them; reordering the members would break this.
LanService::LanService(const MonotonicClock &clock, QObject *parent)
    : QObject(parent),
      m_clock(clock),
      m_peerCheck(&LocalNetwork::contains),
      m_addresses(clock, m_limits.requestBurst, m_limits.requestsPerSecond,
                  m_limits.addressesTracked) {
    // The static initialiser runs on the first construction only, so the filter is installed once
    // per process however many services exist.
    static const bool quiet = [] {
        g_previousFilter = QLoggingCategory::installFilter(quietNetworkCategories);
        return true;
    }();
    Q_UNUSED(quiet);
}

LanService::~LanService() {
    stop();
}

// The index is the route's position in m_routes. The handlers that start() installs capture it, so
// a route added after start() gets no handlers until the next start().
int LanService::addRoute(Route route) {
    m_routes.push_back(std::move(route));
    return int(m_routes.size()) - 1;
}

bool LanService::start(const QHostAddress &address, quint16 port) {
    // A second start() while listening returns true and keeps the current port, even if address or
    // port differ.
    if (isRunning())
        return true;
    m_error.clear();
    // Each start builds a fresh server and gate, which stop() deletes, so every route is installed
    // anew.
    m_http = new QHttpServer(this);
    for (std::size_t i = 0; i < m_routes.size(); ++i) {
        const Route &route = m_routes[i];
        const QString prefix = QString::fromLatin1(route.prefix);
        // The lambda captures the index and looks the route up on each request. A holder of 0, or
        // a route without holderFor, answers 403 even after decide() let the request pass.
        m_http->route(QStringLiteral("/%1/<arg>").arg(prefix), [this, i](const QString &token) {
            // The gate has already refused every other token; this is the second look.
            const Route &route = m_routes[i];
            if (!route.holderFor || route.holderFor(token) == 0)
                return QHttpServerResponse(QHttpServerResponder::StatusCode::Forbidden);
            return pageResponse(route.page);
        });
        // The server hands an upgrade to its WebSocket side only once a route has taken the
        // request; this one takes it and answers nothing, as the handshake answers for it. The
        // gate has already checked the token.
        m_http->route(QStringLiteral("/%1/<arg>/ws").arg(prefix),
                      [](const QString &, const QHttpServerRequest &, QHttpServerResponder &&) {});
    }
    connect(m_http, &QHttpServer::newWebSocketConnection, this, &LanService::acceptWebSockets);
    // With no m_peerCheck set, every peer passes the gate's peer check.
    m_gate = new RequestGate(
        [this](const RequestHead &head, const QHostAddress &peer) { return decide(head, peer); },
        [this](const QHostAddress &peer) { return !m_peerCheck || m_peerCheck(peer); }, this);
    m_gate->setCaps({m_limits.connections, m_limits.connectionsPerAddress, m_limits.headTimeoutMs});
    // stop() deletes the half-built server and gate, so isRunning() stays false and errorString()
    // holds the reason.
    if (!m_gate->listen(address, port)) {
        m_error = m_gate->errorString();
        stop();
        return false;
    }
    m_http->bind(m_gate);
    // Rates remembered from an earlier run are dropped on each successful start.
    m_addresses.clear();
    return true;
}

void LanService::stop() {
    // Each socket is disconnected from this object before it is closed, so its disconnected
    // handler and the route's closed() do not run.
    for (auto &entry : m_peers) {
        QWebSocket *socket = entry.first;
        socket->disconnect(this);
        socket->close(QWebSocketProtocol::CloseCodeGoingAway);
        socket->deleteLater();
    }
    m_peers.clear();
    if (m_gate)
        m_gate->close();
    // If the gate has become the server's child, deleting the server deletes it too; m_gate, a
    // QPointer, is then null, and the delete below does nothing.
    delete m_http;
    m_http = nullptr;
    delete m_gate;
    m_gate = nullptr;
}

bool LanService::isRunning() const {
    return m_gate && m_gate->isListening();
}

// 0 when not listening; after start(address, 0) this is the port the system chose.
quint16 LanService::port() const {
    return isRunning() ? m_gate->serverPort() : 0;
}

void LanService::setLimits(const Limits &limits) {
    m_limits = limits;
    // A new limiter means every address starts again with a full bucket. Open connections keep the
    // message limiters they were given when they were accepted.
    m_addresses = AddressLimiter(m_clock, limits.requestBurst, limits.requestsPerSecond,
                                 limits.addressesTracked);
    if (m_gate)
        m_gate->setCaps({limits.connections, limits.connectionsPerAddress, limits.headTimeoutMs});
}

int LanService::openConnections() const {
    return m_gate ? m_gate->openConnections() : 0;
}

// The first route whose "/<prefix>/" starts the path wins, and all that follows it is the token.
// For "/j/abc/ws" with prefix "j", the token "abc/ws" loses "/ws" and becomes "abc", webSocket
// becomes true and route is j's index. A token containing other slashes goes to holderFor as it
// stands.
int LanService::holderForPath(const QByteArray &path, int *route, bool *webSocket) const {
    *webSocket = false;
    *route = -1;
    for (std::size_t i = 0; i < m_routes.size(); ++i) {
        const QByteArray start = '/' + m_routes[i].prefix + '/';
        if (!path.startsWith(start))
            continue;
        QByteArray token = path.mid(start.size());
        if (token.endsWith("/ws")) {
            token.chop(3);
            *webSocket = true;
        }
        *route = int(i);
        const auto &holderFor = m_routes[i].holderFor;
        // A route without holderFor gives holder 0, which every caller treats as refused.
        return holderFor ? holderFor(QString::fromLatin1(token)) : 0;
    }
    return 0;
}

// Returns 0 to let the request through, or the status the gate answers with. The rate is taken
// first, so even refused requests use up the address's bucket.
int LanService::decide(const RequestHead &head, const QHostAddress &peer) {
    if (!m_addresses.take(RequestGate::addressKey(peer)))
        return 429;
    bool webSocketPath = false;
    int route = -1;
    if (holderForPath(head.path, &route, &webSocketPath) == 0)
        return 403;
    // A plain GET of "/j/abc/ws" gets 400; an upgrade request for the page "/j/abc" gets 403.
    if (webSocketPath != head.wantsWebSocket())
        return webSocketPath ? 400 : 403;
    if (head.method != "GET")
        return 405;
    if (head.wantsWebSocket()) {
        // A page of another site cannot borrow the connection.
        const QByteArray origin = head.headers.value("origin");
        if (!origin.isEmpty()) {
            const QByteArray host = head.headers.value("host");
            if (origin != "http://" + host)
                return 403;
        }
    }
    return 0;
}

void LanService::acceptWebSockets() {
    // m_http is checked on each turn because an opened() callback may call stop(), which sets it
    // to null.
    while (m_http && m_http->hasPendingWebSocketConnections()) {
        // release() takes the socket from the server's unique_ptr; with this service as parent, a
        // socket still alive is deleted along with the service.
        QWebSocket *socket = m_http->nextPendingWebSocketConnection().release();
        socket->setParent(this);
        // Open now: no longer held to the deadline for finishing a request; counted until closed.
        if (m_gate)
            m_gate->webSocketOpened(socket->peerAddress(), socket->peerPort());
        // Frames and messages are capped at kMaxMessageBytes (1024 bytes) before received() sees
        // them.
        socket->setMaxAllowedIncomingFrameSize(kMaxMessageBytes);
        socket->setMaxAllowedIncomingMessageSize(kMaxMessageBytes);
        bool webSocketPath = false;
        int route = -1;
        const int holder =
            holderForPath(socket->requestUrl().path().toLatin1(), &route, &webSocketPath);
        // A holder of 0, or a path without "/ws", is closed with kCloseTokenInvalid and never
        // enters m_peers, so no route callback runs for it.
        if (holder == 0 || !webSocketPath) {
            // The token was renewed between the gate's look and now.
            socket->close(static_cast<QWebSocketProtocol::CloseCode>(kCloseTokenInvalid));
            socket->deleteLater();
            continue;
        }
        Peer peer;
        peer.route = route;
        peer.holder = holder;
        peer.limiter = std::make_unique<RateLimiter>(m_clock, m_limits.messageBurst,
                                                     m_limits.messagesPerSecond);
        // An entry leaves m_peers on disconnect, on close() or on stop().
        m_peers.emplace(socket, std::move(peer));
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, socket](const QString &text) { received(socket, text); });
        // A binary message closes the connection at once; it uses up no rate and reaches no
        // callback.
        connect(socket, &QWebSocket::binaryMessageReceived, this,
                [socket] { socket->close(QWebSocketProtocol::CloseCodeDatatypeNotSupported); });
        // The entry is erased before closed() runs, so inside closed() the socket appears in
        // neither sockets() nor holderOf().
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            const auto it = m_peers.find(socket);
            if (it == m_peers.end())
                return;
            const int route = it->second.route;
            const int holder = it->second.holder;
            m_peers.erase(it);
            socket->deleteLater();
            if (m_routes[std::size_t(route)].closed)
                m_routes[std::size_t(route)].closed(socket, holder);
        });
        // opened() runs after the entry and all handlers exist, so it may send to the socket, look
        // it up or close it.
        if (m_routes[std::size_t(route)].opened)
            m_routes[std::size_t(route)].opened(socket, holder);
    }
}

void LanService::received(QWebSocket *socket, const QString &text) {
    const auto it = m_peers.find(socket);
    if (it == m_peers.end())
        return;
    Peer &peer = it->second;
    const Route &route = m_routes[std::size_t(peer.route)];
    // Each refused message adds a strike and is answered with a "refused" message. A message
    // within the rate resets the count, so the 21st refusal in a row closes the connection
    // instead.
    if (!peer.limiter->take()) {
        if (++peer.strikes > kStrikeLimit) {
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
            return;
        }
        send(socket,
             {{QStringLiteral("type"), QStringLiteral("refused")},
              {QStringLiteral("reason"), route.tooFast.isEmpty() ? kTooFast : route.tooFast}});
        return;
    }
    peer.strikes = 0;
    // Text that is not a JSON object gives an empty object and an empty type: on a read-only route
    // it closes the connection, and on any other route it reaches received() as it stands.
    const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString type = message.value(QStringLiteral("type")).toString();
    // Pings are answered on every route, read-only ones included, and use up the rate like any
    // other message.
    if (type == QLatin1String("ping")) {
        send(socket, {{QStringLiteral("type"), QStringLiteral("pong")}});
    } else if (route.readOnly) {
        // A page that only shows cannot ask for anything.
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
    } else if (route.received) {
        route.received(socket, peer.holder, message);
    }
}

std::vector<QWebSocket *> LanService::sockets(int route, int holder) const {
    std::vector<QWebSocket *> found;
    for (const auto &entry : m_peers) {
        // holder 0 selects every connection of the route; no connection in m_peers has holder 0,
        // since those are closed on acceptance.
        if (entry.second.route == route && (holder == 0 || entry.second.holder == holder))
            found.push_back(entry.first);
    }
    return found;
}

int LanService::holderOf(QWebSocket *socket) const {
    const auto it = m_peers.find(socket);
    return it == m_peers.end() ? 0 : it->second.holder;
}

void LanService::close(QWebSocket *socket, int code, const QString &reason) {
    const auto it = m_peers.find(socket);
    if (it == m_peers.end())
        return;
    // The entry is erased and the socket disconnected from this object before closing, so the
    // route's closed() never runs for it. Sockets not in m_peers are left alone.
    m_peers.erase(it);
    socket->disconnect(this);
    socket->close(static_cast<QWebSocketProtocol::CloseCode>(code), reason);
    socket->deleteLater();
}

void LanService::closeHolder(int route, int holder, int code, const QString &reason) {
    // sockets() returns a copy, so close() can erase entries from m_peers while this loops.
    for (QWebSocket *socket : sockets(route, holder))
        close(socket, code, reason);
}

// Static: it sends to any socket, whether or not it is in m_peers.
void LanService::send(QWebSocket *socket, const QJsonObject &message) {
    socket->sendTextMessage(
        QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

int LanService::broadcast(int route, const QJsonObject &message) {
    // The message is serialised once and the same text written to each connection; the count is of
    // connections written to.
    const QString text = QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact));
    int sent = 0;
    for (const auto &entry : m_peers) {
        if (entry.second.route != route)
            continue;
        entry.first->sendTextMessage(text);
        ++sent;
    }
    return sent;
}
