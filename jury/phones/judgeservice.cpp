#include "judgeservice.h"

#include <QFile>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkInterface>
#include <QTcpSocket>
#include <QWebSocket>
#include <cmath>

#include "jury/phones/phonescore.h"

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

// Strikes past the limit before a connection that keeps sending is closed.
constexpr int kStrikeLimit = 20;

// Addresses carry the tokens: the server's and the socket layer's own messages, which some
// configurations would print, never reach the log.
QLoggingCategory::CategoryFilter g_previousFilter = nullptr;
void quietNetworkCategories(QLoggingCategory *category) {
    if (g_previousFilter)
        g_previousFilter(category);
    const char *name = category->categoryName();
    if (qstrncmp(name, "qt.httpserver", 13) == 0 || qstrncmp(name, "qt.websockets", 13) == 0 ||
        qstrncmp(name, "qt.network", 10) == 0) {
        category->setEnabled(QtDebugMsg, false);
        category->setEnabled(QtInfoMsg, false);
        category->setEnabled(QtWarningMsg, false);
    }
}

QByteArray phonePage() {
    loadPhonePage();
    QFile page(QStringLiteral(":/phones/judgepage.html"));
    if (!page.open(QIODevice::ReadOnly))
        return QByteArray();
    return page.readAll();
}

}  // namespace

JudgeService::JudgeService(JudgeServiceHost &host, const MonotonicClock &clock, QObject *parent)
    : QObject(parent),
      m_host(host),
      m_clock(clock),
      m_peerCheck(&JudgeService::onLocalNetwork),
      m_addresses(clock, m_limits.requestBurst, m_limits.requestsPerSecond,
                  m_limits.addressesTracked) {
    static const bool quiet = [] {
        g_previousFilter = QLoggingCategory::installFilter(quietNetworkCategories);
        return true;
    }();
    Q_UNUSED(quiet);
    for (int i = 0; i < JudgeCount; ++i)
        m_names[i] = QStringLiteral("%1号评委").arg(i + 1);
}

JudgeService::~JudgeService() {
    stop();
}

bool JudgeService::start(const QHostAddress &address, quint16 port) {
    if (isRunning())
        return true;
    m_error.clear();
    m_http = new QHttpServer(this);
    const QByteArray page = phonePage();
    m_http->route(QStringLiteral("/j/<arg>"), [this, page](const QString &token) {
        // The gate has already refused every other token; this is the second look.
        if (m_tokens.judgeFor(token) == 0)
            return QHttpServerResponse(QHttpServerResponder::StatusCode::Forbidden);
        QHttpServerResponse response(QByteArrayLiteral("text/html; charset=utf-8"), page);
        response.setHeader(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-store"));
        response.setHeader(QByteArrayLiteral("Referrer-Policy"), QByteArrayLiteral("no-referrer"));
        response.setHeader(QByteArrayLiteral("X-Content-Type-Options"),
                           QByteArrayLiteral("nosniff"));
        response.setHeader(QByteArrayLiteral("Content-Security-Policy"),
                           QByteArrayLiteral("default-src 'none'; style-src 'unsafe-inline'; "
                                             "script-src 'unsafe-inline'; connect-src 'self'; "
                                             "img-src data:; base-uri 'none'; form-action 'none'; "
                                             "frame-ancestors 'none'"));
        return response;
    });
    // The server hands an upgrade to its WebSocket side only once a route has taken the request;
    // this one takes it and answers nothing, as the handshake answers for it. The gate has
    // already checked the token.
    m_http->route(QStringLiteral("/j/<arg>/ws"),
                  [](const QString &, const QHttpServerRequest &, QHttpServerResponder &&) {});
    connect(m_http, &QHttpServer::newWebSocketConnection, this, &JudgeService::acceptWebSockets);
    m_gate = new RequestGate(
        [this](const RequestHead &head, const QHostAddress &peer) { return decide(head, peer); },
        [this](const QHostAddress &peer) { return !m_peerCheck || m_peerCheck(peer); }, this);
    m_gate->setCaps({m_limits.connections, m_limits.connectionsPerAddress, m_limits.headTimeoutMs});
    if (!m_gate->listen(address, port)) {
        m_error = m_gate->errorString();
        stop();
        return false;
    }
    m_http->bind(m_gate);
    m_addresses.clear();
    emit judgesChanged();
    return true;
}

void JudgeService::stop() {
    const bool wasRunning = isRunning();
    for (auto &entry : m_phones) {
        QWebSocket *socket = entry.first;
        socket->disconnect(this);
        socket->close(QWebSocketProtocol::CloseCodeGoingAway);
        socket->deleteLater();
    }
    m_phones.clear();
    if (m_gate)
        m_gate->close();
    delete m_http;
    m_http = nullptr;
    delete m_gate;
    m_gate = nullptr;
    if (wasRunning)
        emit judgesChanged();
}

bool JudgeService::isRunning() const {
    return m_gate && m_gate->isListening();
}

quint16 JudgeService::port() const {
    return isRunning() ? m_gate->serverPort() : 0;
}

bool JudgeService::onLocalNetwork(const QHostAddress &peer) {
    if (peer.isLoopback())
        return true;
    bool mapped = false;
    const QHostAddress v4(peer.toIPv4Address(&mapped));
    const QHostAddress address = mapped ? v4 : peer;
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
        if (!(interface.flags() & QNetworkInterface::IsUp))
            continue;
        for (const QNetworkAddressEntry &entry : interface.addressEntries()) {
            if (entry.prefixLength() > 0 && address.isInSubnet(entry.ip(), entry.prefixLength()))
                return true;
        }
    }
    return false;
}

