#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QSet>
#include <QTcpServer>
#include <functional>

class QTcpSocket;

// The head of one HTTP request as it arrived: method, path (without the query) and headers
// (lower-case names).
struct RequestHead {
    QByteArray method;
    QByteArray path;
    QHash<QByteArray, QByteArray> headers;

    // An upgrade to the WebSocket protocol.
    bool wantsWebSocket() const;
};

// The listening socket of the judge service. Every connection is looked at here before the HTTP
// server sees a byte of it: peers outside the local network are dropped, and a request whose
// head is too long, whose body would be too large or that the service does not accept is
// answered with its status code and closed. A plain HTTP connection serves one request and is
// then closed, so nothing arrives on it unchecked; a WebSocket upgrade is handed on.
class RequestGate : public QTcpServer {
    Q_OBJECT
public:
    // 0 lets the request through; any other value is the status code of the refusal.
    using Decide = std::function<int(const RequestHead &head, const QHostAddress &peer)>;
    using PeerCheck = std::function<bool(const QHostAddress &peer)>;

    static constexpr int kHeadLimit = 8 * 1024;
    static constexpr int kBodyLimit = 1024;
    static constexpr int kHeadTimeoutMs = 10 * 1000;
    static constexpr int kConnectionLimit = 256;

    RequestGate(Decide decide, PeerCheck peerAllowed, QObject *parent = nullptr);

    // Reads the head at the start of `bytes`; false while it is incomplete or when it is not a
    // well-formed request head (then `malformed` is set).
    static bool parseHead(const QByteArray &bytes, RequestHead *head, bool *malformed);
    // A complete refusal with its status line, for the status codes the gate uses.
    static QByteArray refusal(int status);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void inspect(QTcpSocket *socket);
    void refuse(QTcpSocket *socket, int status);
    void pass(QTcpSocket *socket, bool webSocket);

    Decide m_decide;
    PeerCheck m_peerAllowed;
    QSet<QTcpSocket *> m_waiting;  // sockets whose head has not been judged yet
    int m_open = 0;                // sockets of this gate still connected
};
