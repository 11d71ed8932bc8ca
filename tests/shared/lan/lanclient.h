/*
 * rawGet sends one HTTP/1.1 GET and returns every byte read until the server closes, and statusOf
 * takes the code from its first line. Client wraps a QWebSocket whose signals fill plain fields,
 * so a test polls those fields with QTest::qWaitFor instead of connecting its own slots.
 */
#pragma once

// A browser of a LAN service as the tests play it: a raw GET and a WebSocket that collects what
// the service sends, all on 127.0.0.1 and bounded in time.

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>
#include <memory>

// Returns empty if no connection is made within 5 s; otherwise it waits up to 5 s for the server
// to close and returns whatever arrived.
inline QByteArray rawGet(quint16 port, const QByteArray &path) {
    QTcpSocket socket;
    QByteArray answer;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { answer += socket.readAll(); });
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return QByteArray();
    socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    (void)QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; },
                          5000);
    // Picks up bytes still buffered when the socket closed.
    answer += socket.readAll();
    return answer;
}

// "HTTP/1.1 403 Forbidden" yields 403; an empty or one-word first line yields 0.
inline int statusOf(const QByteArray &answer) {
    const QList<QByteArray> first = answer.left(answer.indexOf("\r\n")).split(' ');
    return first.size() >= 2 ? first.at(1).toInt() : 0;
}

struct Client {
    std::unique_ptr<QWebSocket> socket = std::make_unique<QWebSocket>();
    QList<QJsonObject> messages;
    bool connected = false;
    bool closed = false;
    int closeCode = -1;

    Client() {
        QObject::connect(socket.get(), &QWebSocket::textMessageReceived, [this](const QString &t) {
            // A frame that is not a JSON object is stored as an empty object.
            messages.append(QJsonDocument::fromJson(t.toUtf8()).object());
        });
        QObject::connect(socket.get(), &QWebSocket::connected, [this] { connected = true; });
        QObject::connect(socket.get(), &QWebSocket::disconnected, [this] {
            closed = true;
            closeCode = socket->closeCode();
        });
    }
    // Closes the socket and waits up to 2 s for the disconnect before the socket is destroyed.
    ~Client() {
        if (socket->state() == QAbstractSocket::ConnectedState) {
            socket->close();
            (void)QTest::qWaitFor([this] { return closed; }, 2000);
        }
    }
    bool open(quint16 port, const QString &path) {
        socket->open(QUrl(QStringLiteral("ws://127.0.0.1:%1%2/ws").arg(port).arg(path)));
        // False both on timeout and when the server closes instead of accepting; true only once
        // connected.
        return QTest::qWaitFor([this] { return connected || closed; }, 5000) && connected;
    }
    void send(const QJsonObject &message) {
        socket->sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson()));
    }
};