int JudgeService::judgeForPath(const QByteArray &path, bool *webSocket) const {
    // "/j/<token>" for the page, "/j/<token>/ws" for the judge's connection.
    *webSocket = false;
    if (!path.startsWith("/j/"))
        return 0;
    QByteArray token = path.mid(3);
    if (token.endsWith("/ws")) {
        token.chop(3);
        *webSocket = true;
    }
    return m_tokens.judgeFor(QString::fromLatin1(token));
}

void JudgeService::setLimits(const Limits &limits) {
    m_limits = limits;
    m_addresses = AddressLimiter(m_clock, limits.requestBurst, limits.requestsPerSecond,
                                 limits.addressesTracked);
    if (m_gate)
        m_gate->setCaps({limits.connections, limits.connectionsPerAddress, limits.headTimeoutMs});
}

int JudgeService::openConnections() const {
    return m_gate ? m_gate->openConnections() : 0;
}

int JudgeService::decide(const RequestHead &head, const QHostAddress &peer) {
    if (!m_addresses.take(RequestGate::addressKey(peer)))
        return 429;
    bool webSocketPath = false;
    const int judge = judgeForPath(head.path, &webSocketPath);
    if (judge == 0)
        return 403;
    if (webSocketPath != head.wantsWebSocket())
        return webSocketPath ? 400 : 403;
    if (head.method != "GET")
        return 405;
    if (head.wantsWebSocket()) {
        // A page of another site cannot borrow the judge's connection.
        const QByteArray origin = head.headers.value("origin");
        if (!origin.isEmpty()) {
            const QByteArray host = head.headers.value("host");
            if (origin != "http://" + host)
                return 403;
        }
    }
    return 0;
}

void JudgeService::acceptWebSockets() {
    while (m_http && m_http->hasPendingWebSocketConnections()) {
        QWebSocket *socket = m_http->nextPendingWebSocketConnection().release();
        socket->setParent(this);
        // Open now: no longer held to the deadline for finishing a request; counted until closed.
        if (m_gate)
            m_gate->webSocketOpened(socket->peerAddress(), socket->peerPort());
        socket->setMaxAllowedIncomingFrameSize(kMaxMessageBytes);
        socket->setMaxAllowedIncomingMessageSize(kMaxMessageBytes);
        bool webSocketPath = false;
        const int judge = judgeForPath(socket->requestUrl().path().toLatin1(), &webSocketPath);
        if (judge == 0 || !webSocketPath) {
            socket->close(static_cast<QWebSocketProtocol::CloseCode>(kCloseTokenInvalid));
            socket->deleteLater();
            continue;
        }
        // One live connection per judge: the newest one, as a phone that wakes up reconnects
        // before the old connection has been noticed dead.
        cutOff(judge, kCloseReplaced, kReplaced);
        Phone phone;
        phone.socket = socket;
        phone.judge = judge;
        phone.limiter = std::make_unique<RateLimiter>(m_clock, m_limits.messageBurst,
                                                      m_limits.messagesPerSecond);
        m_phones.emplace(socket, std::move(phone));
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, socket](const QString &text) { received(socket, text); });
        connect(socket, &QWebSocket::binaryMessageReceived, this,
                [socket] { socket->close(QWebSocketProtocol::CloseCodeDatatypeNotSupported); });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            const auto it = m_phones.find(socket);
            if (it != m_phones.end()) {
                m_phones.erase(it);
                socket->deleteLater();
                emit judgesChanged();
            }
        });
        sendHello(socket, judge);
        emit judgesChanged();
    }
}

