// The judges' phone service under attack, on loopback: the scoring window runs in a process of
// its own with 1,024 open files on an X server of its own (phone_attack_host). One address holds
// 300 upgrades with a valid token that never become WebSockets, 300 half-open requests, opens
// 1,100 more connections while a statistics run shows its message box, and pipelines a
// foreign-Origin upgrade behind a page request. Meanwhile an honest judge's phone submits its
// scores and page loads come from another address. Afterwards the window still answers and
// paints, the statistics runs completed, every score arrived, every page load succeeded, and
// the program holds no more descriptors than before.

#include <sys/resource.h>
#include <QDir>
#include <QProcess>
#include <QTest>
#include <vector>

#include "phoneclient.h"

namespace {

const QHostAddress kOtherAddress(QStringLiteral("127.0.0.2"));

// A connection opened without waiting for it: it sends `bytes` once connected and keeps what
// comes back.
struct Attacker {
    std::unique_ptr<QTcpSocket> socket = std::make_unique<QTcpSocket>();
    QByteArray answer;
    bool settled = false;  // connected, or failed to

    Attacker(quint16 port, const QByteArray &bytes, const QHostAddress &from) {
        QTcpSocket *s = socket.get();
        s->bind(from);
        QObject::connect(s, &QTcpSocket::connected, s, [this, s, bytes] {
            settled = true;
            if (!bytes.isEmpty())
                s->write(bytes);
        });
        QObject::connect(s, &QTcpSocket::errorOccurred, s, [this] { settled = true; });
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { answer += s->readAll(); });
        s->connectToHost(QHostAddress::LocalHost, port);
    }
};

}  // namespace

class PhoneAttack : public QObject {
    Q_OBJECT

    QProcess m_host;
    QByteArray m_output;
    quint16 m_port = 0;
    QHash<int, QByteArray> m_paths;

    // One line of the host's answer to `command`, or empty when it did not answer in time.
    // `answer`: the first word of the line waited for, when it is not the command's name.
    QByteArray ask(const QByteArray &command, int timeoutMs = 30000, QByteArray answer = {}) {
        m_host.write(command + '\n');
        const QByteArray name = answer.isEmpty() ? command.split(' ').first() : answer;
        QByteArray line;
        (void)QTest::qWaitFor(
            [&] {
                m_output += m_host.readAllStandardOutput();
                for (qsizetype end; (end = m_output.indexOf('\n')) >= 0;) {
                    const QByteArray got = m_output.left(end);
                    m_output.remove(0, end + 1);
                    if (got.startsWith(name)) {
                        line = got;
                        return true;
                    }
                }
                return false;
            },
            timeoutMs);
        return line;
    }

    int hostDescriptors() const {
        return int(QDir(QStringLiteral("/proc/%1/fd").arg(m_host.processId()))
                       .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                       .size());
    }

