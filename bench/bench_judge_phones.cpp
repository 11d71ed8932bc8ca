// Times the judges' phone path end to end on 127.0.0.1: 20 WebSocket clients, one per judge, each
// sending 100 scores in a closed loop to the real phone service joined to a real scoring window on
// a real review database, from just before a score is sent to the moment that judge's box shows
// it. The reference, in the same run, is a bare WebSocket server with 20 clients sending 100
// messages of the same size each in closed loops (the next on the server's answer), timed one way
// from the send to the server's receipt. Prints p50 and p99 of both and their ratios.
//
// The per-connection message limit of the service is lifted for the run: this measures how a
// score travels, not the limiter, which would refuse most of a closed loop on purpose.

#include "jury/phones/judgeservice.h"
#include "jury/phones/phonescoring.h"
#include "jury/reviewdb/reviewdatabase.h"
#include "jury/scoring/counting.h"
#include "shared/audio/steadyclock.h"
#include "shared/desktop/messageboxes.h"

#include "benchsupport.h"
#include "benchwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int Judges = JudgeCount;
constexpr int PerJudge = 100;
constexpr int Rounds = 15;
// Every wait of the benchmark ends by itself after this long.
constexpr int PhaseTimeoutMs = 60000;
constexpr double Target = 3.0;

// Judge 1 … 20's n-th score of the whole run: at most six characters of digits and one point,
// distinct between judges and from the judge's previous value (the box must change each time).
QString scoreValue(int judge, int n) {
    return QStringLiteral("%1.%2").arg(n % 1000).arg(judge, 2, 10, QLatin1Char('0'));
}

QString submitText(quint64 seq, const QString &value, int ref) {
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{QStringLiteral("type"), QStringLiteral("submit")},
                                  {QStringLiteral("item"), double(seq)},
                                  {QStringLiteral("value"), value},
                                  {QStringLiteral("ref"), ref}})
            .toJson(QJsonDocument::Compact));
}

// Waits for done(), at most a phase's time.
bool waitFor(const std::function<bool()> &done) {
    return waitForEvents(done, PhaseTimeoutMs);
}

// One judge's phone in the closed loop.
struct Phone {
    int judge = 0;
    std::unique_ptr<QWebSocket> socket = std::make_unique<QWebSocket>();
    QLineEdit *box = nullptr;
    quint64 seq = 0;
    bool hello = false;
    bool failed = false;
    int sent = 0;      // submissions of this round sent
    int runningN = 0;  // submissions of the whole run, for distinct values
    QString expected;  // the value in flight
    bool inFlight = false;
    bool shown = false;  // the value in flight has reached the box
    qint64 startNs = 0;
    int arrived = 0;  // values of this round that reached the box
    QString last;     // the last value sent this round
};

struct PhonesRound {
    std::vector<double> latencies;
    // Send to "accepted" received: the same round trip as the reference's, for comparison.
    std::vector<double> roundTrips;
    int arrived = 0;
    int lastValuesRight = 0;
    bool ok = false;
};

class PhonesBench {
public:
    PhonesBench(Counting &window, JudgeService &service, QElapsedTimer &clock)
        : m_service(service), m_clock(clock) {
        for (int j = 1; j <= Judges; ++j) {
            auto phone = std::make_unique<Phone>();
            phone->judge = j;
            phone->box = window.findChild<QLineEdit *>(QStringLiteral("Text9_%1").arg(j - 1));
            m_phones.push_back(std::move(phone));
        }
        for (auto &p : m_phones) {
            Phone *phone = p.get();
            QObject::connect(phone->box, &QLineEdit::textChanged, [this, phone](const QString &t) {
                // The box shows the value: the moment the submission is measured at.
                if (phone->inFlight && !phone->shown && t == phone->expected) {
                    m_latencies.push_back(double(m_clock.nsecsElapsed() - phone->startNs) / 1e6);
                    phone->shown = true;
                    ++phone->arrived;
                }
            });
            QObject::connect(phone->socket.get(), &QWebSocket::textMessageReceived,
                             [this, phone](const QString &text) { received(phone, text); });
            QObject::connect(phone->socket.get(), &QWebSocket::disconnected,
                             [phone] { phone->failed = true; });
        }
    }

