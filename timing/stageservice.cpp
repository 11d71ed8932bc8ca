/*
 * Puts the stage on the local network through one LanService with two routes, each guarded by its
 * own TokenSet, of which only holder 1 is used. The read-only viewer route "v" gets the current
 * view when a page opens and every model change after it. The control route "c" also gets a hello,
 * the view and the current controls, and may send "command" or "set" messages. received screens
 * the message type and then defers the work through HoldGate::run to run. run checks the fields,
 * calls the StageRemoteHost, broadcasts any change of the controls and answers the sender.
 * m_lastControls holds the last controls broadcast, so refreshControls sends only differences.
 */
#include "stageservice.h"

#include <QFile>
#include <QJsonArray>
#include <QPointer>
#include <QWebSocket>
#include <cmath>

#include "meetingtimer.h"
#include "shared/desktop/holdgate.h"
#include "stagemodel.h"

// Kept outside the anonymous namespace, because Q_INIT_RESOURCE cannot be used inside a namespace.
static void loadStagePages() {
    Q_INIT_RESOURCE(stage);
}

namespace {

const QString kNotUnderstood = QStringLiteral("无法识别的请求，请刷新页面。");
const QString kTooFast = QStringLiteral("操作过于频繁，请稍后再试。");
const QString kRenewed = QStringLiteral("链接已更换，请向工作人员索取新的二维码。");
const QString kBadNumber = QStringLiteral("请输入“1～540”之间的数字！");

// Returns an empty QByteArray if the resource cannot be opened. Both routes read the same
// stage.html.
QByteArray page(const QString &name) {
    loadStagePages();
    QFile file(QStringLiteral(":/stage/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// A whole number of minutes within the window's range, else -1.
int minutesOf(const QJsonValue &value) {
    // JSON numbers arrive as doubles. 12 gives 12, while 12.5, -1, a value above kMaxMinutes, the
    // string "12" or a missing value all give -1.
    if (!value.isDouble())
        return -1;
    const double v = value.toDouble();
    // The negated form also rejects NaN, because every comparison with NaN is false.
    if (!(v >= 0 && v <= MeetingTimer::kMaxMinutes) || v != std::floor(v))
        return -1;
    return int(v);
}

}  // namespace

// The switches go out as an array of four booleans in index order, the same order as "switch1" to
// "switch4" in run.
QJsonObject RemoteControls::toJson() const {
    QJsonArray on;
    for (bool s : switches)
        on.append(s);
    return {{QStringLiteral("type"), QStringLiteral("controls")},
            {QStringLiteral("start"), start},
            {QStringLiteral("pause"), pause},
            {QStringLiteral("resume"), resume},
            {QStringLiteral("stop"), stop},
            {QStringLiteral("settings"), settings},
            {QStringLiteral("limit"), limitText},
            {QStringLiteral("advance"), advanceText},
            {QStringLiteral("switches"), on}};
}

StageService::StageService(const StageModel &model, StageRemoteHost &host,
                           const MonotonicClock &clock, QObject *parent)
    : QObject(parent), m_model(model), m_host(host), m_lan(clock, this) {
    LanService::Route viewer;
    viewer.prefix = QByteArrayLiteral("v");
    // Maps a token to its holder; run treats holder 0 as a page no longer held.
    viewer.holderFor = [this](const QString &token) { return m_viewerTokens.holderFor(token); };
    viewer.page = page(QStringLiteral("stage.html"));
    viewer.readOnly = true;
    viewer.opened = [this](QWebSocket *socket, int) {
        // The current view is sent at once, so a new page does not wait for the next change.
        LanService::send(socket, m_model.view().toJson());
        emit connectionsChanged();
    };
    viewer.closed = [this](QWebSocket *, int) { emit connectionsChanged(); };
    viewer.tooFast = kTooFast;
    // The route index is kept for broadcasts, socket counts and closeHolder.
    m_viewerRoute = m_lan.addRoute(std::move(viewer));

    LanService::Route control;
    control.prefix = QByteArrayLiteral("c");
    control.holderFor = [this](const QString &token) { return m_controlTokens.holderFor(token); };
    control.page = page(QStringLiteral("stage.html"));
    control.opened = [this](QWebSocket *socket, int) {
        // The hello comes first, so the page has the stop question, the captions and the maximum
        // before the view and controls arrive.
        LanService::send(socket, {{QStringLiteral("type"), QStringLiteral("hello")},
                                  {QStringLiteral("stopQuestion"), MeetingTimer::stopQuestion()},
                                  {QStringLiteral("pauseCaption"), MeetingTimer::pauseCaption()},
                                  {QStringLiteral("resumeCaption"), MeetingTimer::resumeCaption()},
                                  {QStringLiteral("maxMinutes"), MeetingTimer::kMaxMinutes}});
        LanService::send(socket, m_model.view().toJson());
        LanService::send(socket, m_host.remoteControls().toJson());
        emit connectionsChanged();
    };
    control.received = [this](QWebSocket *socket, int, const QJsonObject &message) {
        received(socket, message);
    };
    control.closed = [this](QWebSocket *, int) { emit connectionsChanged(); };
    control.tooFast = kTooFast;
    m_controlRoute = m_lan.addRoute(std::move(control));

    // Every model change goes out through sendStage, which sends nothing while stopped.
    connect(&m_model, &StageModel::changed, this, &StageService::sendStage);
}

StageService::~StageService() {
    // Stopped while the object is whole, since the route callbacks capture this and use its
    // members.
    m_lan.stop();
}

bool StageService::start(const QHostAddress &address, quint16 port) {
    // A second start succeeds without restarting, so the port stays the same.
    if (isRunning())
        return true;
    if (!m_lan.start(address, port))
        return false;
    // Snapshot of the controls, so the first refreshControls after a start broadcasts only a real
    // change.
    m_lastControls = m_host.remoteControls().toJson();
    emit connectionsChanged();
    return true;
}

void StageService::stop() {
    const bool was = isRunning();
    m_lan.stop();
    // Signals only if the service was actually running.
    if (was)
        emit connectionsChanged();
}

QString StageService::viewerPath() const {
    // Built from holder 1's token, so it changes after renewViewer.
    return QStringLiteral("/v/") + m_viewerTokens.token(1);
}

QString StageService::controlPath() const {
    return QStringLiteral("/c/") + m_controlTokens.token(1);
}

void StageService::renewViewer() {
    m_viewerTokens.renew(1);
    // The old token's pages are closed with kCloseTokenInvalid and the kRenewed reason.
    m_lan.closeHolder(m_viewerRoute, 1, LanService::kCloseTokenInvalid, kRenewed);
    emit connectionsChanged();
}

void StageService::renewControl() {
    m_controlTokens.renew(1);
    m_lan.closeHolder(m_controlRoute, 1, LanService::kCloseTokenInvalid, kRenewed);
    emit connectionsChanged();
}

int StageService::viewers() const {
    return int(m_lan.sockets(m_viewerRoute).size());
}

int StageService::controllers() const {
    return int(m_lan.sockets(m_controlRoute).size());
}

void StageService::sendStage() {
    // Pages that connect later get the current view when they open.
    if (!isRunning())
        return;
    // Written out once for all the lectern pages, once for the chair's.
    const QJsonObject view = m_model.view().toJson();
    m_lan.broadcast(m_viewerRoute, view);
    m_lan.broadcast(m_controlRoute, view);
}

void StageService::refreshControls() {
    if (!isRunning())
        return;
    const QJsonObject controls = m_host.remoteControls().toJson();
    // Compares whole JSON objects, so any changed field, a switch for one, triggers a broadcast.
    if (controls == m_lastControls)
        return;
    m_lastControls = controls;
    m_lan.broadcast(m_controlRoute, controls);
}

void StageService::received(QWebSocket *socket, const QJsonObject &message) {
    const QString type = message.value(QStringLiteral("type")).toString();
    // Only the control route passes messages here. An unknown type is refused at once, without
    // waiting for a hold.
    if (type != QLatin1String("command") && type != QLatin1String("set")) {
        LanService::send(socket, {{QStringLiteral("type"), QStringLiteral("refused")},
                                  {QStringLiteral("reason"), kNotUnderstood}});
        return;
    }
    // During a flash the command waits, and runs in order once the flash is over.
    HoldGate::run(
        [this, self = QPointer<StageService>(this), alive = QPointer<QWebSocket>(socket), message] {
            // The service may be destroyed while the command waits; the socket's QPointer turns
            // null if the socket goes, which run checks.
            if (!self)
                return;
            run(alive, message);
        });
}

void StageService::run(QWebSocket *socket, const QJsonObject &message) {
    const QString type = message.value(QStringLiteral("type")).toString();
    QString refusal;
    if (type == QLatin1String("command")) {
        const QString name = message.value(QStringLiteral("name")).toString();
        // Only these four names reach the host; any other name is refused as not understood.
        if (name == QLatin1String("start") || name == QLatin1String("pause") ||
            name == QLatin1String("resume") || name == QLatin1String("stop"))
            refusal = m_host.remoteCommand(name);
        else
            refusal = kNotUnderstood;
    } else {
        const QString field = message.value(QStringLiteral("field")).toString();
        const QJsonValue value = message.value(QStringLiteral("value"));
        if (field == QLatin1String("limit") || field == QLatin1String("advance")) {
            const int minutes = minutesOf(value);
            // A bad number is refused without calling the host.
            if (minutes < 0)
                refusal = kBadNumber;
            else
                refusal = field == QLatin1String("limit") ? m_host.remoteLimit(minutes)
                                                          : m_host.remoteAdvance(minutes);
        } else if (field.startsWith(QLatin1String("switch")) && field.size() == 7 &&
                   field.at(6) >= QLatin1Char('1') && field.at(6) <= QLatin1Char('4') &&
                   value.isBool()) {
            // "switch3" gives '3' - '1' = 2, the third switch. A value that is not a boolean falls
            // through to not understood.
            refusal = m_host.remoteSwitch(field.at(6).unicode() - '1', value.toBool());
        } else {
            refusal = kNotUnderstood;
        }
    }
    // The window's state after the command, whatever became of it.
    refreshControls();
    // The page may have gone while the command waited.
    if (!socket || m_lan.holderOf(socket) == 0)
        return;
    // The answer is "done" if the host returned an empty text, else "refused" with its reason. A
    // numeric "ref" is echoed back unchanged.
    QJsonObject answer{{QStringLiteral("type"),
                        refusal.isEmpty() ? QStringLiteral("done") : QStringLiteral("refused")}};
    if (!refusal.isEmpty())
        answer.insert(QStringLiteral("reason"), refusal);
    const QJsonValue ref = message.value(QStringLiteral("ref"));
    if (ref.isDouble())
        answer.insert(QStringLiteral("ref"), ref);
    LanService::send(socket, answer);
    // A refused page gets the window's state again, so that it shows what holds now.
    if (!refusal.isEmpty())
        LanService::send(socket, m_host.remoteControls().toJson());
}
