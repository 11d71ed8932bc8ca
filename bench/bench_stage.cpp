// The delay from a tick of the meeting timer to the lectern pages receiving it, with 50 pages
// connected, against a bare WebSocket broadcast of the same messages.
//
//   bench_stage [--viewers N] [--ticks N] [--rounds N]     (defaults 50, 100, 9)
//
// Ours: the real window (offscreen) with its stage service; each tick is the engine's running
// tick as the window's timer calls it, and the delay runs from the call to each page's receipt
// of the stage message it brings (the window's queued stage update, the model, the service's
// broadcast through the request gate's connections). Reference: a QWebSocketServer with no
// Timing that sends the same serialised message to the same number of pages. Both sides run in
// one process and one event loop with their pages, alternating round by round. Printed: the p50
// and p99 of each side over all rounds and the median of the per-round p99 ratios.

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QLineEdit>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "bench/benchsupport.h"
#include "mock/fakeclock.h"
#include "mock/fakemessageboxes.h"
#include "mock/fakewaveplayer.h"
#include "shared/audio/clipplayer.h"
#include "timing/frmtiming.h"
#include "timing/stagemodel.h"

namespace {

constexpr int kTimeoutMs = 60000;

QElapsedTimer g_clock;

bool waitFor(const std::function<bool()> &done, int timeoutMs = kTimeoutMs) {
    return waitForEvents(done, timeoutMs);
}

// The lectern pages: each records when each stage message arrived.
struct Pages {
    std::vector<std::unique_ptr<QWebSocket>> sockets;
    std::vector<int> received;
    qint64 sentNs = 0;
    std::vector<double> delays;

    bool open(const QString &url, int count) {
        for (int i = 0; i < count; ++i) {
            auto socket = std::make_unique<QWebSocket>();
            const int index = i;
            received.push_back(0);
            QObject::connect(
                socket.get(), &QWebSocket::textMessageReceived, [this, index](const QString &text) {
                    if (!text.contains(QLatin1String("\"type\":\"stage\"")))
                        return;
                    ++received[std::size_t(index)];
                    if (sentNs > 0)
                        delays.push_back(double(g_clock.nsecsElapsed() - sentNs) / 1e6);
                });
            socket->open(QUrl(url));
            sockets.push_back(std::move(socket));
        }
        return waitFor([this] {
            for (const auto &s : sockets)
                if (s->state() != QAbstractSocket::ConnectedState)
                    return false;
            return true;
        });
    }
    int least() const { return *std::min_element(received.begin(), received.end()); }
    void close() {
        for (auto &s : sockets)
            s->close();
        waitFor([this] {
            for (const auto &s : sockets)
                if (s->state() != QAbstractSocket::UnconnectedState)
                    return false;
            return true;
        });
        sockets.clear();
    }
};

// One round of `ticks` ticks; the delays of every page for every tick.
std::vector<double> roundOf(Pages &pages, int ticks, const std::function<void()> &tick) {
    pages.delays.clear();
    for (int t = 0; t < ticks; ++t) {
        const int before = pages.least();
        pages.sentNs = g_clock.nsecsElapsed();
        tick();
        if (!waitFor([&] { return pages.least() > before; })) {
            std::fprintf(stderr, "a page never received tick %d\n", t);
            std::exit(1);
        }
        pages.sentNs = 0;
    }
    return pages.delays;
}

}  // namespace

