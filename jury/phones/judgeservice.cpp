/*
 * Serves each judge's phone page and WebSocket on one route of a LanService. The route maps the
 * token in each path to a judge number through JudgeTokens. A new connection replaces the judge's
 * older ones and gets a hello with the theme, names, item and the value already given. setItem and
 * setEvent push changes to every open socket. A submission is checked against the item on display,
 * then handed to JudgeServiceHost::submitScore. The answer arrives through a callback, which may
 * run later, and reaches the phone only if its socket still belongs to a judge. judgesChanged
 * tells the board to redraw.
 */
#include "judgeservice.h"

#include <QFile>
#include <QJsonObject>
#include <QPointer>
#include <QWebSocket>
#include <cmath>

#include "jury/phones/phonescore.h"
#include "shared/lan/localnetwork.h"

// Q_INIT_RESOURCE cannot be used inside a namespace, so the call sits in a file-level function
// that the anonymous namespace calls.
static void loadPhonePage() {
    Q_INIT_RESOURCE(phones);
}

namespace {

const QString kStaleItem = QStringLiteral("当前项目已切换或刷新，请按当前项目重新提交评分。");
const QString kClosedItem = QStringLiteral("本项目已完成数据统计，不能再修改评分。");
const QString kNoItem = QStringLiteral("暂无评审项目，请稍候。");
const QString kTooFast = QStringLiteral("提交过于频繁，请稍后再试。");
const QString kNotUnderstood = QStringLiteral("无法识别的请求，请刷新页面。");
const QString kRenewed = QStringLiteral("链接已更换，请向工作人员索取新的二维码。");
const QString kReplaced = QStringLiteral("此评委已在另一部手机或另一页面上打开。");

// Read once, when the route is built; an empty array is returned if the resource cannot be opened.
QByteArray phonePage() {
    loadPhonePage();
    QFile page(QStringLiteral(":/phones/judgepage.html"));
    if (!page.open(QIODevice::ReadOnly))
        return QByteArray();
    return page.readAll();
}

}  // namespace

JudgeService::JudgeService(JudgeServiceHost &host, const MonotonicClock &clock, QObject *parent)
    : QObject(parent), m_host(host), m_lan(clock, this) {
    // The defaults equal the board's number labels, so the board shows only the number until
    // setEvent supplies names.
    for (int i = 0; i < JudgeCount; ++i)
        m_names[i] = QStringLiteral("%1号评委").arg(i + 1);
    LanService::Route route;
    // "/j/<token>" for the page, "/j/<token>/ws" for the judge's connection.
    route.prefix = QByteArrayLiteral("j");
    // Turns the token in a request path into a judge number, with 0 meaning no judge.
    route.holderFor = [this](const QString &token) { return m_tokens.judgeFor(token); };
    route.page = phonePage();
    route.opened = [this](QWebSocket *socket, int judge) { opened(socket, judge); };
    route.received = [this](QWebSocket *socket, int judge, const QJsonObject &message) {
        received(socket, judge, message);
    };
    // A closed connection only redraws the board; the judge's submitted value is kept.
    route.closed = [this](QWebSocket *, int) { emit judgesChanged(); };
    route.tooFast = kTooFast;
    // The route id is needed later to list and close this route's sockets.
    m_route = m_lan.addRoute(std::move(route));
}

JudgeService::~JudgeService() {
    stop();
}

bool JudgeService::start(const QHostAddress &address, quint16 port) {
    // Already running: returns true without restarting or signalling.
    if (isRunning())
        return true;
    if (!m_lan.start(address, port))
        return false;
    emit judgesChanged();
    return true;
}

void JudgeService::stop() {
    const bool wasRunning = isRunning();
    m_lan.stop();
    // Signals only on a real transition, so a repeated stop, such as the one in the destructor,
    // does not redraw the board.
    if (wasRunning)
        emit judgesChanged();
}

bool JudgeService::onLocalNetwork(const QHostAddress &peer) {
    return LocalNetwork::contains(peer);
}