    bool connectAll(quint16 port) {
        for (auto &phone : m_phones) {
            if (!phone->box) {
                std::fprintf(stderr, "judge %d's box is missing\n", phone->judge);
                return false;
            }
        }
        for (auto &phone : m_phones)
            phone->socket->open(QUrl(QStringLiteral("ws://127.0.0.1:%1%2/ws")
                                         .arg(port)
                                         .arg(m_service.pagePath(phone->judge))));
        return waitFor([this] {
                   return std::all_of(m_phones.begin(), m_phones.end(),
                                      [](const auto &p) { return p->hello || p->failed; });
               }) &&
               std::none_of(m_phones.begin(), m_phones.end(),
                            [](const auto &p) { return p->failed; });
    }

    PhonesRound run() {
        m_latencies.clear();
        m_latencies.reserve(Judges * PerJudge);
        m_roundTrips.clear();
        m_roundTrips.reserve(Judges * PerJudge);
        m_finished = 0;
        for (auto &phone : m_phones) {
            phone->sent = 0;
            phone->arrived = 0;
            phone->inFlight = false;
        }
        for (auto &phone : m_phones)
            sendNext(phone.get());
        PhonesRound round;
        round.ok = waitFor([this] { return m_finished == Judges || anyFailed(); }) && !anyFailed();
        round.latencies = m_latencies;
        round.roundTrips = m_roundTrips;
        for (auto &phone : m_phones) {
            round.arrived += phone->arrived;
            if (phone->box->text() == phone->last)
                ++round.lastValuesRight;
        }
        return round;
    }

    // The messages the phones send, for the reference to send the same sizes.
    QString sampleText(int judge, int n, int ref) const {
        return submitText(m_phones.front()->seq, scoreValue(judge, n), ref);
    }

private:
    bool anyFailed() const {
        return std::any_of(m_phones.begin(), m_phones.end(),
                           [](const auto &p) { return p->failed; });
    }

    void sendNext(Phone *phone) {
        if (phone->sent == PerJudge) {
            ++m_finished;
            return;
        }
        phone->expected = scoreValue(phone->judge, phone->runningN++);
        phone->last = phone->expected;
        phone->inFlight = true;
        phone->shown = false;
        const QString text = submitText(phone->seq, phone->expected, phone->sent);
        ++phone->sent;
        phone->startNs = m_clock.nsecsElapsed();
        phone->socket->sendTextMessage(text);
    }

    void received(Phone *phone, const QString &text) {
        const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
        const QString type = message.value(QStringLiteral("type")).toString();
        if (type == QLatin1String("hello")) {
            phone->seq = quint64(message.value(QStringLiteral("item"))
                                     .toObject()
                                     .value(QStringLiteral("seq"))
                                     .toDouble());
            phone->hello = true;
            return;
        }
        if (type == QLatin1String("accepted") && phone->inFlight &&
            message.value(QStringLiteral("ref")).toInt() == phone->sent - 1 &&
            message.value(QStringLiteral("value")).toString() == phone->expected) {
            if (!phone->shown) {
                std::fprintf(stderr, "judge %d: accepted before the box showed %s\n", phone->judge,
                             qPrintable(phone->expected));
                phone->failed = true;
                return;
            }
            m_roundTrips.push_back(double(m_clock.nsecsElapsed() - phone->startNs) / 1e6);
            phone->inFlight = false;
            sendNext(phone);
            return;
        }
        std::fprintf(stderr, "judge %d: unexpected answer %s\n", phone->judge, qPrintable(text));
        phone->failed = true;
    }

    JudgeService &m_service;
    QElapsedTimer &m_clock;
    std::vector<std::unique_ptr<Phone>> m_phones;
    std::vector<double> m_latencies;
    std::vector<double> m_roundTrips;
    int m_finished = 0;
};

// The reference: a bare WebSocket server and 20 clients in closed loops; the latency is one way,
// from the send to the server's receipt of the message.
class OneWayBench {
public:
    explicit OneWayBench(QElapsedTimer &clock) : m_clock(clock) {
        QObject::connect(&m_server, &QWebSocketServer::newConnection, [this] {
            while (m_server.hasPendingConnections()) {
                QWebSocket *socket = m_server.nextPendingConnection();
                socket->setParent(&m_server);
                // One way, as a score to its box: the moment of arrival is the latency's end. The
                // answer carries that moment back, and lets the client send its next message,
                // as `accepted` does on the phones' side.
                QObject::connect(socket, &QWebSocket::textMessageReceived,
                                 [this, socket](const QString &) {
                                     const qint64 arrived = m_clock.nsecsElapsed();
                                     socket->sendTextMessage(QString::number(arrived));
                                 });
            }
        });
    }

