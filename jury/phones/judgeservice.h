#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <array>
#include <functional>

#include "jury/phones/judgetokens.h"
#include "shared/lan/lanservice.h"

class MonotonicClock;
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
    using Limits = LanService::Limits;

    // Close codes the phone page understands.
    // A new address was issued, or the database changed.
    static constexpr int kCloseTokenInvalid = LanService::kCloseTokenInvalid;
    static constexpr int kCloseReplaced = 4002;  // the same judge connected from elsewhere
    static constexpr int kMaxMessageBytes = LanService::kMaxMessageBytes;

    JudgeService(JudgeServiceHost &host, const MonotonicClock &clock, QObject *parent = nullptr);
    ~JudgeService() override;

    // Listens on `port` (0: a free one); false with errorString() when it cannot.
    bool start(const QHostAddress &address = QHostAddress::AnyIPv4, quint16 port = 0);
    // Closes every phone's connection and stops listening.
    void stop();
    bool isRunning() const { return m_lan.isRunning(); }
    quint16 port() const { return m_lan.port(); }
    QString errorString() const { return m_lan.errorString(); }

    void setLimits(const Limits &limits) { m_lan.setLimits(limits); }
    // Connections accepted and not yet closed, the judges' WebSockets among them.
    int openConnections() const { return m_lan.openConnections(); }
    // Addresses whose request rate is remembered now.
    int addressesTracked() const { return m_lan.addressesTracked(); }
    // Which peers may connect; by default the machine's own addresses and the subnets of its
    // network interfaces.
    void setPeerCheck(RequestGate::PeerCheck check) { m_lan.setPeerCheck(std::move(check)); }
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

    // The server the phones' pages run on; other read-only pages of the program are served
    // beside them (their routes are added before the first start()).
    LanService &lan() { return m_lan; }

    bool isConnected(int judge) const;
    // The value judge 1 … 20 has submitted for the item on display; empty for none.
    QString submitted(int judge) const;

signals:
    // A phone connected or went away, or a score arrived.
    void judgesChanged();

private:
    void opened(QWebSocket *socket, int judge);
    void received(QWebSocket *socket, int judge, const QJsonObject &message);
    void submit(QWebSocket *socket, int judge, const QJsonObject &message);
    void send(QWebSocket *socket, const QJsonObject &message);
    void sendHello(QWebSocket *socket, int judge);
    void cutOff(int judge, int code, const QString &reason);
    QJsonObject itemJson() const;
    // The judge's live connection (at most one), or null.
    QWebSocket *socketOf(int judge) const;

    JudgeServiceHost &m_host;
    JudgeTokens m_tokens;
    QString m_theme;
    std::array<QString, JudgeCount> m_names;
    PhoneItem m_item;
    std::array<QString, JudgeCount> m_submitted;
    LanService m_lan;
    int m_route = -1;
};
