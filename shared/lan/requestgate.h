#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <functional>
#include <vector>

class QTcpSocket;

// The head of one HTTP request as it arrived: method, path (without the query) and headers
// (lower-case names).
struct RequestHead {
    QByteArray method;
    QByteArray path;
    QHash<QByteArray, QByteArray> headers;
    // Head and body together, in bytes from the start of the connection.
    qint64 length = 0;

    // An upgrade to the WebSocket protocol: an "Upgrade: websocket" header and "upgrade" among
    // the tokens of "Connection", as the HTTP server needs both to hand the request on.
    bool wantsWebSocket() const;
};

// The listening socket of a LAN service. Every connection is looked at here before the HTTP
// server sees a byte of it: peers outside the local network are dropped, and a request whose
// head is too long, whose body would be too large or that the service does not accept is
// answered with its status code and closed.
//
// Every accepted connection counts against the caps from accept to close, whoever holds it by
// then; when all places are taken, the address that holds the most gives one up to a newcomer
// that holds fewer. A connection is cut off at the head deadline unless it has become an open
// WebSocket by then. One request per connection: a connection that sends anything after its first
// request is cut off, so nothing reaches the server without passing here.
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
    // Enough for twenty judges' connections from one machine with their page loads; a peer that
    // holds connections open without finishing them cannot take more.
    static constexpr int kConnectionsPerAddress = 32;
    // Descriptors kept for the rest of the program: its window, the display connection, the
    // database, fonts, sound, printouts.
    static constexpr qint64 kReservedDescriptors = 256;
    // A new connection whose descriptor number comes this close to the limit on open files is
    // refused, whatever else in the program holds the others: the window system needs some left
    // (each new image of a window on the display arrives as one), or the window freezes.
    static constexpr qint64 kDescriptorHeadroom = 128;

    struct Caps {
        int connections = kConnectionLimit;
        int perAddress = kConnectionsPerAddress;
        int headTimeoutMs = kHeadTimeoutMs;
    };

    RequestGate(Decide decide, PeerCheck peerAllowed, QObject *parent = nullptr);

    // Reads the head at the start of `bytes`; false while it is incomplete or when it is not a
    // well-formed request head (then `malformed` is set).
    static bool parseHead(const QByteArray &bytes, RequestHead *head, bool *malformed);
    // A complete refusal with its status line, for the status codes the gate uses.
    static QByteArray refusal(int status);
    // The most connections held at once: the fixed cap, lower where the process may open fewer
    // descriptors than the cap and the reserve need together.
    static int connectionCap(int fixedCap, qint64 descriptorLimit);
    // connectionCap() for this process's limit on open files.
    static int connectionCapForThisProcess(int fixedCap = kConnectionLimit);
    // The key under which a peer's connections are counted (an IPv4-mapped address as IPv4).
    static QByteArray addressKey(const QHostAddress &peer);

    void setCaps(const Caps &caps) { m_caps = caps; }
    // Connections accepted and not yet closed, whoever holds them now.
    int openConnections();
    // The WebSocket of the connection from `peer`:`peerPort` is open: the head deadline no
    // longer applies to it; it still counts until it closes.
    void webSocketOpened(const QHostAddress &peer, quint16 peerPort);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    enum class Stage { Head, PassedRequest, PassedUpgrade, Open };
    struct Connection {
        QPointer<QTcpSocket> socket;
        QByteArray address;
        Stage stage = Stage::Head;
    };

    Connection *find(QTcpSocket *socket);
    void prune();
    int fromAddress(const QByteArray &address) const;
    bool makeRoomFor(const QByteArray &address);
    void inspect(QTcpSocket *socket);
    void refuse(QTcpSocket *socket, int status);
    void pass(QTcpSocket *socket, bool webSocket);
    void guardAfterPass(QTcpSocket *socket);
    void expire(QTcpSocket *socket);

    Decide m_decide;
    PeerCheck m_peerAllowed;
    Caps m_caps;
    std::vector<Connection> m_connections;
    // The socket whose waiting bytes the gate itself announces again to the server.
    QTcpSocket *m_replaying = nullptr;
};