void JudgeService::opened(QWebSocket *socket, int judge) {
    // One live connection per judge: the newest one, as a phone that wakes up reconnects
    // before the old connection has been noticed dead.
    for (QWebSocket *older : m_lan.sockets(m_route, judge)) {
        if (older != socket)
            m_lan.close(older, kCloseReplaced, kReplaced);
    }
    // The hello carries the current item and any value this judge already submitted for it, so a
    // reconnecting phone picks up where it was.
    sendHello(socket, judge);
    emit judgesChanged();
}

QWebSocket *JudgeService::socketOf(int judge) const {
    const std::vector<QWebSocket *> sockets = m_lan.sockets(m_route, judge);
    // The first listed socket, or null when the judge has none.
    return sockets.empty() ? nullptr : sockets.front();
}

void JudgeService::received(QWebSocket *socket, int judge, const QJsonObject &message) {
    const QString type = message.value(QStringLiteral("type")).toString();
    if (type == QLatin1String("submit")) {
        submit(socket, judge, message);
    } else {
        send(socket, {{QStringLiteral("type"), QStringLiteral("refused")},
                      {QStringLiteral("reason"), kNotUnderstood}});
    }
}

void JudgeService::submit(QWebSocket *socket, int judge, const QJsonObject &message) {
    const QJsonValue ref = message.value(QStringLiteral("ref"));
    // Each refusal carries the current item, so the phone can show what is on display now. It also
    // echoes ref when the phone sent one, so the phone can match the answer to its request.
    auto refuse = [this, socket, ref](const QString &reason) {
        QJsonObject answer{{QStringLiteral("type"), QStringLiteral("refused")},
                           {QStringLiteral("reason"), reason},
                           {QStringLiteral("item"), itemJson()}};
        if (!ref.isUndefined())
            answer.insert(QStringLiteral("ref"), ref);
        send(socket, answer);
    };
    const QJsonValue itemValue = message.value(QStringLiteral("item"));
    const QString value = message.value(QStringLiteral("value")).toString();
    // Checks run in this order: malformed item field, invalid value, no item, stale item, closed
    // item. The first that fails decides the reason.
    if (!itemValue.isDouble()) {
        refuse(kNotUnderstood);
        return;
    }
    const QString problem = PhoneScore::problem(value);
    if (!problem.isEmpty()) {
        refuse(problem);
        return;
    }
    if (!m_item.present) {
        refuse(kNoItem);
        return;
    }
    // Only a whole number in the range of display numbers can name the item on display.
    const double sent = itemValue.toDouble();
    // The range check keeps the cast to quint64 defined before comparing. With seq 7 on display, 7
    // passes, while 7.5 and -1 are both refused as stale.
    if (!(sent >= 0 && sent <= 9007199254740992.0) || sent != std::floor(sent) ||
        static_cast<quint64>(sent) != m_item.seq) {
        refuse(kStaleItem);
        return;
    }
    const auto seq = static_cast<quint64>(sent);
    if (m_item.closed) {
        refuse(kClosedItem);
        return;
    }
    // The host may answer after the socket is gone; the QPointer is null then, so the callback
    // never touches a deleted socket.
    QPointer<QWebSocket> alive(socket);
    m_host.submitScore(judge, seq, value,
                       [this, alive, judge, seq, value, ref](const SubmitOutcome &outcome) {
                           // The value is stored only if the item is still the one scored. If
                           // setItem moved on meanwhile, it has already cleared the values, and
                           // this one must not reappear.
                           if (outcome.accepted && seq == m_item.seq) {
                               m_submitted[judge - 1] = value;
                               emit judgesChanged();
                           }
                           // No answer goes to a socket that no longer belongs to a judge, such as
                           // one cut off by a token renewal.
                           if (!alive || m_lan.holderOf(alive.data()) == 0)
                               return;
                           QJsonObject answer;
                           // An accepted answer names the seq the score was taken for, while a
                           // refusal carries the item current at answer time.
                           if (outcome.accepted) {
                               answer = {{QStringLiteral("type"), QStringLiteral("accepted")},
                                         {QStringLiteral("value"), value},
                                         {QStringLiteral("item"), static_cast<double>(seq)}};
                           } else {
                               answer = {{QStringLiteral("type"), QStringLiteral("refused")},
                                         {QStringLiteral("reason"), outcome.message},
                                         {QStringLiteral("item"), itemJson()}};
                           }
                           if (!ref.isUndefined())
                               answer.insert(QStringLiteral("ref"), ref);
                           send(alive.data(), answer);
                       });
}

