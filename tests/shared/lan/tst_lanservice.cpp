// The LAN service's routes over real sockets on 127.0.0.1: each route knows only its own
// tokens, a read-only route never passes a message on, a broadcast reaches every connection of
// its route and no other, and a holder's connections can be cut off.

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>
#include <memory>

#include "mock/fakeclock.h"
#include "shared/lan/lanservice.h"
#include "shared/lan/tokenset.h"

namespace {

// Sends a bare GET and returns everything the service wrote until it closed, or empty if no
// connection was made in 5 s.
QByteArray rawGet(quint16 port, const QByteArray &path) {
    QTcpSocket socket;
    QByteArray answer;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { answer += socket.readAll(); });
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return QByteArray();
    socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    (void)QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; },
                          5000);
    answer += socket.readAll();
    return answer;
}

// Status code from the answer's first line, or 0 if it has none.
int statusOf(const QByteArray &answer) {
    const QList<QByteArray> first = answer.left(answer.indexOf("\r\n")).split(' ');
    return first.size() >= 2 ? first.at(1).toInt() : 0;
}

// Records what a WebSocket receives and how it was closed, for the tests to poll.
struct Client {
    std::unique_ptr<QWebSocket> socket = std::make_unique<QWebSocket>();
    QList<QJsonObject> messages;
    bool connected = false;
    bool closed = false;
    int closeCode = -1;

    Client() {
        QObject::connect(socket.get(), &QWebSocket::textMessageReceived, [this](const QString &t) {
            messages.append(QJsonDocument::fromJson(t.toUtf8()).object());
        });
        QObject::connect(socket.get(), &QWebSocket::connected, [this] { connected = true; });
        QObject::connect(socket.get(), &QWebSocket::disconnected, [this] {
            closed = true;
            closeCode = socket->closeCode();
        });
    }
    ~Client() {
        if (socket->state() == QAbstractSocket::ConnectedState) {
            socket->close();
            (void)QTest::qWaitFor([this] { return closed; }, 2000);
        }
    }
    bool open(quint16 port, const QString &path) {
        socket->open(QUrl(QStringLiteral("ws://127.0.0.1:%1%2/ws").arg(port).arg(path)));
        return QTest::qWaitFor([this] { return connected || closed; }, 5000) && connected;
    }
    void send(const QJsonObject &message) {
        socket->sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson()));
    }
};

}  // namespace

// Each test gets a fresh LanService with two routes: a read-only viewer route under v and a
// control route under c, each checking tokens against its own TokenSet.
class TestLanService : public QObject {
    Q_OBJECT

    FakeClock m_clock;
    // Each TokenSet holds one holder; path builds a route's address from holder 1's token.
    std::unique_ptr<TokenSet> m_viewerTokens;
    std::unique_ptr<TokenSet> m_controlTokens;
    std::unique_ptr<LanService> m_service;
    // Route ids returned by addRoute, passed to broadcast, closeHolder and sockets.
    int m_viewer = -1;
    int m_control = -1;
    // Messages passed on through either route's received callback; the read-only route must leave
    // this empty.
    QList<QJsonObject> m_received;
    // Connections accepted by the service, counted across both routes.
    int m_opened = 0;

    quint16 port() const { return m_service->port(); }
    QString path(const char *prefix, const TokenSet &tokens) const {
        // Prefix v and token T give /v/T; Client::open appends /ws for the socket.
        return QStringLiteral("/%1/%2").arg(QLatin1String(prefix), tokens.token(1));
    }

private slots:
    void init() {
        m_clock.now = 0;
        m_received.clear();
        m_opened = 0;
        m_viewerTokens = std::make_unique<TokenSet>(1);
        m_controlTokens = std::make_unique<TokenSet>(1);
        m_service = std::make_unique<LanService>(m_clock);
        LanService::Route viewer;
        viewer.prefix = "v";
        viewer.holderFor = [this](const QString &t) { return m_viewerTokens->holderFor(t); };
        viewer.page = "<p>viewer</p>";
        viewer.readOnly = true;
        viewer.opened = [this](QWebSocket *, int) { ++m_opened; };
        viewer.received = [this](QWebSocket *, int, const QJsonObject &m) { m_received << m; };
        m_viewer = m_service->addRoute(viewer);
        LanService::Route control;
        control.prefix = "c";
        control.holderFor = [this](const QString &t) { return m_controlTokens->holderFor(t); };
        control.page = "<p>control</p>";
        control.opened = [this](QWebSocket *, int) { ++m_opened; };
        control.received = [this](QWebSocket *, int, const QJsonObject &m) { m_received << m; };
        m_control = m_service->addRoute(control);
        QVERIFY(m_service->start(QHostAddress::LocalHost));
    }
    // Drops the service after each test; init builds a new one.
    void cleanup() { m_service.reset(); }

