/*
 * Runs the real QtWavePlayer while PULSE_SERVER points at a socket that never exists, so no audio
 * output can be found. Each test reads the error text the player writes through its error pointer,
 * with the path appended to a fixed prefix. The last test puts the same player under ClipPlayer
 * and checks that only the JuryCurfew variant turns the failure into a message box and then holds
 * for nothing.
 */
#include <QtTest>

#include "mock/fakeclock.h"
#include "mock/fakemessageboxes.h"
#include "mock/wavebytes.h"
#include "shared/audio/clipplayer.h"
#include "shared/audio/qtwaveplayer.h"

// The real player on a machine where nothing can sound: the sound server named below does not
// exist, so Qt Multimedia lists no audio output.
class TestQtWavePlayer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void missingFileIsNamed();
    void invalidFileIsNamed();
    void noOutputDeviceIsReported();
    void juryShowsWhyNothingSounds();

private:
    QTemporaryDir m_dir;
    QString m_tone;
};

void TestQtWavePlayer::initTestCase() {
    // This runs before any player is built, so the audio backend looks for the server only at this
    // path inside the temporary directory.
    qputenv("PULSE_SERVER", QFile::encodeName("unix:" + m_dir.filePath("no-such-server")));
    m_tone = m_dir.filePath("tone.wav");
    // A well-formed clip is written so that in noOutputDeviceIsReported the file reads and parses,
    // and only the output-device check is left to fail.
    QVERIFY(writeFileBytes(m_tone, makeWaveBytes(8000, 1, 16, toneSamples16(8000, 300, 440))));
}

void TestQtWavePlayer::missingFileIsNamed() {
    QtWavePlayer player;
    const QString path = m_dir.filePath("max.wav");
    QString error;
    QVERIFY(!player.open(path, &error));
    QCOMPARE(error, QStringLiteral("找不到声音文件：") + path);
    // A failed open leaves a length of 0, and a later play also fails with a non-empty error.
    QCOMPARE(player.lengthMs(), qint64(0));
    QVERIFY(!player.play(&error));
    QVERIFY(!error.isEmpty());
}

void TestQtWavePlayer::invalidFileIsNamed() {
    const QString path = m_dir.filePath("notes.wav");
    QVERIFY(writeFileBytes(path, "no sound in here"));
    QtWavePlayer player;
    QString error;
    QVERIFY(!player.open(path, &error));
    QCOMPARE(error, QStringLiteral("不是有效的 WAV 声音文件：") + path);
}

void TestQtWavePlayer::noOutputDeviceIsReported() {
    QtWavePlayer player;
    QString error;
    QVERIFY(!player.open(m_tone, &error));
    QCOMPARE(error, QStringLiteral("没有可用的音频输出设备，无法播放声音文件：") + m_tone);
    player.close();  // harmless with nothing open
    QVERIFY(!player.isPlaying());
}

void TestQtWavePlayer::juryShowsWhyNothingSounds() {
    QtWavePlayer player;
    FakeClock clock;
    FakeWaiter waiter(clock);
    FakeMessageBoxes boxes;
    ClipPlayer jury(ClipPlayer::Variant::JuryCurfew, player, clock, waiter, boxes);
    jury.PlayWave(m_tone);
    QCOMPARE(boxes.shown.size(), 1);
    QCOMPARE(boxes.shown.first().text,
             QStringLiteral("没有可用的音频输出设备，无法播放声音文件：") + m_tone);
    QVERIFY(waiter.holds.isEmpty());

    // The Timing variant is given the same failing player and the same box list; a count still at
    // 1 shows it adds no box of its own.
    ClipPlayer timing(ClipPlayer::Variant::Timing, player, clock, waiter, boxes);
    timing.PlayWave(m_tone);
    QCOMPARE(boxes.shown.size(), 1);
}

QTEST_GUILESS_MAIN(TestQtWavePlayer)
#include "tst_qtwaveplayer.moc"
