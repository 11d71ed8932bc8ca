// The judges' phone service over real sockets on 127.0.0.1: addresses and tokens, the page, the
// WebSocket protocol (hello, item push, submissions, refusals), one connection per judge,
// renewal, reconnection and the limits on what a peer may send.

#include <QTest>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QDir>

#include "jury/phones/judgeservice.h"
#include "mock/fakeclock.h"
#include "phoneclient.h"

namespace {

// Stands in for the scoring window: it records every submission and answers at once with
// `outcome`, or, with `defer` set, keeps the callback in `deferred` so a test can answer later.
struct RecordingHost : JudgeServiceHost {
    struct Call {
        int judge;
        quint64 seq;
        QString value;
    };
    QList<Call> calls;
    // By default every submission is accepted with no message.
    SubmitOutcome outcome{true, QString()};
    bool defer = false;
    std::function<void(const SubmitOutcome &)> deferred;

    void submitScore(int judge, quint64 seq, const QString &value,
                     std::function<void(const SubmitOutcome &)> answer) override {
        calls.append({judge, seq, value});
        if (defer)
            deferred = answer;
        else
            answer(outcome);
    }
};

// The item the service shows; `seq` is the number phones must submit against.
PhoneItem item(quint64 seq, const QString &name, bool closed = false) {
    PhoneItem it;
    it.seq = seq;
    it.present = true;
    it.name = name;
    it.publisher = QStringLiteral("王五");
    it.closed = closed;
    return it;
}

// The handshake headers of a WebSocket upgrade, without the request line and Host; the key is a
// fixed sample.
const QByteArray kUpgradeHeaders =
    "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: "
    "dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";

// A second loopback address, so a peer can count as a different address from 127.0.0.1.
const QHostAddress kOtherAddress(QStringLiteral("127.0.0.2"));

// Judge 3 has a name and every other judge is shown as "n号评委".
std::array<QString, JudgeCount> names() {
    std::array<QString, JudgeCount> all;
    for (int i = 0; i < JudgeCount; ++i)
        all[i] = QStringLiteral("%1号评委").arg(i + 1);
    all[2] = QStringLiteral("张三");
    return all;
}

}  // namespace

// Every test gets a new service on a free loopback port, with the fake clock at 0, so the rate
// limits refill only when a test moves `m_clock.now` forward.
class TestJudgeService : public QObject {
    Q_OBJECT

    FakeClock m_clock;
    RecordingHost m_host;
    std::unique_ptr<JudgeService> m_service;

    quint16 port() const { return m_service->port(); }

private slots:
    void init() {
        m_clock.now = 0;
        // The host is reset before the new service is made, so calls and deferred answers from the
        // previous test are gone.
        m_host = RecordingHost();
        m_service = std::make_unique<JudgeService>(m_host, m_clock);
        m_service->setEvent(QStringLiteral("第三届歌手大赛"), names());
        m_service->setItem(item(7, QStringLiteral("青藏高原")));
        // Port 0 lets the system choose a free port, which `port()` then reads back.
        QVERIFY2(m_service->start(QHostAddress::LocalHost, 0),
                 qPrintable(m_service->errorString()));
        QVERIFY(port() != 0);
    }
    void cleanup() { m_service.reset(); }

    // Each judge's path is /j/ followed by 16 bytes in base64url, and no two judges share one.
    void tokensAreDistinctAndUnguessable() {
        QSet<QString> seen;
        for (int judge = 1; judge <= JudgeCount; ++judge) {
            const QString path = m_service->pagePath(judge);
            QVERIFY(path.startsWith(QLatin1String("/j/")));
            const QByteArray raw =
                QByteArray::fromBase64(path.mid(3).toLatin1(), QByteArray::Base64UrlEncoding);
            QCOMPARE(raw.size(), 16);
            seen.insert(path);
        }
        QCOMPARE(seen.size(), JudgeCount);
    }

