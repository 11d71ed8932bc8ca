#include <QtTest>

#include "mock/fakeclock.h"
#include "mock/fakemessageboxes.h"
#include "mock/fakewaveplayer.h"
#include "shared/audio/clipplayer.h"

using Variant = ClipPlayer::Variant;
Q_DECLARE_METATYPE(ClipPlayer::Variant)

namespace {

// A hold that writes itself into the player's command log, so the order of commands and waits
// can be read in one list, and moves the fake clock on by `share` of what was asked.
class LoggingWaiter : public Waiter {
public:
    LoggingWaiter(FakeClock &clock, QStringList &log) : m_clock(clock), m_log(log) {}
    double share = 1.0;
    int holds = 0;
    void holdFor(qint64 ms) override {
        ++holds;
        m_log.append(QStringLiteral("hold:%1").arg(ms));
        m_clock.now += qMax<qint64>(1, qint64(ms * share));
    }

private:
    FakeClock &m_clock;
    QStringList &m_log;
};

struct Rig {
    explicit Rig(Variant v) : waiter(clock, player.calls), clips(v, player, clock, waiter, boxes) {}
    FakeWavePlayer player;
    FakeClock clock;
    FakeMessageBoxes boxes;
    LoggingWaiter waiter;
    ClipPlayer clips;
};

}  // namespace

class TestClipPlayer : public QObject {
    Q_OBJECT
private slots:
    void twoClipsInARow_data();
    void twoClipsInARow();
    void delayScale_data();
    void delayScale();
    void delayKeepsHoldingWhenAHoldEndsEarly();
    void longClipIsWaitedInFull();
    void failingClip_data();
    void failingClip();
    void closeSilencesTheClip();
};

void TestClipPlayer::twoClipsInARow_data() {
    QTest::addColumn<Variant>("variant");
    QTest::addColumn<QStringList>("expected");
    // Timing: the second clip closes the first at once; nothing waits.
    QTest::newRow("Timing") << Variant::Timing
                            << QStringList{"close", "open:/a/first.wav",  "play",
                                           "close", "open:/a/second.wav", "play"};
    // Jury and Curfew: each clip is held for its length × 1000 / 960 ms before the next.
    QTest::newRow("Jury/Curfew") << Variant::JuryCurfew
                                 << QStringList{"close", "open:/a/first.wav",  "play", "hold:1042",
                                                "close", "open:/a/second.wav", "play", "hold:2084"};
}

void TestClipPlayer::twoClipsInARow() {
    QFETCH(Variant, variant);
    QFETCH(QStringList, expected);
    Rig rig(variant);
    rig.player.lengths.insert("/a/first.wav", 1000);
    rig.player.lengths.insert("/a/second.wav", 2000);
    rig.clips.PlayWave("/a/first.wav");
    rig.clips.PlayWave("/a/second.wav");
    QCOMPARE(rig.player.calls, expected);
    QVERIFY(rig.boxes.shown.isEmpty());
}

void TestClipPlayer::delayScale_data() {
    QTest::addColumn<Variant>("variant");
    QTest::addColumn<int>("count");
    QTest::addColumn<qint64>("elapsed");
    QTest::newRow("Timing 1000") << Variant::Timing << 1000 << qint64(1000);
    QTest::newRow("Jury 1000 (1041.67 ms)") << Variant::JuryCurfew << 1000 << qint64(1042);
    QTest::newRow("Curfew 650 (677.08 ms)") << Variant::JuryCurfew << 650 << qint64(678);
    QTest::newRow("Curfew 960 exactly 1 s") << Variant::JuryCurfew << 960 << qint64(1000);
    QTest::newRow("Jury 32767") << Variant::JuryCurfew << 32767 << qint64(34133);
    QTest::newRow("Timing 500") << Variant::Timing << 500 << qint64(500);
    QTest::newRow("Timing 0") << Variant::Timing << 0 << qint64(0);
    QTest::newRow("Jury 0") << Variant::JuryCurfew << 0 << qint64(0);
    QTest::newRow("Timing -5") << Variant::Timing << -5 << qint64(0);
    QTest::newRow("Curfew -5") << Variant::JuryCurfew << -5 << qint64(0);
}

void TestClipPlayer::delayScale() {
    QFETCH(Variant, variant);
    QFETCH(int, count);
    QFETCH(qint64, elapsed);
    Rig rig(variant);
    rig.clock.now = 86399500;  // half a second before midnight on a clock that runs on
    rig.clips.Delay(count);
    QCOMPARE(rig.clock.now - 86399500, elapsed);
    QCOMPARE(rig.waiter.holds, elapsed > 0 ? 1 : 0);
}

void TestClipPlayer::delayKeepsHoldingWhenAHoldEndsEarly() {
    // A real hold may wake a little early; Delay reads the clock again and holds for the rest.
    Rig rig(Variant::JuryCurfew);
    rig.waiter.share = 0.5;
    rig.clips.Delay(1000);
    QVERIFY2(rig.clock.now * 960 >= 1000 * 1000, qPrintable(QString::number(rig.clock.now)));
    QVERIFY(rig.clock.now < 1042 + 2);
    QVERIFY(rig.waiter.holds > 1);
}

void TestClipPlayer::longClipIsWaitedInFull() {
    // 40 s does not fit a 16-bit count; the clip is still waited for to its end, without a box.
    Rig rig(Variant::JuryCurfew);
    rig.player.length = 40000;
    rig.clips.PlayWave("/a/long.wav");
    QCOMPARE(rig.clock.now, qint64(41667));
    QVERIFY(rig.boxes.shown.isEmpty());
}

void TestClipPlayer::failingClip_data() {
    QTest::addColumn<Variant>("variant");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("boxes");
    // Timing skips the failing step and runs the next: silence and nothing else.
    QTest::newRow("Timing") << Variant::Timing
                            << QStringList{"close", "open:/a/missing.wav", "play"} << 0;
    // Jury and Curfew stop at the failing step, show its description and do not wait.
    QTest::newRow("Jury/Curfew") << Variant::JuryCurfew
                                 << QStringList{"close", "open:/a/missing.wav"} << 1;
}

void TestClipPlayer::failingClip() {
    QFETCH(Variant, variant);
    QFETCH(QStringList, expected);
    QFETCH(int, boxes);
    Rig rig(variant);
    rig.player.missing.insert("/a/missing.wav");
    rig.clips.PlayWave("/a/missing.wav");
    QCOMPARE(rig.player.calls, expected);
    QCOMPARE(rig.clock.now, qint64(0));
    QCOMPARE(rig.boxes.shown.size(), boxes);
    if (boxes) {
        const auto &box = rig.boxes.shown.first();
        QCOMPARE(box.icon, MessageBoxes::Icon::Critical);
        QVERIFY(box.title.isEmpty());
        QCOMPARE(box.text, QStringLiteral("找不到文件：/a/missing.wav"));
        QVERIFY(!box.question);
    }
}

void TestClipPlayer::closeSilencesTheClip() {
    Rig rig(Variant::Timing);
    rig.clips.PlayWave("/a/alarm.wav");
    rig.clips.Close();
    QCOMPARE(rig.player.calls.last(), QStringLiteral("close"));
    QVERIFY(rig.player.openPath.isEmpty());
}

QTEST_GUILESS_MAIN(TestClipPlayer)
#include "tst_clipplayer.moc"