QWebSocket *JudgeService::socketOf(int judge) const {
    for (const auto &entry : m_phones) {
        if (entry.second.judge == judge)
            return entry.first;
    }
    return nullptr;
}

JudgeService::Phone *JudgeService::phoneOf(QWebSocket *socket) {
    const auto it = m_phones.find(socket);
    return it == m_phones.end() ? nullptr : &it->second;
}

void JudgeService::received(QWebSocket *socket, const QString &text) {
    Phone *phone = phoneOf(socket);
    if (!phone)
        return;
    if (!phone->limiter->take()) {
        if (++phone->strikes > kStrikeLimit) {
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
            return;
        }
        send(socket, {{QStringLiteral("type"), QStringLiteral("refused")},
                      {QStringLiteral("reason"), kTooFast}});
        return;
    }
    phone->strikes = 0;
    const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString type = message.value(QStringLiteral("type")).toString();
    if (type == QLatin1String("ping")) {
        send(socket, {{QStringLiteral("type"), QStringLiteral("pong")}});
    } else if (type == QLatin1String("submit")) {
        submit(socket, phone->judge, message);
    } else {
        send(socket, {{QStringLiteral("type"), QStringLiteral("refused")},
                      {QStringLiteral("reason"), kNotUnderstood}});
    }
}

void JudgeService::submit(QWebSocket *socket, int judge, const QJsonObject &message) {
    const QJsonValue ref = message.value(QStringLiteral("ref"));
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
    QPointer<QWebSocket> alive(socket);
    m_host.submitScore(judge, seq, value,
                       [this, alive, judge, seq, value, ref](const SubmitOutcome &outcome) {
                           if (outcome.accepted && seq == m_item.seq) {
                               m_submitted[judge - 1] = value;
                               emit judgesChanged();
                           }
                           if (!alive || !m_phones.count(alive.data()))
                               return;
                           QJsonObject answer;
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
    socket->sendTextMessage(
        QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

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
    if (theme == m_theme && judgeNames == m_names)
        return;
    m_theme = theme;
    m_names = judgeNames;
    for (const auto &entry : m_phones)
        sendHello(entry.first, entry.second.judge);
    emit judgesChanged();
}

QString JudgeService::judgeName(int judge) const {
    return judge >= 1 && judge <= JudgeCount ? m_names[judge - 1] : QString();
}

void JudgeService::setItem(const PhoneItem &item) {
    const bool anew = item.seq != m_item.seq;
    m_item = item;
    if (anew)
        m_submitted.fill(QString());
    for (const auto &entry : m_phones)
        send(entry.first, {{QStringLiteral("type"), QStringLiteral("item")},
                           {QStringLiteral("item"), itemJson()},
                           {QStringLiteral("submitted"), m_submitted[entry.second.judge - 1]}});
    if (anew)
        emit judgesChanged();
}

void JudgeService::cutOff(int judge, int code, const QString &reason) {
    QWebSocket *socket = socketOf(judge);
    if (!socket)
        return;
    m_phones.erase(socket);
    socket->disconnect(this);
    socket->close(static_cast<QWebSocketProtocol::CloseCode>(code), reason);
    socket->deleteLater();
}

void JudgeService::renewToken(int judge) {
    if (judge < 1 || judge > JudgeCount)
        return;
    m_tokens.renew(judge);
    cutOff(judge, kCloseTokenInvalid, kRenewed);
    emit judgesChanged();
}

void JudgeService::renewAllTokens() {
    m_tokens.renewAll();
    for (int judge = 1; judge <= JudgeCount; ++judge)
        cutOff(judge, kCloseTokenInvalid, kRenewed);
    emit judgesChanged();
}

QString JudgeService::pagePath(int judge) const {
    return QStringLiteral("/j/") + m_tokens.token(judge);
}

bool JudgeService::isConnected(int judge) const {
    return socketOf(judge) != nullptr;
}

QString JudgeService::submitted(int judge) const {
    return judge >= 1 && judge <= JudgeCount ? m_submitted[judge - 1] : QString();
}
