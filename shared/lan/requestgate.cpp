#include "requestgate.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>

#include <sys/resource.h>

namespace {

// After an error in accepting (out of descriptors for a moment, a peer that went away before it
// was taken) Qt stops accepting; the listening socket itself is still good.
constexpr int kAcceptRetryMs = 100;

bool nearDescriptorLimit(qintptr descriptor) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return false;
    return qint64(descriptor) >= qint64(limit.rlim_cur) - RequestGate::kDescriptorHeadroom;
}

bool hasToken(const QByteArray &list, const QByteArray &token) {
    for (const QByteArray &item : list.split(','))
        if (item.trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

}  // namespace

bool RequestHead::wantsWebSocket() const {
    return headers.value("upgrade").trimmed().compare("websocket", Qt::CaseInsensitive) == 0 &&
           hasToken(headers.value("connection"), "upgrade");
}

RequestGate::RequestGate(Decide decide, PeerCheck peerAllowed, QObject *parent)
    : QTcpServer(parent), m_decide(std::move(decide)), m_peerAllowed(std::move(peerAllowed)) {
    m_caps.connections = connectionCapForThisProcess();
    connect(this, &QTcpServer::acceptError, this, [this] {
        QTimer::singleShot(kAcceptRetryMs, this, [this] {
            if (isListening())
                resumeAccepting();
        });
    });
}

int RequestGate::connectionCap(int fixedCap, qint64 descriptorLimit) {
    if (descriptorLimit <= 0)
        return fixedCap;
    const qint64 room = std::max(descriptorLimit / 8, descriptorLimit - kReservedDescriptors);
    return int(std::clamp<qint64>(room, 1, fixedCap));
}

int RequestGate::connectionCapForThisProcess(int fixedCap) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return fixedCap;
    return connectionCap(fixedCap, qint64(std::min<rlim_t>(limit.rlim_cur, 1 << 30)));
}

QByteArray RequestGate::addressKey(const QHostAddress &peer) {
    bool v4 = false;
    const quint32 ip = peer.toIPv4Address(&v4);
    return (v4 ? QHostAddress(ip) : peer).toString().toLatin1();
}

bool RequestGate::parseHead(const QByteArray &bytes, RequestHead *head, bool *malformed) {
    *malformed = false;
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    if (end < 0)
        return false;
    const QList<QByteArray> lines = bytes.left(end).split('\n');
    const QList<QByteArray> first = lines.first().trimmed().split(' ');
    if (first.size() != 3 || !first.at(2).startsWith("HTTP/1.") || first.at(0).isEmpty() ||
        !first.at(1).startsWith('/')) {
        *malformed = true;
        return false;
    }
    head->method = first.at(0);
    const QByteArray target = first.at(1);
    const qsizetype query = target.indexOf('?');
    head->path = query < 0 ? target : target.left(query);
    head->length = end + 4;
    head->headers.clear();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) {
            *malformed = true;
            return false;
        }
        head->headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    return true;
}

QByteArray RequestGate::refusal(int status) {
    QByteArray reason;
    switch (status) {
        case 400:
            reason = "Bad Request";
            break;
        case 403:
            reason = "Forbidden";
            break;
        case 404:
            reason = "Not Found";
            break;
        case 405:
            reason = "Method Not Allowed";
            break;
        case 413:
            reason = "Payload Too Large";
            break;
        case 429:
            reason = "Too Many Requests";
            break;
        case 431:
            reason = "Request Header Fields Too Large";
            break;
        default:
            status = 503;
            reason = "Service Unavailable";
            break;
    }
    const QByteArray body = QByteArray::number(status) + ' ' + reason + '\n';
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
           "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
           QByteArray::number(body.size()) +
           "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + body;
}

void RequestGate::incomingConnection(qintptr descriptor) {
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    prune();
    const QByteArray address = addressKey(socket->peerAddress());
    if (nearDescriptorLimit(descriptor) ||
        (m_peerAllowed && !m_peerAllowed(socket->peerAddress())) ||
        fromAddress(address) >= m_caps.perAddress ||
        (int(m_connections.size()) >= m_caps.connections && !makeRoomFor(address))) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    m_connections.push_back({socket, address, Stage::Head});
    // Nothing beyond one request waits in memory, however much a peer sends; one byte more shows
    // that something followed the largest request there can be.
    socket->setReadBufferSize(kHeadLimit + kBodyLimit + 1);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { inspect(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        prune();
        socket->deleteLater();
    });
    // A peer that does not finish its request, or whose WebSocket is not open by then, is let
    // go, whoever holds the connection by then.
    QTimer::singleShot(m_caps.headTimeoutMs, socket, [this, socket] { expire(socket); });
}

RequestGate::Connection *RequestGate::find(QTcpSocket *socket) {
    for (Connection &connection : m_connections)
        if (connection.socket == socket)
            return &connection;
    return nullptr;
}

void RequestGate::prune() {
    // A connection counts until its descriptor is closed, whoever closed it.
    m_connections.erase(std::remove_if(m_connections.begin(), m_connections.end(),
                                       [](const Connection &connection) {
                                           return !connection.socket ||
                                                  connection.socket->state() ==
                                                      QAbstractSocket::UnconnectedState;
                                       }),
                        m_connections.end());
}

