// Times the hall's display path end to end on 127.0.0.1: 200 viewers' pages (WebSocket clients)
// on the viewers' address of the real phone service, joined through the audience feed to a real
// scoring window on a real review database. A change is a judge box's text set in the window;
// its latency runs from just before the change to the moment a viewer receives the view that
// holds it, for every one of the 200 viewers. The next change follows once all 200 have it.
// The reference, in the same run, is a bare WebSocket server with 200 clients that broadcasts the
// very same messages (the views the viewers got), timed the same way from just before the
// broadcast to each client's receipt. Prints p50 and p99 of both and their ratios.
//
// The service's per-address connection cap is raised for the run: all 200 viewers connect from
// 127.0.0.1, where in a hall each screen has its own address.

#include "jury/audience/audiencefeed.h"
#include "jury/audience/audienceviewers.h"
#include "jury/phones/judgeservice.h"
#include "jury/phones/phonescoring.h"
#include "jury/reviewdb/reviewdatabase.h"
#include "jury/scoring/counting.h"
#include "shared/audio/steadyclock.h"

#include "benchsupport.h"
#include "benchwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int Viewers = 200;
constexpr int Changes = 50;
constexpr int Rounds = 9;
constexpr int PhaseTimeoutMs = 60000;
constexpr double Target = 3.0;

// Waits for done(), at most a phase's time.
bool waitFor(const std::function<bool()> &done) {
    return waitForEvents(done, PhaseTimeoutMs);
}

// The score of the n-th change of the run: distinct each time, as typing allows.
QString changeValue(int n) {
    return QStringLiteral("%1.%2").arg(60 + n % 40).arg(n % 100, 2, 10, QLatin1Char('0'));
}

// 200 clients that wait for a message holding `marker`, each noting when it came.
class Audience {
public:
    explicit Audience(QElapsedTimer &clock) : m_clock(clock) {}

    bool connectAll(const QUrl &url) {
        for (int i = 0; i < Viewers; ++i) {
            auto client = std::make_unique<Client>();
            Client *c = client.get();
            QObject::connect(c->socket.get(), &QWebSocket::connected, [c] { c->open = true; });
            QObject::connect(c->socket.get(), &QWebSocket::disconnected, [c] { c->failed = true; });
            QObject::connect(c->socket.get(), &QWebSocket::textMessageReceived,
                             [this, c](const QString &text) { received(c, text); });
            c->socket->open(url);
            m_clients.push_back(std::move(client));
        }
        return waitFor([this] { return allOpen() || anyFailed(); }) && !anyFailed();
    }

    // Arms every client for the next message holding `marker`, sent from `startNs` on.
    void expect(const QString &marker, qint64 startNs) {
        m_marker = marker;
        m_startNs = startNs;
        m_got = 0;
        for (auto &c : m_clients)
            c->got = false;
    }
    bool waitAll() {
        return waitFor([this] { return m_got == Viewers || anyFailed(); }) && !anyFailed();
    }
    std::vector<double> &latencies() { return m_latencies; }
    QString lastMessage() const { return m_lastMessage; }

private:
    struct Client {
        std::unique_ptr<QWebSocket> socket = std::make_unique<QWebSocket>();
        bool open = false;
        bool failed = false;
        bool got = false;
    };

    bool allOpen() const {
        return std::all_of(m_clients.begin(), m_clients.end(),
                           [](const auto &c) { return c->open; });
    }
    bool anyFailed() const {
        return std::any_of(m_clients.begin(), m_clients.end(),
                           [](const auto &c) { return c->failed; });
    }
    void received(Client *c, const QString &text) {
        if (c->got || m_marker.isEmpty() || !text.contains(m_marker))
            return;
        m_latencies.push_back(double(m_clock.nsecsElapsed() - m_startNs) / 1e6);
        c->got = true;
        ++m_got;
        m_lastMessage = text;
    }

    QElapsedTimer &m_clock;
    std::vector<std::unique_ptr<Client>> m_clients;
    std::vector<double> m_latencies;
    QString m_marker;
    QString m_lastMessage;
    qint64 m_startNs = 0;
    int m_got = 0;
};

// The reference server: a bare QWebSocketServer that sends one text to every client.
class BareBroadcast {
public:
    bool start() {
        QObject::connect(&m_server, &QWebSocketServer::newConnection, [this] {
            while (m_server.hasPendingConnections()) {
                QWebSocket *socket = m_server.nextPendingConnection();
                socket->setParent(&m_server);
                m_sockets.push_back(socket);
            }
        });
        if (!m_server.listen(QHostAddress::LocalHost, 0)) {
            std::fprintf(stderr, "reference server: %s\n", qPrintable(m_server.errorString()));
            return false;
        }
        return true;
    }
    QUrl url() const {
        return QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(m_server.serverPort()));
    }
    void broadcast(const QString &text) {
        for (QWebSocket *socket : m_sockets)
            socket->sendTextMessage(text);
    }