    bool start(const std::function<QString(int, int)> &message) {
        m_message = message;
        if (!m_server.listen(QHostAddress::LocalHost, 0)) {
            std::fprintf(stderr, "reference server: %s\n", qPrintable(m_server.errorString()));
            return false;
        }
        int open = 0;
        for (int i = 0; i < Judges; ++i) {
            auto client = std::make_unique<Client>();
            client->index = i + 1;
            Client *c = client.get();
            QObject::connect(c->socket.get(), &QWebSocket::connected, [&open] { ++open; });
            QObject::connect(c->socket.get(), &QWebSocket::disconnected, [c] { c->failed = true; });
            QObject::connect(c->socket.get(), &QWebSocket::textMessageReceived,
                             [this, c](const QString &text) { answered(c, text); });
            c->socket->open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(m_server.serverPort())));
            m_clients.push_back(std::move(client));
        }
        return waitFor([&] { return open == Judges || anyFailed(); }) && !anyFailed();
    }

    std::vector<double> run(bool *ok) {
        m_latencies.clear();
        m_latencies.reserve(Judges * PerJudge);
        m_finished = 0;
        for (auto &c : m_clients)
            c->sent = 0;
        for (auto &c : m_clients)
            sendNext(c.get());
        *ok = waitFor([this] { return m_finished == Judges || anyFailed(); }) && !anyFailed();
        return m_latencies;
    }

