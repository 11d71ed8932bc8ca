#include <QtTest>
#include <cmath>

#include "mock/fakemessageboxes.h"
#include "mock/privatepulse.h"
#include "mock/wavebytes.h"
#include "shared/audio/clipplayer.h"
#include "shared/audio/eventholdwaiter.h"
#include "shared/audio/qtwaveplayer.h"
#include "shared/audio/steadyclock.h"

// Plays real clips through QtWavePlayer into the null sink of a PulseAudio server that the test
// starts for itself, records the sink's monitor with parec and looks at what was heard.
class PulsePlayback : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void juryClipSoundsToItsEndWhileHeld();
    void timingSecondClipCutsTheFirst();
    void commonLayoutsSound();
    void clipsBackToBack_data();
    void clipsBackToBack();
    void clipsQueuedWhileTheServerStalls();

private:
    static constexpr int kRate = PrivatePulse::kRate;

    QString writeTone(const QString &name, int ms, double hertz);
    void startRecording() { QVERIFY(m_pulse.startRecording()); }
    QByteArray stopRecording() { return m_pulse.stopRecording(); }
    static int loudWindows(const QByteArray &recording) {
        return PrivatePulse::loudWindows(recording);
    }
    // Stretches of sound in the recording (1 ms windows), separated by at least 4 ms of silence;
    // the length of each in milliseconds.
    static QList<int> soundBursts(const QByteArray &recording);

    QTemporaryDir m_dir;
    PrivatePulse m_pulse{m_dir.path()};
};

void PulsePlayback::initTestCase() {
    QVERIFY(m_dir.isValid());
    QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The program under test finds the private server through PULSE_SERVER.
    QString error;
    if (!m_pulse.start(&error))
        QFAIL(qPrintable(error));
}

QString PulsePlayback::writeTone(const QString &name, int ms, double hertz) {
    const QString path = m_dir.filePath(name);
    if (!writeFileBytes(path, makeWaveBytes(kRate, 1, 16, toneSamples16(kRate, ms, hertz))))
        return QString();
    return path;
}

void PulsePlayback::juryClipSoundsToItsEndWhileHeld() {
    const QString tone = writeTone("sum.wav", 1500, 440);
    QVERIFY(!tone.isEmpty());
    QtWavePlayer player;
    SteadyClock clock;
    EventHoldWaiter waiter;
    FakeMessageBoxes boxes;
    ClipPlayer jury(ClipPlayer::Variant::JuryCurfew, player, clock, waiter, boxes);

    startRecording();
    QElapsedTimer wall;
    wall.start();
    jury.PlayWave(tone);
    const qint64 held = wall.elapsed();
    const QByteArray recording = stopRecording();

    QVERIFY2(boxes.shown.isEmpty(), qPrintable(boxes.shown.value(0).text));
    QCOMPARE(player.lengthMs(), qint64(1500));
    QVERIFY2(held >= 1562, qPrintable(QString::number(held)));
    QVERIFY2(recording.size() > kRate * 2, qPrintable(QString::number(recording.size())));
    // The whole 1.5 s tone was heard (allowing for the edges of the recording windows).
    const int loud = loudWindows(recording);
    qInfo("10 ms windows with sound: %d", loud);
    QVERIFY2(loud >= 135 && loud <= 160, qPrintable(QString::number(loud)));
}

void PulsePlayback::timingSecondClipCutsTheFirst() {
    const QString first = writeTone("advance1.wav", 3000, 440);
    const QString second = writeTone("already1.wav", 400, 880);
    QtWavePlayer player;
    SteadyClock clock;
    EventHoldWaiter waiter;
    FakeMessageBoxes boxes;
    ClipPlayer timing(ClipPlayer::Variant::Timing, player, clock, waiter, boxes);

    startRecording();
    QElapsedTimer wall;
    wall.start();
    timing.PlayWave(first);
    QVERIFY(wall.elapsed() < 500);  // returns once playback has begun
    QTest::qWait(500);
    // On a busy machine the wait may last longer; the first clip sounds until the second comes.
    const qint64 firstMs = wall.elapsed();
    timing.PlayWave(second);
    QTest::qWait(1500);
    const QByteArray recording = stopRecording();

    // About 0.5 s of the first clip and the whole second one: far less than the first's 3 s.
    const int loud = loudWindows(recording);
    qInfo("10 ms windows with sound: %d, the first clip played for %lld ms", loud, firstMs);
    QVERIFY2(
        loud >= 70 && loud <= qMin<qint64>(firstMs, 2000) / 10 + 40 + 30,
        qPrintable(QStringLiteral("%1 windows, first clip played %2 ms").arg(loud).arg(firstMs)));
    QVERIFY(boxes.shown.isEmpty());
}