int main(int argc, char *argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("viewers"), QStringLiteral("pages"), QStringLiteral("n"),
                      QStringLiteral("50")});
    parser.addOption({QStringLiteral("ticks"), QStringLiteral("ticks per round"),
                      QStringLiteral("n"), QStringLiteral("100")});
    parser.addOption({QStringLiteral("rounds"), QStringLiteral("rounds"), QStringLiteral("n"),
                      QStringLiteral("9")});
    parser.process(app);
    const int viewers = parser.value(QStringLiteral("viewers")).toInt();
    const int ticks = parser.value(QStringLiteral("ticks")).toInt();
    const int rounds = parser.value(QStringLiteral("rounds")).toInt();
    g_clock.start();

    // Ours: the window with the fakes of the tests (no sound, no real flash: a 9-hour limit
    // brings no notice within the run).
    FakeClock clock;
    FakeWaiter waiter{clock};
    FakeWavePlayer wave;
    FakeMessageBoxes boxes;
    FakeWallClock wall;
    ClipPlayer player{ClipPlayer::Variant::Timing, wave, clock, waiter, boxes};
    FrmTiming window{player, boxes, clock, wall, QStringLiteral("/nonexistent/"), QIcon()};
    StageService &service = window.stageService();
    LanService::Limits limits;
    limits.requestBurst = 10000;
    limits.requestsPerSecond = 10000;
    limits.connectionsPerAddress = viewers + 8;
    service.setLimits(limits);
    if (!service.start(QHostAddress::LocalHost)) {
        std::fprintf(stderr, "the stage service did not start: %s\n",
                     qPrintable(service.errorString()));
        return 1;
    }
    window.findChild<QLineEdit *>(QStringLiteral("Text1"))->setText(QStringLiteral("540"));
    window.timer().StartTiming();
    Pages ours;
    if (!ours.open(
            QStringLiteral("ws://127.0.0.1:%1%2/ws").arg(service.port()).arg(service.viewerPath()),
            viewers)) {
        std::fprintf(stderr, "the lectern pages did not connect\n");
        return 1;
    }

    // Reference: a bare broadcast of the same messages.
    QWebSocketServer server(QStringLiteral("reference"), QWebSocketServer::NonSecureMode);
    std::vector<QWebSocket *> peers;
    QObject::connect(&server, &QWebSocketServer::newConnection, [&] {
        while (server.hasPendingConnections())
            peers.push_back(server.nextPendingConnection());
    });
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 1;
    Pages reference;
    if (!reference.open(QStringLiteral("ws://127.0.0.1:%1/").arg(server.serverPort()), viewers) ||
        !waitFor([&] { return int(peers.size()) == viewers; })) {
        std::fprintf(stderr, "the reference pages did not connect\n");
        return 1;
    }
    int referenceSecond = 0;
    const auto referenceTick = [&] {
        ++referenceSecond;
        StageFacts facts;
        facts.state = TimerState::Running;
        facts.elapsedSeconds = referenceSecond;
        facts.totalSeconds = 32400;
        facts.elapsedText = FormatHms(referenceSecond);
        facts.restText = FormatHms(32400 - referenceSecond);
        const QString text = QString::fromUtf8(
            QJsonDocument(StageModel::viewOf(facts, QString(), false, false).toJson())
                .toJson(QJsonDocument::Compact));
        for (QWebSocket *peer : peers)
            peer->sendTextMessage(text);
    };
    const auto ourTick = [&] {
        clock.now += 1000;
        window.timer().RunningTick();
    };

    std::vector<double> allOurs, allReference, ratios;
    for (int r = 0; r < rounds; ++r) {
        const std::vector<double> a = roundOf(ours, ticks, ourTick);
        const std::vector<double> b = roundOf(reference, ticks, referenceTick);
        allOurs.insert(allOurs.end(), a.begin(), a.end());
        allReference.insert(allReference.end(), b.begin(), b.end());
        ratios.push_back(percentiles(a).p99 / std::max(1e-3, percentiles(b).p99));
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("stage tick to %d lectern pages, %d rounds of %d ticks\n", viewers, rounds, ticks);
    const Percentiles oursFigures = percentiles(allOurs);
    const Percentiles referenceFigures = percentiles(allReference);
    std::printf("  ours:      p50 %.2f ms, p99 %.2f ms\n", oursFigures.p50, oursFigures.p99);
    std::printf("  reference: p50 %.2f ms, p99 %.2f ms (bare QWebSocketServer broadcast)\n",
                referenceFigures.p50, referenceFigures.p99);
    std::printf("  p99 ratio ours/reference: median %.2f (min %.2f, max %.2f)\n",
                ratios[ratios.size() / 2], ratios.front(), ratios.back());
    ours.close();
    reference.close();
    return 0;
}