private:
    struct Client {
        int index = 0;
        std::unique_ptr<QWebSocket> socket = std::make_unique<QWebSocket>();
        int sent = 0;
        int runningN = 0;
        QString expected;
        qint64 startNs = 0;
        bool failed = false;
    };

    bool anyFailed() const {
        return std::any_of(m_clients.begin(), m_clients.end(),
                           [](const auto &c) { return c->failed; });
    }

    void sendNext(Client *c) {
        if (c->sent == PerJudge) {
            ++m_finished;
            return;
        }
        c->expected = m_message(c->index, c->runningN++);
        ++c->sent;
        c->startNs = m_clock.nsecsElapsed();
        c->socket->sendTextMessage(c->expected);
    }

    void answered(Client *c, const QString &text) {
        bool number = false;
        const qint64 arrived = text.toLongLong(&number);
        if (!number || arrived < c->startNs) {
            std::fprintf(stderr, "reference client %d: unexpected answer\n", c->index);
            c->failed = true;
            return;
        }
        m_latencies.push_back(double(arrived - c->startNs) / 1e6);
        sendNext(c);
    }

    QElapsedTimer &m_clock;
    QWebSocketServer m_server{QStringLiteral("reference"), QWebSocketServer::NonSecureMode};
    std::vector<std::unique_ptr<Client>> m_clients;
    std::function<QString(int, int)> m_message;
    std::vector<double> m_latencies;
    int m_finished = 0;
};

}  // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Every run ends by itself, whatever happens to the sockets.
    QTimer::singleShot(10 * 60 * 1000, [] {
        std::fprintf(stderr, "benchmark did not finish in 10 minutes\n");
        std::_Exit(1);
    });

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("评审-phones.mdb"));
    QString error;
    {
        auto db = ReviewDatabase::create(path, QStringLiteral("性能测试"), &error);
        if (!db ||
            !db->insertItem(QStringLiteral("现场评审系统的设计与实现"), QStringLiteral("作者"))) {
            std::fprintf(stderr, "the review database could not be made: %s\n", qPrintable(error));
            return 1;
        }
    }
    CountingBoxes boxes;
    const std::unique_ptr<Counting> scoring =
        scoringWindowOn(path, QStringLiteral("评审-phones.mdb"), boxes, dir.path());
    if (!scoring)
        return 1;
    Counting &window = *scoring;
    window.show();
    if (window.itemCount() != 1) {
        std::fprintf(stderr, "the window shows %d items\n", window.itemCount());
        return 1;
    }

    SteadyClock steady;
    PhoneScoring phones(window, steady);
    JudgeService &service = phones.service();
    JudgeService::Limits unlimited;
    unlimited.messageBurst = 1000000;
    unlimited.messagesPerSecond = 1e9;
    service.setLimits(unlimited);
    if (!service.start(QHostAddress::LocalHost, 0)) {
        std::fprintf(stderr, "the phone service did not start: %s\n",
                     qPrintable(service.errorString()));
        return 1;
    }

    QElapsedTimer clock;
    clock.start();
    PhonesBench phonesBench(window, service, clock);
    if (!phonesBench.connectAll(service.port())) {
        std::fprintf(stderr, "the judges' phones could not connect\n");
        return 1;
    }
    OneWayBench echo(clock);
    if (!echo.start(
            [&](int judge, int n) { return phonesBench.sampleText(judge, n, n % PerJudge); })) {
        std::fprintf(stderr, "the one-way reference could not start\n");
        return 1;
    }

    std::printf(
        "judges' phones benchmark: %d judges x %d closed-loop submissions, %d alternating "
        "rounds, 127.0.0.1, one thread\n",
        Judges, PerJudge, Rounds);
    std::printf(
        "(the per-connection message limit is lifted for this run: it measures the "
        "delivery path, not the limiter)\n");
    std::vector<double> allPhones, allTrips, allEcho, p50Ratios, p99Ratios;
    bool allOk = true;
    for (int r = 0; r < Rounds; ++r) {
        const PhonesRound round = phonesBench.run();
        bool echoOk = false;
        const std::vector<double> echoMs = echo.run(&echoOk);
        if (!round.ok || !echoOk) {
            std::fprintf(stderr, "round %d did not complete\n", r + 1);
            return 1;
        }
        const bool complete = round.arrived == Judges * PerJudge &&
                              int(round.latencies.size()) == Judges * PerJudge &&
                              int(round.roundTrips.size()) == Judges * PerJudge &&
                              round.lastValuesRight == Judges &&
                              int(echoMs.size()) == Judges * PerJudge && boxes.shown == 0;
        allOk = allOk && complete;
        const Percentiles p = percentiles(round.latencies);
        const Percentiles e = percentiles(echoMs);
        p50Ratios.push_back(p.p50 / e.p50);
        p99Ratios.push_back(p.p99 / e.p99);
        allPhones.insert(allPhones.end(), round.latencies.begin(), round.latencies.end());
        allTrips.insert(allTrips.end(), round.roundTrips.begin(), round.roundTrips.end());
        allEcho.insert(allEcho.end(), echoMs.begin(), echoMs.end());
        std::printf(
            "round %d: phones %d/%d arrived, %d/%d boxes end on their last value; "
            "phones p50 %.3f ms p99 %.3f ms, reference p50 %.3f ms p99 %.3f ms\n",
            r + 1, round.arrived, Judges * PerJudge, round.lastValuesRight, Judges, p.p50, p.p99,
            e.p50, e.p99);
    }
    const Percentiles p = percentiles(allPhones);
    const Percentiles e = percentiles(allEcho);
    std::printf(
        "all rounds (%zu submissions each side): phones p50 %.3f ms p99 %.3f ms, "
        "reference p50 %.3f ms p99 %.3f ms\n",
        allPhones.size(), p.p50, p.p99, e.p50, e.p99);
    const Percentiles t = percentiles(allTrips);
    std::printf(
        "  phones send to \"accepted\" received (a round trip, for comparison): p50 %.3f ms "
        "p99 %.3f ms\n",
        t.p50, t.p99);
    std::printf("  pooled ratios phones / reference: p50 %.2f, p99 %.2f\n", p.p50 / e.p50,
                p.p99 / e.p99);
    const double r99 = median(p99Ratios);
    const double r50 = median(p50Ratios);
    const auto [lo99, hi99] = std::minmax_element(p99Ratios.begin(), p99Ratios.end());
    const auto [lo50, hi50] = std::minmax_element(p50Ratios.begin(), p50Ratios.end());
    std::printf(
        "  p99 ratio phones / reference (median of rounds) %.2f (%.2f-%.2f) (target <= %.2f) %s\n",
        r99, *lo99, *hi99, Target, r99 <= Target ? "met" : "NOT met");
    std::printf("  p50 ratio phones / reference (median of rounds) %.2f (%.2f-%.2f)\n", r50, *lo50,
                *hi50);
    if (!allOk) {
        std::printf("NOT every submission reached its box\n");
        return 1;
    }
    std::printf("every submission reached its box; every box ends on its judge's last value\n");
    return r99 <= Target ? 0 : 3;
}