void PulsePlayback::commonLayoutsSound() {
    // 8-bit at 11025 Hz, 24-bit stereo at 48 kHz and float at 22050 Hz, 400 ms each, one after
    // the other as Jury plays them.
    auto convert = [](const QByteArray &tone16, int bits, bool asFloat, int channels) {
        const auto *in = reinterpret_cast<const qint16 *>(tone16.constData());
        QByteArray out;
        for (int i = 0; i < tone16.size() / 2; ++i) {
            for (int c = 0; c < channels; ++c) {
                if (asFloat) {
                    const float f = in[i] / 32768.0f;
                    out.append(reinterpret_cast<const char *>(&f), 4);
                } else if (bits == 8) {
                    out.append(char(quint8((in[i] >> 8) + 128)));
                } else if (bits == 24) {
                    const qint32 v =
                        qint32(in[i]) * 256;  // a left shift of a negative is undefined
                    out.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
                    out.append(char((v >> 16) & 0xFF));
                }
            }
        }
        return out;
    };
    const QStringList paths = {m_dir.filePath("8bit.wav"), m_dir.filePath("24bit.wav"),
                               m_dir.filePath("float.wav")};
    QVERIFY(writeFileBytes(
        paths[0],
        makeWaveBytes(11025, 1, 8, convert(toneSamples16(11025, 400, 440), 8, false, 1))));
    QVERIFY(writeFileBytes(
        paths[1],
        makeWaveBytes(48000, 2, 24, convert(toneSamples16(48000, 400, 440), 24, false, 2))));
    QVERIFY(writeFileBytes(
        paths[2],
        makeWaveBytes(22050, 1, 32, convert(toneSamples16(22050, 400, 440), 32, true, 1), 3)));
    QtWavePlayer player;
    SteadyClock clock;
    EventHoldWaiter waiter;
    FakeMessageBoxes boxes;
    ClipPlayer jury(ClipPlayer::Variant::JuryCurfew, player, clock, waiter, boxes);

    startRecording();
    for (const QString &path : paths)
        jury.PlayWave(path);
    const QByteArray recording = stopRecording();

    QVERIFY2(boxes.shown.isEmpty(), qPrintable(boxes.shown.value(0).text));
    const int loud = loudWindows(recording);
    qInfo("10 ms windows with sound: %d", loud);
    QVERIFY2(loud >= 105 && loud <= 130, qPrintable(QString::number(loud)));
}

