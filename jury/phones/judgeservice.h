#pragma once

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <array>
#include <functional>
#include <map>
#include <memory>

#include "jury/phones/addresslimiter.h"
#include "jury/phones/judgetokens.h"
#include "jury/phones/ratelimiter.h"
#include "jury/phones/requestgate.h"

class MonotonicClock;
class QHttpServer;
class QWebSocket;

// The item on display in the scoring window, as the phones see it. `seq` grows each time the
// window shows an item anew; a score is taken only for the `seq` the phone was shown.
struct PhoneItem {
    quint64 seq = 0;
    bool present = false;  // false: the database holds no item yet
    QString name;
    QString publisher;
    bool closed = false;  // computed by the statistics run: phones can no longer change it
};

// The scoring window's answer to one submission.
struct SubmitOutcome {
    bool accepted = false;
    QString message;  // why it was refused, for the phone
};

// The side of the program that puts phone scores into the judge boxes.
class JudgeServiceHost {
public:
    virtual ~JudgeServiceHost() = default;
    // Judge 1 … 20 sends `value` (already checked against what typing allows) for the display
    // `seq`. The answer may come later — the program may be held by a spoken report — and is
    // given exactly once through `answer`.
    virtual void submitScore(int judge, quint64 seq, const QString &value,
                             std::function<void(const SubmitOutcome &)> answer) = 0;
};

// The judges' phone service: an HTTP server that hands each judge their page, and a WebSocket
// per judge that carries the item on display to the phone and the judge's score back. Each
// judge's address holds a token of its own; anything without a valid one is refused with 403.
class JudgeService : public QObject {
    Q_OBJECT
public:
    struct Limits {
        // Messages on one phone's connection: a burst, then a steady rate.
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

    // Close codes the phone page understands.
    static constexpr int kCloseTokenInvalid =
        4001;  // a new address was issued, or the database changed
    static constexpr int kCloseReplaced = 4002;  // the same judge connected from elsewhere
    static constexpr int kMaxMessageBytes = 1024;

    JudgeService(JudgeServiceHost &host, const MonotonicClock &clock, QObject *parent = nullptr);
    ~JudgeService() override;

    // Listens on `port` (0: a free one); false with errorString() when it cannot.
    bool start(const QHostAddress &address = QHostAddress::AnyIPv4, quint16 port = 0);
    // Closes every phone's connection and stops listening.
    void stop();
    bool isRunning() const;
    quint16 port() const;
    QString errorString() const { return m_error; }

    void setLimits(const Limits &limits);
    // Connections accepted and not yet closed, the judges' WebSockets among them.
    int openConnections() const;
    // Addresses whose request rate is remembered now.
    int addressesTracked() const { return m_addresses.size(); }
    // Which peers may connect; by default the machine's own addresses and the subnets of its
    // network interfaces.
    void setPeerCheck(RequestGate::PeerCheck check) { m_peerCheck = std::move(check); }
    static bool onLocalNetwork(const QHostAddress &peer);

    // The event's theme and the judges' names as the phones show them.
    void setEvent(const QString &theme, const std::array<QString, JudgeCount> &judgeNames);
    QString judgeName(int judge) const;
    void setItem(const PhoneItem &item);
    const PhoneItem &item() const { return m_item; }

    // New addresses: the phones on the old ones are cut off at once.
    void renewToken(int judge);
    void renewAllTokens();
    // "/j/<token>": the path of judge 1 … 20's page.
    QString pagePath(int judge) const;

    bool isConnected(int judge) const;
    // The value judge 1 … 20 has submitted for the item on display; empty for none.
    QString submitted(int judge) const;

signals:
    // A phone connected or went away, or a score arrived.
    void judgesChanged();

private:
    struct Phone {
        QWebSocket *socket = nullptr;
        int judge = 0;
        std::unique_ptr<RateLimiter> limiter;
        int strikes = 0;
    };

    int decide(const RequestHead &head, const QHostAddress &peer);
    int judgeForPath(const QByteArray &path, bool *webSocket) const;
    void acceptWebSockets();
    void received(QWebSocket *socket, const QString &text);
    void submit(QWebSocket *socket, int judge, const QJsonObject &message);
    void send(QWebSocket *socket, const QJsonObject &message);
    void sendHello(QWebSocket *socket, int judge);
    void cutOff(int judge, int code, const QString &reason);
    QJsonObject itemJson() const;
    Phone *phoneOf(QWebSocket *socket);
    // The judge's live connection (at most one), or null.
    QWebSocket *socketOf(int judge) const;

    JudgeServiceHost &m_host;
    const MonotonicClock &m_clock;
    Limits m_limits;
    RequestGate::PeerCheck m_peerCheck;
    JudgeTokens m_tokens;
    QString m_theme;
    std::array<QString, JudgeCount> m_names;
    PhoneItem m_item;
    std::array<QString, JudgeCount> m_submitted;
    // The live connections, one per judge at most.
    std::map<QWebSocket *, Phone> m_phones;
    AddressLimiter m_addresses;
    QHttpServer *m_http = nullptr;
    // The HTTP server takes the gate as its child once bound to it.
    QPointer<RequestGate> m_gate;
    QString m_error;
};