    QByteArray pagePath(int judge) const { return m_paths.value(judge); }

private slots:
    void initTestCase() {
        // The attacker needs more descriptors than the program under attack may have.
        rlimit limit{};
        QCOMPARE(getrlimit(RLIMIT_NOFILE, &limit), 0);
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 8192);
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &limit), 0);
        QVERIFY2(limit.rlim_cur >= 4096, "the attacker cannot open enough connections");

        const QString host = qEnvironmentVariable("PHONE_ATTACK_HOST");
        QVERIFY2(!host.isEmpty(), "PHONE_ATTACK_HOST names the host program");
        m_host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_host.start(QStringLiteral("prlimit"), {QStringLiteral("--nofile=1024"), host});
        QVERIFY2(m_host.waitForStarted(10000), "the host did not start");
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         m_output += m_host.readAllStandardOutput();
                         return m_output.contains("ready\n") ||
                                m_host.state() == QProcess::NotRunning;
                     },
                     60000),
                 "the host never said it was ready");
        for (const QByteArray &line : m_output.split('\n')) {
            const QList<QByteArray> words = line.split(' ');
            if (words.first() == "port")
                m_port = quint16(words.at(1).toUInt());
            else if (words.first() == "path")
                m_paths.insert(words.at(1).toInt(), words.at(2));
        }
        m_output.clear();
        QVERIFY2(m_port != 0 && m_paths.size() == 20, "the host gave no port or paths");
    }

    void cleanupTestCase() {
        if (m_host.state() == QProcess::NotRunning)
            return;
        ask("quit", 10000);
        if (!m_host.waitForFinished(10000)) {
            m_host.kill();
            m_host.waitForFinished(10000);
        }
    }

    void attackLeavesTheWindowAndTheJudgesWorking() {
        // Whatever the first message box and painting open for good is part of the baseline.
        QCOMPARE(ask("stats-missing"), QByteArray("stats-missing 1"));
        QCOMPARE(ask("paint"), QByteArray("paint"));
        const int baseline = hostDescriptors();

        auto honest = std::make_unique<PhoneClient>();
        QVERIFY(honest->open(m_port, QString::fromLatin1(pagePath(1))));
        double seq = honest->messages.first().value("item").toObject().value("seq").toDouble();

        std::vector<std::unique_ptr<Attacker>> attackers;
        int pagesLoaded = 0;
        int scoresSent = 0;
        QString lastValue;
        // Between batches of the attack: a page load from another address, and now and then a
        // score from the honest phone, which must be accepted.
        int peak = baseline;
        auto honestStep = [&]() -> bool {
            peak = std::max(peak, hostDescriptors());
            const int status = statusOf(
                rawHttp(m_port, getRequest(pagePath(5 + pagesLoaded % 10)), 10000, kOtherAddress));
            if (status != 200) {
                qWarning("page load %d from another address got %d", pagesLoaded, status);
                return false;
            }
            ++pagesLoaded;
            if (pagesLoaded % 3 != 0)
                return true;
            lastValue = QStringLiteral("%1.5").arg(60 + scoresSent);
            for (int attempt = 0; attempt < 3; ++attempt) {
                const int from = int(honest->messages.size());
                honest->submit(seq, lastValue, scoresSent);
                if (!honest->next(QStringLiteral("accepted"), from, 10000).isEmpty()) {
                    ++scoresSent;
                    return true;
                }
                // The item was shown anew meanwhile: submit for the one on display.
                const QJsonObject refused = honest->next(QStringLiteral("refused"), from, 100);
                if (refused.isEmpty()) {
                    qWarning("the honest phone's score %d got no answer", scoresSent);
                    return false;
                }
                seq = refused.value("item").toObject().value("seq").toDouble();
            }
            qWarning("the honest phone's score %d was refused again and again", scoresSent);
            return false;
        };
        // Connections opened in batches, each batch established (or turned away) before the
        // next, so that the attack really arrives rather than waiting in the kernel's queue.
        // `network` other than 0: the connections come from 127.0.<network>.1 on, 50 from each,
        // as the request rate allowed from one address would otherwise slow the attack down.
        auto attack = [&](int count, const QList<QByteArray> &kinds, int network) -> bool {
            for (int done = 0; done < count;) {
                const size_t first = attackers.size();
                for (int i = 0; i < 50 && done < count; ++i, ++done) {
                    const QHostAddress from =
                        network == 0
                            ? QHostAddress(QHostAddress::LocalHost)
                            : QHostAddress(
                                  QStringLiteral("127.0.%1.%2").arg(network).arg(1 + done / 50));
                    attackers.push_back(
                        std::make_unique<Attacker>(m_port, kinds.at(done % kinds.size()), from));
                }
                if (!QTest::qWaitFor(
                        [&] {
                            for (size_t i = first; i < attackers.size(); ++i)
                                if (!attackers[i]->settled)
                                    return false;
                            return true;
                        },
                        30000)) {
                    qWarning("attack connections were neither taken nor refused");
                    return false;
                }
                if (done % 100 == 0 && !honestStep())
                    return false;
            }
            return true;
        };
        const QByteArray ws = pagePath(2) + "/ws";
        // Upgrades with a valid token that never become WebSockets: one the server does not take
        // as an upgrade, one whose head never ends.
        const QByteArray neverTaken = "GET " + ws +
                                      " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                                      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                      "Sec-WebSocket-Version: 13\r\n\r\n";
        const QByteArray neverEnds = "GET " + ws +
                                     " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                                     "Connection: Upgrade\r\n";
        QVERIFY(attack(300, {neverTaken, neverEnds}, 0));
        Attacker pipelined(m_port,
                           getRequest(pagePath(3)) + "GET " + ws +
                               " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                               "Connection: Upgrade\r\nSec-WebSocket-Key: "
                               "dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
                               "Origin: http://evil.example\r\n\r\n",
                           QHostAddress(QStringLiteral("127.0.0.3")));

        // 数据统计 with its message box up while 1,100 more arrive from many addresses.
        QCOMPARE(ask("stats-missing", 30000, "box-open"), QByteArray("box-open"));
        QVERIFY(attack(1100, {neverTaken}, 1));
        // Half-open requests from one address, then enough from many to take every place.
        QVERIFY(attack(300, {"GET /j/"}, 0));
        QVERIFY(attack(600, {neverEnds}, 2));
        QVERIFY(honestStep());
        QVERIFY(scoresSent >= 5);

        // The statistics run with its box has finished, the window answers and paints.
        QCOMPARE(ask("ping", 60000, "stats-missing"), QByteArray("stats-missing 1"));
        QCOMPARE(ask("ping"), QByteArray("ping"));
        QCOMPARE(ask("paint"), QByteArray("paint"));
        QCOMPARE(ask("judge 1"), "judge " + lastValue.toUtf8());
        const QByteArray stored = ask("stats");
        QVERIFY2(stored.startsWith("stats stored "), stored.constData());
        QVERIFY2(!pipelined.answer.contains(" 101 "), "a pipelined foreign upgrade was opened");
        QCOMPARE(statusOf(pipelined.answer), 400);

        qInfo("open descriptors: %d before the attack, at most %d during it", baseline, peak);
        for (auto &attacker : attackers)
            attacker->socket->abort();
        honest.reset();
        int now = 0;
        QVERIFY2(QTest::qWaitFor([&] { return (now = hostDescriptors()) <= baseline; }, 30000),
                 qPrintable(QStringLiteral("open descriptors %1, %2 before the attack")
                                .arg(now)
                                .arg(baseline)));
        QCOMPARE(ask("ping"), QByteArray("ping"));
    }
};

QTEST_GUILESS_MAIN(PhoneAttack)
#include "phone_attack.moc"