QList<int> PulsePlayback::soundBursts(const QByteArray &recording) {
    const auto *samples = reinterpret_cast<const qint16 *>(recording.constData());
    const int count = int(recording.size() / 2);
    const int window = kRate / 1000;
    QList<int> bursts;
    int length = 0;
    int quiet = 0;
    for (int start = 0; start + window <= count; start += window) {
        double sum = 0;
        for (int i = start; i < start + window; ++i)
            sum += double(samples[i]) * samples[i];
        if (std::sqrt(sum / window) > 1000.0) {
            if (length > 0 && quiet > 0 && quiet < 4)
                length += quiet;  // a dip inside one burst
            else if (length > 0 && quiet >= 4) {
                bursts.append(length);
                length = 0;
            }
            ++length;
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    if (length > 0)
        bursts.append(length);
    return bursts;
}

void PulsePlayback::clipsBackToBack_data() {
    QTest::addColumn<bool>("timing");
    QTest::addColumn<bool>("recorded");
    QTest::newRow("jury") << false << false;
    QTest::newRow("jury, recorded") << false << true;
    QTest::newRow("timing") << true << false;
    QTest::newRow("timing, recorded") << true << true;
}

void PulsePlayback::clipsBackToBack() {
    QFETCH(bool, timing);
    QFETCH(bool, recorded);
    // A spoken report is clip after clip, each played as soon as the one before has been waited
    // for. Each clip here is 20 ms of tone and 10 ms of silence, so every clip is one burst.
    constexpr int kClips = 500;
    constexpr int kToneMs = 20;
    QByteArray samples = toneSamples16(kRate, kToneMs, 1000);
    samples.append(QByteArray(kRate / 100 * 2, '\0'));
    const QString clip = m_dir.filePath("digit.wav");
    QVERIFY(writeFileBytes(clip, makeWaveBytes(kRate, 1, 16, samples)));

    QtWavePlayer player;
    SteadyClock clock;
    EventHoldWaiter waiter;
    FakeMessageBoxes boxes;
    ClipPlayer clips(timing ? ClipPlayer::Variant::Timing : ClipPlayer::Variant::JuryCurfew, player,
                     clock, waiter, boxes);
    if (recorded)
        startRecording();
    for (int i = 0; i < kClips; ++i) {
        clips.PlayWave(clip);
        // Timing goes on at once; its caller waits the clip out before the next one.
        if (timing)
            clips.Delay(int(player.lengthMs()) + 5);
    }
    QVERIFY2(boxes.shown.isEmpty(), qPrintable(boxes.shown.value(0).text));
    QTRY_VERIFY_WITH_TIMEOUT(!player.isPlaying(), 5000);
    if (!recorded)
        return;

    const QList<int> bursts = soundBursts(stopRecording());
    int shortest = kToneMs;
    for (int length : bursts)
        shortest = qMin(shortest, length);
    // What the server saw says which side lost sound, should any be lost.
    const QString what = QStringLiteral("%1 bursts, shortest %2 ms; %3")
                             .arg(bursts.size())
                             .arg(shortest)
                             .arg(m_pulse.trouble());
    qInfo("%s", qPrintable(what));
    QVERIFY2(bursts.size() == kClips, qPrintable(what));
    // Each clip was heard to its end (1 ms windows at the edges may fall below the level).
    QVERIFY2(shortest >= kToneMs - 2, qPrintable(what));
}

void PulsePlayback::clipsQueuedWhileTheServerStalls() {
    // On a busy machine the sound server may not take samples for a while, and the program
    // queues clips meanwhile. Every queued clip must still sound whole. The clip is 50 bursts
    // of 20 ms tone and 10 ms silence, so a lost stretch shows as a short or missing burst.
    constexpr int kBursts = 50;
    constexpr int kToneMs = 20;
    QByteArray burst = toneSamples16(kRate, kToneMs, 1000);
    burst.append(QByteArray(kRate / 100 * 2, '\0'));
    const QString clip = m_dir.filePath("bursts.wav");
    QVERIFY(writeFileBytes(clip, makeWaveBytes(kRate, 1, 16, burst.repeated(kBursts))));

    QtWavePlayer player;
    QString error;
    QVERIFY2(player.open(clip, &error), qPrintable(error));
    startRecording();
    QVERIFY2(player.play(&error), qPrintable(error));
    // Not a wait for a result: the clip is well under way (and still being handed over, as it
    // is far longer than the stream's buffer) when the server stops.
    QTest::qWait(200);
    m_pulse.pauseServer();
    QTest::qWait(200);
    QVERIFY2(player.play(&error), qPrintable(error));
    QVERIFY2(player.play(&error), qPrintable(error));
    m_pulse.resumeServer();
    QTRY_VERIFY2_WITH_TIMEOUT(!player.isPlaying(), "the three clips to be heard to their end",
                              30000);

    const QList<int> bursts = soundBursts(stopRecording());
    const auto [shortest, longest] = std::minmax_element(bursts.begin(), bursts.end());
    QVERIFY(!bursts.isEmpty());
    const QString what = QStringLiteral("%1 bursts, %2 to %3 ms; %4")
                             .arg(bursts.size())
                             .arg(*shortest)
                             .arg(*longest)
                             .arg(m_pulse.trouble());
    qInfo("%s", qPrintable(what));
    QVERIFY2(bursts.size() == 3 * kBursts, qPrintable(what));
    QVERIFY2(*shortest >= kToneMs - 2 && *longest <= kToneMs + 2, qPrintable(what));
}

QTEST_MAIN(PulsePlayback)
#include "pulse_playback.moc"
