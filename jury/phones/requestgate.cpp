/*
 * Screens each TCP connection before the HTTP server reads it. incomingConnection drops peers
 * beyond the connection limit or failing the peer check. inspect peeks at the buffered bytes and
 * parses the head with parseHead. Then refuse writes a response built by refusal and closes, or
 * pass queues the socket for the server. m_waiting holds sockets not yet judged; m_open counts
 * connected sockets until they disconnect or become WebSockets.
 */
#include "requestgate.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

bool RequestHead::wantsWebSocket() const {
    return headers.value("upgrade").trimmed().compare("websocket", Qt::CaseInsensitive) == 0;
}

RequestGate::RequestGate(Decide decide, PeerCheck peerAllowed, QObject *parent)
    : QTcpServer(parent), m_decide(std::move(decide)), m_peerAllowed(std::move(peerAllowed)) {}

bool RequestGate::parseHead(const QByteArray &bytes, RequestHead *head, bool *malformed) {
    *malformed = false;
    // Without a blank line the head is incomplete: false is returned with malformed left false, so
    // the caller waits for more bytes.
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    if (end < 0)
        return false;
    // Splitting on '\n' alone leaves each line's '\r', which trimmed() removes.
    const QList<QByteArray> lines = bytes.left(end).split('\n');
    const QList<QByteArray> first = lines.first().trimmed().split(' ');
    // For example "GET /a?x=1 HTTP/1.1" gives method GET and path /a; a doubled space yields an
    // empty part and fails the size check.
    if (first.size() != 3 || !first.at(2).startsWith("HTTP/1.") || first.at(0).isEmpty() ||
        !first.at(1).startsWith('/')) {
        *malformed = true;
        return false;
    }
    head->method = first.at(0);
    const QByteArray target = first.at(1);
    const qsizetype query = target.indexOf('?');
    head->path = query < 0 ? target : target.left(query);
    head->headers.clear();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        // A line without a colon, or with an empty name, makes the whole head malformed; a
        // repeated name keeps its last value, since insert replaces.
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
        // Any unlisted status, including one from the decide callback, is answered as 503.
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
    // A refused peer gets no response and is never counted in m_open.
    if (m_open >= kConnectionLimit || (m_peerAllowed && !m_peerAllowed(socket->peerAddress()))) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    ++m_open;
    // Nothing beyond one request head waits in memory, however much a peer sends.
    socket->setReadBufferSize(kHeadLimit);
    m_waiting.insert(socket);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { inspect(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        m_waiting.remove(socket);
        --m_open;
        socket->deleteLater();
    });
    // A peer that opens a connection and never finishes its head is let go.
    QTimer::singleShot(kHeadTimeoutMs, socket, [this, socket] {
        // Only sockets still awaiting judgment are aborted; the timer is tied to the socket, so it
        // never fires after the socket is gone.
        if (m_waiting.contains(socket))
            socket->abort();
    });
}

void RequestGate::inspect(QTcpSocket *socket) {
    if (!m_waiting.contains(socket))
        return;
    // peek leaves the bytes in the socket, so the server later reads the full head; each readyRead
    // re-parses from the start.
    const QByteArray bytes = socket->peek(kHeadLimit);
    RequestHead head;
    bool malformed = false;
    if (!parseHead(bytes, &head, &malformed)) {
        // An incomplete head waits, unless the read buffer capped at kHeadLimit is full and the
        // head can never complete.
        if (malformed)
            refuse(socket, 400);
        else if (bytes.size() >= kHeadLimit)
            refuse(socket, 431);
        return;
    }
    // Only a declared Content-Length lets the body be bounded, so any transfer-encoding is
    // refused.
    if (head.headers.contains("transfer-encoding")) {
        refuse(socket, 413);
        return;
    }
    if (head.headers.contains("content-length")) {
        bool ok = false;
        const qlonglong length = head.headers.value("content-length").toLongLong(&ok);
        // A value such as "12abc" or "-1" is a bad request.
        if (!ok || length < 0) {
            refuse(socket, 400);
            return;
        }
        if (length > kBodyLimit) {
            refuse(socket, 413);
            return;
        }
    }
    // Without a decide callback every well-formed request passes.
    const int status = m_decide ? m_decide(head, socket->peerAddress()) : 0;
    if (status != 0) {
        refuse(socket, status);
        return;
    }
    pass(socket, head.wantsWebSocket());
}

void RequestGate::refuse(QTcpSocket *socket, int status) {
    m_waiting.remove(socket);
    // Unlinking readyRead keeps inspect from running again while the refusal drains;
    // disconnectFromHost closes after the write.
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    socket->write(refusal(status));
    socket->disconnectFromHost();
}

void RequestGate::pass(QTcpSocket *socket, bool webSocket) {
    m_waiting.remove(socket);
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    if (webSocket) {
        // The WebSocket that takes the socket over owns it from now on; one per judge is kept.
        disconnect(socket, nullptr, this, nullptr);
        // The WebSocket stops counting toward kConnectionLimit, and its later disconnected signal
        // no longer reaches this gate, so m_open is lowered now.
        --m_open;
    } else {
        // One request per connection: once its answer has left, the connection is closed, so
        // a second request never reaches the server without passing here.
        connect(socket, &QTcpSocket::bytesWritten, this, [socket] {
            // Checked on each bytesWritten, so the connection closes only once the whole answer is
            // flushed.
            if (socket->bytesToWrite() == 0)
                socket->disconnectFromHost();
        });
    }
    addPendingConnection(socket);
    emit newConnection();
    // The head is already waiting in the socket: let the server read it now.
    QPointer<QTcpSocket> alive(socket);
    // The readyRead carrying the head was already delivered to inspect; a queued one is
    // re-emitted, skipped if the socket was deleted meanwhile.
    QMetaObject::invokeMethod(
        socket,
        [alive] {
            if (alive && alive->bytesAvailable() > 0)
                emit alive->readyRead();
        },
        Qt::QueuedConnection);
}