int RequestGate::fromAddress(const QByteArray &address) const {
    return int(std::count_if(
        m_connections.begin(), m_connections.end(),
        [&address](const Connection &connection) { return connection.address == address; }));
}

bool RequestGate::makeRoomFor(const QByteArray &address) {
    // The address holding the most connections gives up its oldest one that is not an open
    // WebSocket, so that peers holding many cannot keep out one that holds few.
    QHash<QByteArray, int> held;
    for (const Connection &connection : m_connections)
        ++held[connection.address];
    QByteArray busiest;
    int most = 0;
    for (auto it = held.cbegin(); it != held.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            busiest = it.key();
        }
    }
    if (most <= held.value(address) + 1)
        return false;
    for (const Connection &connection : m_connections) {
        if (connection.address == busiest && connection.stage != Stage::Open) {
            QPointer<QTcpSocket> socket = connection.socket;
            socket->abort();
            prune();
            return true;
        }
    }
    return false;
}

int RequestGate::openConnections() {
    prune();
    return int(m_connections.size());
}

void RequestGate::webSocketOpened(const QHostAddress &peer, quint16 peerPort) {
    for (Connection &connection : m_connections) {
        QTcpSocket *socket = connection.socket;
        if (socket && connection.stage == Stage::PassedUpgrade && socket->peerPort() == peerPort &&
            socket->peerAddress() == peer) {
            connection.stage = Stage::Open;
            disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
            return;
        }
    }
}

void RequestGate::expire(QTcpSocket *socket) {
    const Connection *connection = find(socket);
    if (connection && connection->stage != Stage::Open)
        socket->abort();
}

void RequestGate::inspect(QTcpSocket *socket) {
    const Connection *connection = find(socket);
    if (!connection || connection->stage != Stage::Head || !socket->isOpen())
        return;
    const QByteArray bytes = socket->peek(kHeadLimit + kBodyLimit + 1);
    RequestHead head;
    bool malformed = false;
    if (!parseHead(bytes, &head, &malformed)) {
        if (malformed)
            refuse(socket, 400);
        else if (bytes.size() >= kHeadLimit)
            refuse(socket, 431);
        return;
    }
    if (head.headers.contains("transfer-encoding")) {
        refuse(socket, 413);
        return;
    }
    if (head.headers.contains("content-length")) {
        bool ok = false;
        const qlonglong length = head.headers.value("content-length").toLongLong(&ok);
        if (!ok || length < 0) {
            refuse(socket, 400);
            return;
        }
        if (length > kBodyLimit) {
            refuse(socket, 413);
            return;
        }
        head.length += length;
    }
    // The whole request is looked at before the server sees it, and nothing may follow it: a
    // second request behind the first would reach the server unchecked.
    if (bytes.size() < head.length)
        return;
    if (bytes.size() > head.length) {
        refuse(socket, 400);
        return;
    }
    const int status = m_decide ? m_decide(head, socket->peerAddress()) : 0;
    if (status != 0) {
        refuse(socket, status);
        return;
    }
    pass(socket, head.wantsWebSocket());
}

void RequestGate::refuse(QTcpSocket *socket, int status) {
    if (Connection *connection = find(socket))
        connection->stage = Stage::PassedRequest;
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    socket->write(refusal(status));
    socket->disconnectFromHost();
}

void RequestGate::pass(QTcpSocket *socket, bool webSocket) {
    if (Connection *connection = find(socket))
        connection->stage = webSocket ? Stage::PassedUpgrade : Stage::PassedRequest;
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    // Connected before the server's own handler, so it sees new bytes first.
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { guardAfterPass(socket); });
    if (webSocket) {
        // The WebSocket that takes the socket over owns it from now on.
        disconnect(socket, &QTcpSocket::disconnected, this, nullptr);
    } else {
        // One request per connection: once its answer has left, the connection is closed.
        connect(socket, &QTcpSocket::bytesWritten, this, [socket] {
            if (socket->bytesToWrite() == 0)
                socket->disconnectFromHost();
        });
    }
    addPendingConnection(socket);
    emit newConnection();
    // The request is already waiting in the socket: let the server read it now.
    QPointer<QTcpSocket> alive(socket);
    QMetaObject::invokeMethod(
        this,
        [this, alive, webSocket] {
            if (!alive || alive->bytesAvailable() <= 0)
                return;
            m_replaying = alive.data();
            emit alive->readyRead();
            m_replaying = nullptr;
            // Handing an upgrade on drops every handler of the socket, the guard's too: it
            // keeps watching until the WebSocket is open.
            const Connection *connection = find(alive.data());
            if (webSocket && alive && connection && connection->stage == Stage::PassedUpgrade) {
                QTcpSocket *socket = alive.data();
                disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
                connect(socket, &QTcpSocket::readyRead, this,
                        [this, socket] { guardAfterPass(socket); });
            }
        },
        Qt::QueuedConnection);
}

void RequestGate::guardAfterPass(QTcpSocket *socket) {
    if (socket == m_replaying)
        return;
    const Connection *connection = find(socket);
    if (!connection || connection->stage == Stage::Open)
        return;
    // Bytes after the one request of a connection, or ahead of its WebSocket being open.
    if (socket->bytesAvailable() > 0)
        socket->abort();
}
