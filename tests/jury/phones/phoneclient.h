#pragma once

// A judge's phone as the tests play it: raw HTTP requests and a WebSocket that collects what
// the service sends, all on 127.0.0.1 and bounded in time.

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>
#include <memory>

// Sends `request` as it stands and returns the whole answer (the service closes after it). The
// event loop keeps running meanwhile, since the service lives on this same thread. `from` is
// another loopback address to send from (127.0.0.2, …).
inline QByteArray rawHttp(quint16 port, const QByteArray &request, int timeoutMs = 5000,
                          const QHostAddress &from = QHostAddress()) {
    QTcpSocket socket;
    QByteArray answer;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { answer += socket.readAll(); });
    if (!from.isNull() && !socket.bind(from))
        return QByteArray();
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!QTest::qWaitFor(
            [&] {
                return socket.state() == QAbstractSocket::ConnectedState ||
                       socket.state() == QAbstractSocket::UnconnectedState;
            },
            timeoutMs))
        return QByteArray();
    socket.write(request);
    (void)QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; },
                          timeoutMs);
    answer += socket.readAll();
    return answer;
}

// A connection that sends `bytes` and is then left as it is, the way a slow or hostile peer
// holds one open.
struct HeldConnection {
    std::unique_ptr<QTcpSocket> socket = std::make_unique<QTcpSocket>();
    QByteArray answer;

    bool open(quint16 port, const QByteArray &bytes, const QHostAddress &from = QHostAddress()) {
        QObject::connect(socket.get(), &QTcpSocket::readyRead,
                         [this] { answer += socket->readAll(); });
        if (!from.isNull() && !socket->bind(from))
            return false;
        socket->connectToHost(QHostAddress::LocalHost, port);
        if (!QTest::qWaitFor([this] { return socket->state() == QAbstractSocket::ConnectedState; },
                             5000))
            return false;
        if (!bytes.isEmpty())
            socket->write(bytes);
        return true;
    }
    bool closedByPeer(int timeoutMs) {
        return QTest::qWaitFor(
            [this] { return socket->state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
    }
};

inline QByteArray getRequest(const QByteArray &path, const QByteArray &extraHeaders = {}) {
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders + "\r\n";
}

inline int statusOf(const QByteArray &answer) {
    const QList<QByteArray> first = answer.left(answer.indexOf("\r\n")).split(' ');
    return first.size() >= 2 ? first.at(1).toInt() : 0;
}

struct PhoneClient {
    std::unique_ptr<QWebSocket> socket = std::make_unique<QWebSocket>();
    QList<QJsonObject> messages;
    int closeCode = -1;
    QString closeReason;
    bool closed = false;

    PhoneClient() {
        QObject::connect(socket.get(), &QWebSocket::textMessageReceived, [this](const QString &t) {
            messages.append(QJsonDocument::fromJson(t.toUtf8()).object());
        });
        QObject::connect(socket.get(), &QWebSocket::disconnected, [this] {
            closed = true;
            closeCode = socket->closeCode();
            closeReason = socket->closeReason();
        });
    }

    // Closed the way a page closes when it goes away; a socket destroyed while connected makes
    // Qt leak the text of its own closing frame.
    ~PhoneClient() {
        if (socket->state() == QAbstractSocket::ConnectedState) {
            socket->close();
            (void)QTest::qWaitFor([this] { return closed; }, 2000);
        }
    }

    // True once the connection is open and the service has said hello.
    bool open(quint16 port, const QString &path) {
        socket->open(QUrl(QStringLiteral("ws://127.0.0.1:%1%2/ws").arg(port).arg(path)));
        return QTest::qWaitFor([this] { return closed || !messages.isEmpty(); }, 5000) && !closed &&
               messages.first().value(QStringLiteral("type")).toString() == QLatin1String("hello");
    }

    void send(const QJsonObject &message) {
        socket->sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson()));
    }
    void submit(double seq, const QString &value, int ref = 1) {
        send({{QStringLiteral("type"), QStringLiteral("submit")},
              {QStringLiteral("item"), seq},
              {QStringLiteral("value"), value},
              {QStringLiteral("ref"), ref}});
    }

    // Waits for the next message of `type` after the first `from` messages; empty on time-out.
    QJsonObject next(const QString &type, int from = 0, int timeoutMs = 5000) {
        QJsonObject found;
        (void)QTest::qWaitFor(
            [&] {
                for (int i = from; i < messages.size(); ++i) {
                    if (messages.at(i).value(QStringLiteral("type")).toString() == type) {
                        found = messages.at(i);
                        return true;
                    }
                }
                return false;
            },
            timeoutMs);
        return found;
    }
};