    void eachRouteTakesOnlyItsOwnTokens() {
        QCOMPARE(statusOf(rawGet(port(), path("v", *m_viewerTokens).toLatin1())), 200);
        QCOMPARE(statusOf(rawGet(port(), path("c", *m_controlTokens).toLatin1())), 200);
        // A token valid on one route is refused with 403 on the other.
        QCOMPARE(statusOf(rawGet(port(), path("c", *m_viewerTokens).toLatin1())), 403);
        QCOMPARE(statusOf(rawGet(port(), path("v", *m_controlTokens).toLatin1())), 403);
        Client crossed;
        // The WebSocket upgrade with a crossed token is refused too, and no opened callback runs.
        QVERIFY(!crossed.open(port(), path("c", *m_viewerTokens)));
        QCOMPARE(m_opened, 0);
    }

    void aViewerCannotSendAnything() {
        Client viewer;
        QVERIFY(viewer.open(port(), path("v", *m_viewerTokens)));
        // A ping is answered with pong even on the read-only route.
        viewer.send({{QStringLiteral("type"), QStringLiteral("ping")}});
        QVERIFY2(QTest::qWaitFor([&] { return !viewer.messages.isEmpty(); }, 5000),
                 "no answer to a ping");
        QCOMPARE(viewer.messages.first().value(QStringLiteral("type")).toString(),
                 QStringLiteral("pong"));
        // Any other message from a viewer closes its connection with CloseCodePolicyViolated and
        // never reaches received.
        viewer.send({{QStringLiteral("type"), QStringLiteral("start")}});
        QVERIFY2(QTest::qWaitFor([&] { return viewer.closed; }, 5000),
                 "the viewer's connection stayed open after it sent a command");
        QCOMPARE(viewer.closeCode, int(QWebSocketProtocol::CloseCodePolicyViolated));
        QVERIFY(m_received.isEmpty());

        Client control;
        QVERIFY(control.open(port(), path("c", *m_controlTokens)));
        control.send({{QStringLiteral("type"), QStringLiteral("start")}});
        QVERIFY2(QTest::qWaitFor([&] { return !m_received.isEmpty(); }, 5000),
                 "the control route's message never arrived");
        QCOMPARE(m_received.first().value(QStringLiteral("type")).toString(),
                 QStringLiteral("start"));
    }

    void aBroadcastReachesEveryConnectionOfItsRouteOnly() {
        std::vector<std::unique_ptr<Client>> viewers;
        for (int i = 0; i < 3; ++i) {
            viewers.push_back(std::make_unique<Client>());
            QVERIFY(viewers.back()->open(port(), path("v", *m_viewerTokens)));
        }
        Client control;
        QVERIFY(control.open(port(), path("c", *m_controlTokens)));
        // Waits until the service has counted all four connections, so the broadcast does not run
        // before they are registered.
        QVERIFY(QTest::qWaitFor([&] { return m_opened == 4; }, 5000));
        const QJsonObject tick{{QStringLiteral("type"), QStringLiteral("tick")},
                               {QStringLiteral("text"), QStringLiteral("<b>05:00</b>")}};
        // broadcast returns how many sockets it sent to: the three viewers, not the control
        // connection.
        QCOMPARE(m_service->broadcast(m_viewer, tick), 3);
        for (const auto &viewer : viewers) {
            QVERIFY2(QTest::qWaitFor([&] { return !viewer->messages.isEmpty(); }, 5000),
                     "a viewer never got the broadcast");
            QCOMPARE(viewer->messages.first(), tick);
        }
        // The control client's only message is the pong, showing the tick never reached it.
        control.send({{QStringLiteral("type"), QStringLiteral("ping")}});
        QVERIFY(QTest::qWaitFor([&] { return !control.messages.isEmpty(); }, 5000));
        QCOMPARE(control.messages.size(), 1);
        QCOMPARE(control.messages.first().value(QStringLiteral("type")).toString(),
                 QStringLiteral("pong"));
    }

    void renewingCutsTheHolderOff() {
        Client control;
        const QString old = path("c", *m_controlTokens);
        QVERIFY(control.open(port(), old));
        // Renewing replaces holder 1's token; closeHolder then closes that holder's open
        // connections with the given code.
        m_controlTokens->renew(1);
        m_service->closeHolder(m_control, 1, LanService::kCloseTokenInvalid);
        QVERIFY2(QTest::qWaitFor([&] { return control.closed; }, 5000),
                 "the old address's connection stayed open");
        QCOMPARE(control.closeCode, LanService::kCloseTokenInvalid);
        // No control socket remains, and the old address now gets 403 for both the page and the
        // socket.
        QVERIFY(m_service->sockets(m_control).empty());
        QCOMPARE(statusOf(rawGet(port(), old.toLatin1())), 403);
        Client again;
        QVERIFY(!again.open(port(), old));
    }
};

QTEST_GUILESS_MAIN(TestLanService)
#include "tst_lanservice.moc"