private:
    QWebSocketServer m_server{QStringLiteral("reference"), QWebSocketServer::NonSecureMode};
    std::vector<QWebSocket *> m_sockets;
};

}  // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTimer::singleShot(10 * 60 * 1000, [] {
        std::fprintf(stderr, "benchmark did not finish in 10 minutes\n");
        std::_Exit(1);
    });

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("评审-audience.mdb"));
    QString error;
    {
        auto db = ReviewDatabase::create(path, QStringLiteral("性能测试"), &error);
        if (!db || !db->insertItem(QStringLiteral("青年歌手大奖赛决赛"), QStringLiteral("选手"))) {
            std::fprintf(stderr, "the review database could not be made: %s\n", qPrintable(error));
            return 1;
        }
    }
    CountingBoxes boxes;
    const std::unique_ptr<Counting> scoring =
        scoringWindowOn(path, QStringLiteral("评审-audience.mdb"), boxes, dir.path());
    if (!scoring)
        return 1;
    Counting &window = *scoring;
    window.show();
    auto *box = window.findChild<QLineEdit *>(QStringLiteral("Text9_0"));
    if (!box || window.itemCount() != 1) {
        std::fprintf(stderr, "the window is not on its one item\n");
        return 1;
    }

    SteadyClock steady;
    PhoneScoring phones(window, steady);
    AudienceFeed feed(window);
    AudienceViewers viewers(phones.service().lan(), feed);
    JudgeService &service = phones.service();
    JudgeService::Limits limits;
    limits.connectionsPerAddress = Viewers + 16;
    limits.requestBurst = Viewers * 4;
    service.setLimits(limits);
    if (!service.start(QHostAddress::LocalHost, 0)) {
        std::fprintf(stderr, "the phone service did not start: %s\n",
                     qPrintable(service.errorString()));
        return 1;
    }
    BareBroadcast reference;
    if (!reference.start())
        return 1;

    QElapsedTimer clock;
    clock.start();
    Audience ours(clock);
    Audience bare(clock);
    if (!ours.connectAll(QUrl(QStringLiteral("ws://127.0.0.1:%1%2/ws")
                                  .arg(service.port())
                                  .arg(viewers.pagePath()))) ||
        !bare.connectAll(reference.url())) {
        std::fprintf(stderr, "the viewers could not connect\n");
        return 1;
    }
    // Every viewer has had its first view: the measured messages are the changes alone.
    waitFor([&] { return viewers.viewerCount() == Viewers; });

    std::printf(
        "hall's display benchmark: %d viewers, %d changes per round (each received by all before "
        "the next), %d alternating rounds, 127.0.0.1, one thread\n",
        Viewers, Changes, Rounds);
    std::vector<double> allOurs, allBare, p50Ratios, p99Ratios;
    int n = 0;
    for (int r = 0; r < Rounds; ++r) {
        ours.latencies().clear();
        bare.latencies().clear();
        std::vector<QString> sent;
        for (int c = 0; c < Changes; ++c) {
            const QString value = changeValue(n++);
            // A score in quotes is the judge's score in the view's text, nothing else.
            const QString marker = QStringLiteral("\"score\":\"%1\"").arg(value);
            ours.expect(marker, clock.nsecsElapsed());
            box->setText(value);
            if (!ours.waitAll()) {
                std::fprintf(stderr, "round %d: not every viewer got change %d\n", r + 1, c);
                return 1;
            }
            sent.push_back(ours.lastMessage());
        }
        for (const QString &text : sent) {
            const int at = int(text.indexOf(QStringLiteral("\"score\":\"")));
            const QString marker = text.mid(at, text.indexOf(QLatin1Char('"'), at + 9) - at + 1);
            bare.expect(marker, clock.nsecsElapsed());
            reference.broadcast(text);
            if (!bare.waitAll()) {
                std::fprintf(stderr, "round %d: the reference lost a message\n", r + 1);
                return 1;
            }
        }
        const Percentiles o = percentiles(ours.latencies());
        const Percentiles b = percentiles(bare.latencies());
        p50Ratios.push_back(o.p50 / b.p50);
        p99Ratios.push_back(o.p99 / b.p99);
        allOurs.insert(allOurs.end(), ours.latencies().begin(), ours.latencies().end());
        allBare.insert(allBare.end(), bare.latencies().begin(), bare.latencies().end());
        std::printf(
            "round %d: %zu receipts each side; display p50 %.3f ms p99 %.3f ms, "
            "bare broadcast p50 %.3f ms p99 %.3f ms\n",
            r + 1, ours.latencies().size(), o.p50, o.p99, b.p50, b.p99);
    }
    const Percentiles o = percentiles(allOurs);
    const Percentiles b = percentiles(allBare);
    std::printf(
        "all rounds (%zu receipts each side): display p50 %.3f ms p99 %.3f ms, "
        "bare broadcast p50 %.3f ms p99 %.3f ms\n",
        allOurs.size(), o.p50, o.p99, b.p50, b.p99);
    const double r99 = median(p99Ratios);
    const auto [lo99, hi99] = std::minmax_element(p99Ratios.begin(), p99Ratios.end());
    const auto [lo50, hi50] = std::minmax_element(p50Ratios.begin(), p50Ratios.end());
    std::printf(
        "  p99 ratio display / bare (median of rounds) %.2f (%.2f-%.2f) (target <= %.2f) %s\n", r99,
        *lo99, *hi99, Target, r99 <= Target ? "met" : "NOT met");
    std::printf("  p50 ratio display / bare (median of rounds) %.2f (%.2f-%.2f)\n",
                median(p50Ratios), *lo50, *hi50);
    std::printf("  display p99 %.1f ms against the 100 ms the hall may wait: %s\n", o.p99,
                o.p99 <= 100.0 ? "within" : "NOT within");
    if (boxes.shown != 0) {
        std::printf("%d message boxes came up\n", boxes.shown);
        return 1;
    }
    return r99 <= Target && o.p99 <= 100.0 ? 0 : 3;
}