    // Each row must be refused before any page is served; a path without a valid token gets 403.
    void pageNeedsAValidToken_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::newRow("no path") << getRequest("/") << 403;
        QTest::newRow("no token") << getRequest("/j/") << 403;
        // A token of the right length that no judge holds.
        QTest::newRow("wrong token") << getRequest("/j/AAAAAAAAAAAAAAAAAAAAAA") << 403;
        QTest::newRow("favicon") << getRequest("/favicon.ico") << 403;
        QTest::newRow("websocket without token")
            << getRequest("/j/x/ws",
                          "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: "
                          "dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n")
            << 403;
        // A first line that is not an HTTP request line gets 400 rather than 403.
        QTest::newRow("not http") << QByteArray("HELLO\r\n\r\n") << 400;
    }
    void pageNeedsAValidToken() {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        QCOMPARE(statusOf(rawHttp(port(), request)), status);
    }

    // The page is checked from the raw answer: the head (lower-cased) for its headers, and the
    // body after the blank line for its content.
    void pageIsServedWithItsGuards() {
        const QByteArray answer = rawHttp(port(), getRequest(m_service->pagePath(3).toLatin1()));
        QCOMPARE(statusOf(answer), 200);
        const QByteArray head = answer.left(answer.indexOf("\r\n\r\n")).toLower();
        QVERIFY(head.contains("content-type: text/html; charset=utf-8"));
        QVERIFY(head.contains("cache-control: no-store"));
        QVERIFY(head.contains("content-security-policy: default-src 'none'"));
        const QString body = QString::fromUtf8(answer.mid(answer.indexOf("\r\n\r\n") + 4));
        QVERIFY(body.contains(QStringLiteral("提交")));
        // Self-contained: nothing is fetched from elsewhere.
        QVERIFY(!body.contains(QLatin1String("src=\"http")));
        QVERIFY(!body.contains(QLatin1String("@import")));
        QVERIFY(!body.contains(QLatin1String("<link")));
    }

    void oversizedRequestsAreRefused_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        // One byte over the 1 KiB cap gets 413, on a path that holds no valid token.
        QTest::newRow("body over 1 KiB")
            << QByteArray("POST /j/x HTTP/1.1\r\nHost: a\r\nContent-Length: 1025\r\n\r\n") +
                   QByteArray(1025, 'x')
            << 413;
        // A chunked body gets 413 even though no chunk has been sent yet.
        QTest::newRow("chunked body")
            << QByteArray("POST /j/x HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n")
            << 413;
        // A head that keeps going for 20000 bytes with no end gets 431.
        QTest::newRow("endless head")
            << QByteArray("GET /j/x HTTP/1.1\r\nX: ") + QByteArray(20000, 'a') << 431;
    }
    void oversizedRequestsAreRefused() {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        QCOMPARE(statusOf(rawHttp(port(), request)), status);
    }

    // A 10-byte body stays under the cap, and a POST to a valid page path is then answered 405.
    void bodyWithinTheCapStillNeedsAToken() {
        const QByteArray request = "POST " + m_service->pagePath(1).toLatin1() +
                                   " HTTP/1.1\r\nHost: a\r\nContent-Length: 10\r\n\r\n0123456789";
        QCOMPARE(statusOf(rawHttp(port(), request)), 405);
    }

    // The hello for judge 3 carries the judge's number and name, the event's theme and the item on
    // display.
    void helloCarriesTheJudgeTheEventAndTheItem() {
        PhoneClient phone;
        QVERIFY(phone.open(port(), m_service->pagePath(3)));
        const QJsonObject hello = phone.messages.first();
        QCOMPARE(hello.value("judge").toInt(), 3);
        QCOMPARE(hello.value("judgeName").toString(), QStringLiteral("张三"));
        QCOMPARE(hello.value("theme").toString(), QStringLiteral("第三届歌手大赛"));
        QCOMPARE(hello.value("item").toObject().value("name").toString(),
                 QStringLiteral("青藏高原"));
        QCOMPARE(hello.value("item").toObject().value("seq").toInt(), 7);
        // Polled, since the service may mark the judge as connected only after the hello has gone
        // out.
        QTRY_VERIFY(m_service->isConnected(3));
        QVERIFY(!m_service->isConnected(4));
    }

    // `before` skips the messages already there, so the wait finds the item message sent on
    // `setItem`.
    void itemIsPushedWhenTheOperatorSwitches() {
        PhoneClient phone;
        QVERIFY(phone.open(port(), m_service->pagePath(1)));
        const int before = phone.messages.size();
        m_service->setItem(item(8, QStringLiteral("我爱你中国")));
        const QJsonObject pushed = phone.next(QStringLiteral("item"), before);
        QCOMPARE(pushed.value("item").toObject().value("name").toString(),
                 QStringLiteral("我爱你中国"));
        QCOMPARE(pushed.value("item").toObject().value("seq").toInt(), 8);
    }

    // The accepted message echoes the value and the phone's `ref`, and the host sees the judge,
    // the item and the value.
    void submissionReachesTheHostAndIsConfirmed() {
        PhoneClient phone;
        QVERIFY(phone.open(port(), m_service->pagePath(5)));
        phone.submit(7, QStringLiteral("88.5"), 41);
        const QJsonObject accepted = phone.next(QStringLiteral("accepted"));
        QCOMPARE(accepted.value("value").toString(), QStringLiteral("88.5"));
        QCOMPARE(accepted.value("ref").toInt(), 41);
        QCOMPARE(m_host.calls.size(), 1);
        QCOMPARE(m_host.calls.first().judge, 5);
        QCOMPARE(m_host.calls.first().seq, quint64(7));
        QCOMPARE(m_host.calls.first().value, QStringLiteral("88.5"));
        // `submitted` holds the judge's last accepted value for the item on display.
        QCOMPARE(m_service->submitted(5), QStringLiteral("88.5"));
        // A correction replaces it.
        phone.submit(7, QStringLiteral("90"), 42);
        // Polled, because nothing waited for the answer to the correction.
        QTRY_COMPARE(m_service->submitted(5), QStringLiteral("90"));
        // A new item starts with nothing submitted.
        m_service->setItem(item(8, QStringLiteral("我爱你中国")));
        // Switching to another item clears every judge's submitted value.
        QCOMPARE(m_service->submitted(5), QString());
    }

    // The item number is sent as a double, as JSON carries it; 7.5, −7 and 1e300 must not be cut
    // down or wrapped to 7.
    void refusedSubmissions_data() {
        QTest::addColumn<double>("seq");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QString>("reason");
        const QString stale = QStringLiteral("当前项目已切换或刷新，请按当前项目重新提交评分。");
        QTest::newRow("stale item") << 6.0 << QStringLiteral("88") << false << stale;
        QTest::newRow("future item") << 8.0 << QStringLiteral("88") << false << stale;
        QTest::newRow("negative item") << -7.0 << QStringLiteral("88") << false << stale;
        QTest::newRow("fractional item") << 7.5 << QStringLiteral("88") << false << stale;
        QTest::newRow("item beyond every number")
            << 1e300 << QStringLiteral("88") << false << stale;
        QTest::newRow("letter") << 7.0 << QStringLiteral("8a") << false
                                << QStringLiteral("评分只能由数字和小数点组成。");
        QTest::newRow("minus") << 7.0 << QStringLiteral("-5") << false
                               << QStringLiteral("评分只能由数字和小数点组成。");
        // "100.005" has seven characters, one more than the six allowed counting the point.
        QTest::newRow("seven characters") << 7.0 << QStringLiteral("100.005") << false
                                          << QStringLiteral("评分最多 6 位（含小数点）。");
        QTest::newRow("two points")
            << 7.0 << QStringLiteral("8.8.8") << false << QStringLiteral("评分只能有一个小数点。");
        // A point alone counts as no score at all.
        QTest::newRow("point only")
            << 7.0 << QStringLiteral(".") << false << QStringLiteral("请先输入评分。");
        QTest::newRow("empty") << 7.0 << QString() << false << QStringLiteral("请先输入评分。");
        // On a closed item, a valid score for the right item is still refused.
        QTest::newRow("computed item") << 7.0 << QStringLiteral("88") << true
                                       << QStringLiteral("本项目已完成数据统计，不能再修改评分。");
    }
    // Each refusal carries the item on display, and neither the host nor `submitted` sees the
    // value.
    void refusedSubmissions() {
        QFETCH(double, seq);
        QFETCH(QString, value);
        QFETCH(bool, closed);
        QFETCH(QString, reason);
        m_service->setItem(item(7, QStringLiteral("青藏高原"), closed));
        PhoneClient phone;
        QVERIFY(phone.open(port(), m_service->pagePath(2)));
        phone.submit(seq, value);
        const QJsonObject refused = phone.next(QStringLiteral("refused"));
        QCOMPARE(refused.value("reason").toString(), reason);
        // The refusal tells the phone what is on display now.
        QCOMPARE(refused.value("item").toObject().value("seq").toInt(), 7);
        QVERIFY(m_host.calls.isEmpty());
        QCOMPARE(m_service->submitted(2), QString());
    }

    // The host's own message reaches the phone word for word, and nothing counts as submitted.
    void hostRefusalReachesThePhone() {
        m_host.outcome = {false, QStringLiteral("工作人员正在录入评委姓名，请稍后再提交。")};
        PhoneClient phone;
        QVERIFY(phone.open(port(), m_service->pagePath(2)));
        phone.submit(7, QStringLiteral("88"));
        QCOMPARE(phone.next(QStringLiteral("refused")).value("reason").toString(),
                 m_host.outcome.message);
        QCOMPARE(m_service->submitted(2), QString());
    }

    // The host answers yes only after the item has moved from 7 to 8, so the late acceptance must
    // not count for item 8.
    void lateAnswerForAnItemNoLongerShownIsNotCounted() {
        m_host.defer = true;
        PhoneClient phone;
        QVERIFY(phone.open(port(), m_service->pagePath(4)));
        phone.submit(7, QStringLiteral("77"));
        // Waits until the submission has reached the host and its callback is held.
        QTRY_VERIFY(m_host.deferred);
        m_service->setItem(item(8, QStringLiteral("我爱你中国")));
        m_host.deferred({true, QString()});
        QCOMPARE(m_service->submitted(4), QString());
    }

    // A second connection for the same judge closes the first with `kCloseReplaced`, and the
    // second can still submit.
    void oneLiveConnectionPerJudge() {
        PhoneClient first;
        QVERIFY(first.open(port(), m_service->pagePath(6)));
        PhoneClient second;
        QVERIFY(second.open(port(), m_service->pagePath(6)));
        QTRY_VERIFY(first.closed);
        QCOMPARE(first.closeCode, JudgeService::kCloseReplaced);
        QVERIFY(m_service->isConnected(6));
        second.submit(7, QStringLiteral("91"));
        QVERIFY(!second.next(QStringLiteral("accepted")).isEmpty());
    }

    // Renewing closes the phone with `kCloseTokenInvalid`; the old path then fails both as a page
    // (403) and as a WebSocket, while the new path and judge 10's path still work.
    void renewedTokenCutsTheOldPhoneOff() {
        const QString old = m_service->pagePath(9);
        PhoneClient phone;
        QVERIFY(phone.open(port(), old));
        m_service->renewToken(9);
        QTRY_VERIFY(phone.closed);
        QCOMPARE(phone.closeCode, JudgeService::kCloseTokenInvalid);
        QVERIFY(m_service->pagePath(9) != old);
        QCOMPARE(statusOf(rawHttp(port(), getRequest(old.toLatin1()))), 403);
        PhoneClient again;
        QVERIFY(!again.open(port(), old));
        PhoneClient renewed;
        QVERIFY(renewed.open(port(), m_service->pagePath(9)));
        // Other judges keep their addresses.
        QCOMPARE(statusOf(rawHttp(port(), getRequest(m_service->pagePath(10).toLatin1()))), 200);
    }

    // The inner scope destroys the first client before the second opens, and waiting for
    // `isConnected` to fall makes the second a fresh connection rather than a replacement.
    void reconnectedPhoneSeesWhatItSubmitted() {
        {
            PhoneClient phone;
            QVERIFY(phone.open(port(), m_service->pagePath(11)));
            phone.submit(7, QStringLiteral("86"));
            QVERIFY(!phone.next(QStringLiteral("accepted")).isEmpty());
            phone.socket->close();
            QTRY_VERIFY(!m_service->isConnected(11));
        }
        PhoneClient back;
        QVERIFY(back.open(port(), m_service->pagePath(11)));
        // The hello sent on reconnection includes what this judge already submitted for the
        // current item.
        QCOMPARE(back.messages.first().value("submitted").toString(), QStringLiteral("86"));
    }

    // `judgesChanged` must fire after the service already counts the judge as gone.
    void boardLearnsAtOnceThatAPhoneLeft() {
        PhoneClient phone;
        QVERIFY(phone.open(port(), m_service->pagePath(9)));
        QVERIFY(m_service->isConnected(9));
        // Records `isConnected(9)` each time the signal fires; the last record must be false.
        QList<bool> seen;
        const auto watch = connect(m_service.get(), &JudgeService::judgesChanged, this,
                                   [&] { seen.append(m_service->isConnected(9)); });
        phone.socket->close();
        QTRY_VERIFY(!seen.isEmpty());
        // The lambda refers to the local `seen`, and its connection lives as long as the test
        // object, so it is cut off before the function returns.
        disconnect(watch);
        QCOMPARE(seen.last(), false);
    }

    // One byte over `kMaxMessageBytes` closes the connection with the too-much-data close code
    // before anything reaches the host.
    void messageOverTheCapClosesTheConnection() {
        PhoneClient phone;
        QVERIFY(phone.open(port(), m_service->pagePath(12)));
        phone.socket->sendTextMessage(
            QString(JudgeService::kMaxMessageBytes + 1, QLatin1Char('x')));
        QTRY_VERIFY(phone.closed);
        QCOMPARE(phone.closeCode, int(QWebSocketProtocol::CloseCodeTooMuchData));
        QVERIFY(m_host.calls.isEmpty());
    }

    // With a burst of 3 and one message per second, four messages at time 0 let three through and
    // refuse the fourth; one second on the fake clock allows one more.
    void messagesAreRateLimitedPerConnection() {
        JudgeService::Limits limits;
        limits.messageBurst = 3;
        limits.messagesPerSecond = 1;
        m_service->setLimits(limits);
        PhoneClient phone;
        QVERIFY(phone.open(port(), m_service->pagePath(13)));
        PhoneClient other;
        QVERIFY(other.open(port(), m_service->pagePath(14)));
        // Values 80 to 83 with refs 0 to 3.
        for (int i = 0; i < 4; ++i)
            phone.submit(7, QStringLiteral("8%1").arg(i), i);
        QCOMPARE(phone.next(QStringLiteral("refused")).value("reason").toString(),
                 QStringLiteral("提交过于频繁，请稍后再试。"));
        // The fourth message never reaches the host.
        QCOMPARE(m_host.calls.size(), 3);
        // Another judge is not slowed down, and the bucket fills up again with time.
        other.submit(7, QStringLiteral("70"));
        QVERIFY(!other.next(QStringLiteral("accepted")).isEmpty());
        // The fake clock counts in milliseconds, so 1000 is one message's worth of refill.
        m_clock.now += 1000;
        const int before = phone.messages.size();
        phone.submit(7, QStringLiteral("85"), 9);
        QCOMPARE(phone.next(QStringLiteral("accepted"), before).value("ref").toInt(), 9);
    }

    void requestsAreRateLimitedPerAddress() {
        JudgeService::Limits limits;
        limits.requestBurst = 2;
        limits.requestsPerSecond = 1;
        m_service->setLimits(limits);
        const QByteArray page = getRequest(m_service->pagePath(1).toLatin1());
        QCOMPARE(statusOf(rawHttp(port(), page)), 200);
        QCOMPARE(statusOf(rawHttp(port(), page)), 200);
        QCOMPARE(statusOf(rawHttp(port(), page)), 429);
        m_clock.now += 1000;
        QCOMPARE(statusOf(rawHttp(port(), page)), 200);
    }

    // A peer that fails the check gets no answer at all, not even an error status.
    void peersOutsideTheLocalNetworkAreDropped() {
        m_service->setPeerCheck([](const QHostAddress &) { return false; });
        QCOMPARE(rawHttp(port(), getRequest(m_service->pagePath(1).toLatin1())), QByteArray());
    }

    // Loopback counts as local both as IPv4 and as an IPv4-mapped IPv6 address.
    void localNetworkCheck() {
        QVERIFY(JudgeService::onLocalNetwork(QHostAddress::LocalHost));
        QVERIFY(JudgeService::onLocalNetwork(QHostAddress(QStringLiteral("::ffff:127.0.0.1"))));
        // An address of no interface's subnet (a documentation range) is outside.
        QVERIFY(!JudgeService::onLocalNetwork(QHostAddress(QStringLiteral("203.0.113.9"))));
    }

    // A valid token does not help an upgrade that names a foreign Origin; it gets 403.
    void foreignOriginCannotOpenTheConnection() {
        const QByteArray head =
            "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: "
            "dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\nOrigin: "
            "http://evil.example\r\n";
        const QByteArray path = (m_service->pagePath(1) + QStringLiteral("/ws")).toLatin1();
        QCOMPARE(statusOf(rawHttp(port(), getRequest(path, head))), 403);
    }

    // Open WebSockets count against `connections`, so three judges fill a limit of 3 and a fourth
    // peer gets no answer; once one phone has gone, the count drops to 2 and a page is served.
    void everyConnectionCountsFromAcceptToClose() {
        JudgeService::Limits limits;
        limits.connections = 3;
        m_service->setLimits(limits);
        // Each phone is a different judge, so none of them replaces another.
        std::array<PhoneClient, 3> phones;
        for (int i = 0; i < 3; ++i)
            QVERIFY(phones[i].open(port(), m_service->pagePath(i + 1)));
        QCOMPARE(m_service->openConnections(), 3);
        // The judges' open WebSockets take every place: a fourth connection is not served.
        const QByteArray page = getRequest(m_service->pagePath(4).toLatin1());
        QCOMPARE(rawHttp(port(), page), QByteArray());
        phones[0].socket->close();
        // `qWaitFor` with a message rather than QTRY, so a failure names the connection that was
        // never given back.
        QVERIFY2(QTest::qWaitFor([&] { return m_service->openConnections() == 2; }, 5000),
                 "the closed phone's connection was never given back");
        QCOMPARE(statusOf(rawHttp(port(), page)), 200);
    }

    void connectionIsCutOffUnlessItsWebSocketIsOpenByTheDeadline_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("cutOff");
        QTest::newRow("nothing sent") << QByteArray() << true;
        QTest::newRow("half a head") << QByteArray("GET /j/") << true;
        // Without "Connection: Upgrade" the server never takes it as a WebSocket, and before it
        // was handed on and held for good.
        QTest::newRow("upgrade the server never opens")
            << QByteArray(
                   "GET <ws> HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                   "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                   "Sec-WebSocket-Version: 13\r\n\r\n")
            << true;
        // A full handshake, with "Connection: Upgrade", which the service opens as a WebSocket.
        QTest::newRow("open WebSocket")
            << QByteArray("GET <ws> HTTP/1.1\r\nHost: 127.0.0.1\r\n") + kUpgradeHeaders + "\r\n"
            << false;
    }
    // With a 300 ms deadline, each row marked as cut off must be closed by the service and leave
    // the count at 0, while an open WebSocket must still be there 1.5 s later.
    void connectionIsCutOffUnlessItsWebSocketIsOpenByTheDeadline() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, cutOff);
        JudgeService::Limits limits;
        limits.headTimeoutMs = 300;
        m_service->setLimits(limits);
        // The `<ws>` placeholder becomes judge 1's WebSocket path.
        bytes.replace("<ws>", (m_service->pagePath(1) + QStringLiteral("/ws")).toLatin1());
        HeldConnection held;
        QVERIFY(held.open(port(), bytes));
        if (cutOff) {
            QVERIFY2(held.closedByPeer(5000), "the connection outlived the deadline");
            QVERIFY2(QTest::qWaitFor([&] { return m_service->openConnections() == 0; }, 5000),
                     "the connection still counted after it closed");
        } else {
            QVERIFY(QTest::qWaitFor([&] { return m_service->isConnected(1); }, 5000));
            QVERIFY2(!held.closedByPeer(1500), "an open WebSocket was cut off at the deadline");
            QCOMPARE(m_service->openConnections(), 1);
        }
    }

    // The 60 s deadline keeps the four held heads from expiring during the test, so the fifth can
    // only be closed by the per-address limit.
    void connectionsPerAddressAreLimitedAtAccept() {
        JudgeService::Limits limits;
        limits.connectionsPerAddress = 4;
        limits.headTimeoutMs = 60000;
        m_service->setLimits(limits);
        std::array<HeldConnection, 4> slow;
        for (HeldConnection &held : slow)
            QVERIFY(held.open(port(), "GET /j/"));
        QVERIFY(QTest::qWaitFor([&] { return m_service->openConnections() == 4; }, 5000));
        // One more from the same address is closed at once, long before its head would expire.
        HeldConnection fifth;
        QVERIFY(fifth.open(port(), "GET /j/"));
        QVERIFY2(fifth.closedByPeer(5000), "a fifth connection from one address was held");
        // Another address is served meanwhile.
        QCOMPARE(statusOf(rawHttp(port(), getRequest(m_service->pagePath(1).toLatin1()), 5000,
                                  kOtherAddress)),
                 200);
        for (HeldConnection &held : slow)
            QCOMPARE(held.socket->state(), QAbstractSocket::ConnectedState);
    }

    // One judge's WebSocket and three unfinished heads fill a limit of 4; a peer from another
    // address is still served, and the oldest unfinished connection is the one closed.
    void peerHoldingManyConnectionsCannotKeepOthersOut() {
        JudgeService::Limits limits;
        limits.connections = 4;
        limits.headTimeoutMs = 60000;
        m_service->setLimits(limits);
        PhoneClient phone;
        QVERIFY(phone.open(port(), m_service->pagePath(1)));
        std::array<HeldConnection, 3> slow;
        for (HeldConnection &held : slow)
            QVERIFY(held.open(port(), "GET /j/"));
        QVERIFY(QTest::qWaitFor([&] { return m_service->openConnections() == 4; }, 5000));
        const QByteArray page = getRequest(m_service->pagePath(2).toLatin1());
        QCOMPARE(statusOf(rawHttp(port(), page, 5000, kOtherAddress)), 200);
        QVERIFY2(slow[0].closedByPeer(5000), "the oldest unfinished connection was kept");
        // A judge's open connection is never the one given up.
        QVERIFY(m_service->isConnected(1));
        QVERIFY(!phone.closed);
    }

    // Each row sends two requests in one write; the whole connection must be answered once with
    // 400 and closed.
    void nothingAfterTheFirstRequestReachesTheServer_data() {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        const QByteArray evil = "Origin: http://evil.example\r\n";
        QTest::newRow("page behind page") << QByteArray("<page>") << QByteArray("<page>");
        QTest::newRow("foreign upgrade behind page")
            << QByteArray("<page>")
            << "GET <ws> HTTP/1.1\r\nHost: 127.0.0.1\r\n" + evil + kUpgradeHeaders + "\r\n";
        QTest::newRow("page behind upgrade")
            << "GET <ws> HTTP/1.1\r\nHost: 127.0.0.1\r\n" + kUpgradeHeaders + "\r\n"
            << QByteArray("<page>");
        QTest::newRow("page behind a body")
            << QByteArray(
                   "GET <page-path> HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 3\r\n"
                   "\r\nabc")
            << QByteArray("<page>");
    }
    // `<page>` becomes a full request for judge 2's page, while `<ws>` and `<page-path>` use judge
    // 1's path; judge 1 staying unconnected shows that no upgrade got through.
    void nothingAfterTheFirstRequestReachesTheServer() {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        const QByteArray path = m_service->pagePath(1).toLatin1();
        QByteArray bytes = first + second;
        bytes.replace("<page>", getRequest(m_service->pagePath(2).toLatin1()));
        bytes.replace("<ws>", path + "/ws");
        bytes.replace("<page-path>", path);
        HeldConnection held;
        QVERIFY(held.open(port(), bytes));
        QVERIFY2(held.closedByPeer(5000), "the connection was kept open");
        QCOMPARE(statusOf(held.answer), 400);
        // Exactly one status line means the second request was never answered.
        QCOMPARE(held.answer.count("HTTP/1.1 "), 1);
        QVERIFY(!m_service->isConnected(1));
    }

    // Lowers the soft limit on open files and fills it, so the service's accept fails and
    // `acceptError` fires; once the descriptors are freed, the same pending connection must still
    // be served.
    void acceptingResumesAfterRunningOutOfDescriptors() {
#ifdef __SANITIZE_ADDRESS__
        // The sanitizers' runtime probes memory through a pipe of its own; with no descriptor
        // left it takes every object it checks for a bad one. The build without them runs this.
        QSKIP("needs a process with no descriptor left, where the sanitizers' runtime cannot work");
#endif
        // Everything the test itself needs is made before the descriptors run out.
        auto *gate = m_service->findChild<RequestGate *>();
        QVERIFY(gate);
        QSignalSpy refused(gate, &QTcpServer::acceptError);
        QTcpSocket phone;
        QByteArray answer;
        connect(&phone, &QTcpSocket::readyRead, this, [&] { answer += phone.readAll(); });
        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_NOFILE, &saved), 0);
        // The soft limit is set 64 above the entries now in /proc/self/fd, so the filler loop
        // reaches it quickly.
        const qsizetype inUse = QDir(QStringLiteral("/proc/self/fd")).count();
        rlimit low = saved;
        low.rlim_cur = rlim_t(inUse + 64);
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &low), 0);
        QList<int> filler;
        // Opens until `open` fails, which leaves no descriptor free.
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            filler.append(fd);
        auto release = [&] {
            for (int fd : filler)
                ::close(fd);
            filler.clear();
            setrlimit(RLIMIT_NOFILE, &saved);
        };
        // One descriptor for the phone; none is left for the service to accept it with.
        ::close(filler.takeLast());
        phone.connectToHost(QHostAddress::LocalHost, port());
        const bool ran = QTest::qWaitFor([&] { return !refused.isEmpty(); }, 5000);
        // Released before any check, since a failed QVERIFY returns at once and would leave the
        // process with no descriptors.
        release();
        QVERIFY2(ran, "the service never ran out of descriptors in accepting");
        phone.write(getRequest(m_service->pagePath(1).toLatin1()));
        QVERIFY2(QTest::qWaitFor([&] { return statusOf(answer) == 200; }, 5000),
                 "the service stopped accepting for good");
    }

    // Leaves exactly one descriptor below the mark free, so the client takes mark − 1 and the
    // service's accepted socket lands at the mark and is dropped; with a limit of 350 and a
    // headroom of 20, the mark would be 330 and the phone would get 329.
    void connectionsAreRefusedNearTheLimitOnOpenFiles() {
        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_NOFILE, &saved), 0);
        rlimit low = saved;
        low.rlim_cur = rlim_t(QDir(QStringLiteral("/proc/self/fd")).count() + 300);
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &low), 0);
        // The phone takes the last descriptor below the mark, the service the first at it.
        const int mark = int(low.rlim_cur - RequestGate::kDescriptorHeadroom);
        QList<int> filler;
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) {
            // POSIX hands out the lowest free number, so once the filler reaches mark − 1 every
            // number below it is taken; that one is closed again for the client.
            if (fd >= mark - 1) {
                ::close(fd);
                break;
            }
            filler.append(fd);
        }
        const QByteArray page = getRequest(m_service->pagePath(1).toLatin1());
        const QByteArray nearTheLimit = rawHttp(port(), page);
        // Everything is freed before the checks, so a failure still restores the limit.
        for (int fd : filler)
            ::close(fd);
        setrlimit(RLIMIT_NOFILE, &saved);
        QCOMPARE(nearTheLimit, QByteArray());
        QCOMPARE(statusOf(rawHttp(port(), page)), 200);
    }

    void addressesRememberedAreBounded() {
        JudgeService::Limits limits;
        limits.addressesTracked = 4;
        m_service->setLimits(limits);
        const QByteArray page = getRequest(m_service->pagePath(1).toLatin1());
        for (int i = 2; i < 12; ++i)
            QCOMPARE(statusOf(rawHttp(port(), page, 5000,
                                      QHostAddress(QStringLiteral("127.0.0.%1").arg(i)))),
                     200);
        QCOMPARE(m_service->addressesTracked(), 4);
    }

    // Stopping closes the phone, and the old port then gives no answer within a second.
    void stoppingClosesEveryPhone() {
        PhoneClient phone;
        QVERIFY(phone.open(port(), m_service->pagePath(1)));
        const quint16 was = port();
        m_service->stop();
        QTRY_VERIFY(phone.closed);
        QVERIFY(!m_service->isRunning());
        QCOMPARE(rawHttp(was, getRequest(m_service->pagePath(1).toLatin1()), 1000), QByteArray());
    }
};

// No QApplication is needed here, only the core event loop for the sockets.
QTEST_GUILESS_MAIN(TestJudgeService)
#include "tst_judgeservice.moc"