void JudgeService::send(QWebSocket *socket, const QJsonObject &message) {
    LanService::send(socket, message);
}

// seq goes out as a double because JSON numbers are doubles.
QJsonObject JudgeService::itemJson() const {
    return {{QStringLiteral("seq"), static_cast<double>(m_item.seq)},
            {QStringLiteral("present"), m_item.present},
            {QStringLiteral("name"), m_item.name},
            {QStringLiteral("publisher"), m_item.publisher},
            {QStringLiteral("closed"), m_item.closed}};
}

void JudgeService::sendHello(QWebSocket *socket, int judge) {
    send(socket, {{QStringLiteral("type"), QStringLiteral("hello")},
                  {QStringLiteral("judge"), judge},
                  {QStringLiteral("judgeName"), m_names[judge - 1]},
                  {QStringLiteral("theme"), m_theme},
                  {QStringLiteral("item"), itemJson()},
                  {QStringLiteral("submitted"), m_submitted[judge - 1]}});
}

void JudgeService::setEvent(const QString &theme,
                            const std::array<QString, JudgeCount> &judgeNames) {
    // An unchanged theme and unchanged names send nothing.
    if (theme == m_theme && judgeNames == m_names)
        return;
    m_theme = theme;
    m_names = judgeNames;
    // Every open phone gets a fresh hello, so its page shows the new theme and names at once.
    for (QWebSocket *socket : m_lan.sockets(m_route))
        sendHello(socket, m_lan.holderOf(socket));
    emit judgesChanged();
}

QString JudgeService::judgeName(int judge) const {
    return judge >= 1 && judge <= JudgeCount ? m_names[judge - 1] : QString();
}

void JudgeService::setItem(const PhoneItem &item) {
    // Values are cleared only when seq changes; sending the same seq again, e.g. to mark it
    // closed, keeps them.
    const bool anew = item.seq != m_item.seq;
    m_item = item;
    if (anew)
        m_submitted.fill(QString());
    // Each phone gets the item together with its own judge's value.
    for (QWebSocket *socket : m_lan.sockets(m_route))
        send(socket, {{QStringLiteral("type"), QStringLiteral("item")},
                      {QStringLiteral("item"), itemJson()},
                      {QStringLiteral("submitted"), m_submitted[m_lan.holderOf(socket) - 1]}});
    // The board is signalled only for a new item, since a change of name or closed alone leaves
    // its counts unchanged.
    if (anew)
        emit judgesChanged();
}

void JudgeService::cutOff(int judge, int code, const QString &reason) {
    m_lan.closeHolder(m_route, judge, code, reason);
}

void JudgeService::renewToken(int judge) {
    // Judge numbers outside 1 … JudgeCount are ignored.
    if (judge < 1 || judge > JudgeCount)
        return;
    m_tokens.renew(judge);
    // The token is replaced before the cut-off, so a phone reconnecting on the old address no
    // longer matches. kCloseTokenInvalid tells the page its address is gone.
    cutOff(judge, kCloseTokenInvalid, kRenewed);
    emit judgesChanged();
}

void JudgeService::renewAllTokens() {
    m_tokens.renewAll();
    for (int judge = 1; judge <= JudgeCount; ++judge)
        cutOff(judge, kCloseTokenInvalid, kRenewed);
    emit judgesChanged();
}

// For a judge outside the range the token is empty, and the path is just "/j/".
QString JudgeService::pagePath(int judge) const {
    return QStringLiteral("/j/") + m_tokens.token(judge);
}

bool JudgeService::isConnected(int judge) const {
    return socketOf(judge) != nullptr;
}

QString JudgeService::submitted(int judge) const {
    return judge >= 1 && judge <= JudgeCount ? m_submitted[judge - 1] : QString();
}
