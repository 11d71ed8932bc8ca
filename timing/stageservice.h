#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <array>

#include "shared/lan/lanservice.h"
#include "shared/lan/tokenset.h"

class MonotonicClock;
class StageModel;

// What the chair's phone sees of the window's commands and settings.
struct RemoteControls {
    bool start = false;
    bool pause = false;
    bool resume = false;
    bool stop = false;
    bool settings = false;
    QString limitText;
    QString advanceText;
    std::array<bool, 4> switches{};

    QJsonObject toJson() const;
};

// The window side of the remote control. Each call is the same command as the window's button
// or box, refused where that is unavailable; it answers an empty text when done, else the reason
// for the phone.
class StageRemoteHost {
public:
    virtual ~StageRemoteHost() = default;
    virtual RemoteControls remoteControls() const = 0;
    // "start", "pause", "resume" or "stop" (the stop's question was answered on the phone).
    virtual QString remoteCommand(const QString &name) = 0;
    virtual QString remoteLimit(int minutes) = 0;
    virtual QString remoteAdvance(int minutes) = 0;
    // Switch 0 … 3: 时间过半闪烁, 时间过半声音, 时间快到闪烁, 时间快到声音.
    virtual QString remoteSwitch(int index, bool on) = 0;
};

// The stage display on the local network: a read-only lectern page that follows every change of
// the stage ("/v/<token>"), and the chair's control page ("/c/<token>") that also sends the
// window's commands. The two addresses have tokens of their own, each renewable; a renewed
// address cuts its pages off at once. Commands that arrive while the program is held (a flash)
// wait for the hold to end and run in order.
class StageService : public QObject {
    Q_OBJECT
public:
    StageService(const StageModel &model, StageRemoteHost &host, const MonotonicClock &clock,
                 QObject *parent = nullptr);
    ~StageService() override;

    bool start(const QHostAddress &address = QHostAddress::AnyIPv4, quint16 port = 0);
    void stop();
    bool isRunning() const { return m_lan.isRunning(); }
    quint16 port() const { return m_lan.port(); }
    QString errorString() const { return m_lan.errorString(); }
    void setLimits(const LanService::Limits &limits) { m_lan.setLimits(limits); }
    void setPeerCheck(RequestGate::PeerCheck check) { m_lan.setPeerCheck(std::move(check)); }

    QString viewerPath() const;
    QString controlPath() const;
    void renewViewer();
    void renewControl();

    int viewers() const;
    int controllers() const;

    // The window's commands or settings changed: the control pages hear of it.
    void refreshControls();

signals:
    // A page connected or went away, the service started or stopped, or an address changed.
    void connectionsChanged();

private:
    void sendStage();
    void received(QWebSocket *socket, const QJsonObject &message);
    void run(QWebSocket *socket, const QJsonObject &message);

    const StageModel &m_model;
    StageRemoteHost &m_host;
    TokenSet m_viewerTokens{1};
    TokenSet m_controlTokens{1};
    LanService m_lan;
    int m_viewerRoute = -1;
    int m_controlRoute = -1;
    QJsonObject m_lastControls;
};
