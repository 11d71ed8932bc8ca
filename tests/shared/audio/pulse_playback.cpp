#include <QtTest>
#include <cmath>

#include <sys/prctl.h>
#include <csignal>

#include "mock/fakemessageboxes.h"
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
    void cleanupTestCase();
    void juryClipSoundsToItsEndWhileHeld();
    void timingSecondClipCutsTheFirst();
    void commonLayoutsSound();

private:
    static constexpr int kRate = 44100;
    static constexpr char kSink[] = "guiheng_test";

    QString writeTone(const QString &name, int ms, double hertz);
    void startRecording();
    QByteArray stopRecording();
    // 10 ms windows of the recording whose level is clearly above silence.
    static int loudWindows(const QByteArray &recording);

    QTemporaryDir m_dir;
    QString m_server;
    QProcess m_pulse;
    QProcess m_parec;
    QString m_recordPath;
};

void PulsePlayback::initTestCase() {
    const QString pulseaudio = QStandardPaths::findExecutable("pulseaudio");
    const QString parec = QStandardPaths::findExecutable("parec");
    const QString pactl = QStandardPaths::findExecutable("pactl");
    if (pulseaudio.isEmpty() || parec.isEmpty() || pactl.isEmpty())
        QFAIL("pulseaudio and pulseaudio-utils are needed for this test");
    QVERIFY(m_dir.isValid());
    QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const QString socket = m_dir.filePath("native");
    m_server = "unix:" + socket;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", m_dir.path());
    env.insert("XDG_RUNTIME_DIR", m_dir.path());
    env.insert("PULSE_RUNTIME_PATH", m_dir.filePath("runtime"));
    env.insert("PULSE_STATE_PATH", m_dir.filePath("state"));
    env.remove("PULSE_SERVER");
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    m_pulse.setProcessEnvironment(env);
    m_pulse.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_pulse.setStandardOutputFile(QProcess::nullDevice());
    // The server ends with the test even when the test is ended abruptly (a crash, a sanitizer
    // report), so no server outlives it holding the test's output open.
    m_pulse.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_parec.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // Running as root needs no --system here: the server is private, found only by its socket.
    m_pulse.start(
        pulseaudio,
        {"--daemonize=no", "--exit-idle-time=-1", "-n", "--disallow-exit", "--use-pid-file=no",
         "--log-level=error",
         QStringLiteral("--load=module-null-sink sink_name=%1 rate=%2").arg(kSink).arg(kRate),
         "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket});
    QVERIFY2(m_pulse.waitForStarted(), qPrintable(m_pulse.errorString()));

    bool ready = false;
    for (int i = 0; i < 100 && !ready; ++i) {
        QTest::qWait(100);
        QProcess info;
        info.start(pactl, {"--server=" + m_server, "info"});
        ready = info.waitForFinished(5000) && info.exitCode() == 0;
    }
    QVERIFY2(ready, "the private PulseAudio server did not come up");
    // The program under test finds the server through the usual variable.
    qputenv("PULSE_SERVER", m_server.toUtf8());
}

void PulsePlayback::cleanupTestCase() {
    if (m_parec.state() != QProcess::NotRunning) {
        m_parec.kill();
        m_parec.waitForFinished();
    }
    if (m_pulse.state() != QProcess::NotRunning) {
        m_pulse.terminate();
        if (!m_pulse.waitForFinished(5000)) {
            m_pulse.kill();
            m_pulse.waitForFinished();
        }
    }
}

QString PulsePlayback::writeTone(const QString &name, int ms, double hertz) {
    const QString path = m_dir.filePath(name);
    if (!writeFileBytes(path, makeWaveBytes(kRate, 1, 16, toneSamples16(kRate, ms, hertz))))
        return QString();
    return path;
}

void PulsePlayback::startRecording() {
    m_recordPath = m_dir.filePath("recording.raw");
    QFile::remove(m_recordPath);
    m_parec.setStandardOutputFile(m_recordPath);
    m_parec.start(
        "parec", {"--server=" + m_server, QStringLiteral("--device=%1.monitor").arg(kSink), "--raw",
                  "--format=s16le", QStringLiteral("--rate=%1").arg(kRate), "--channels=1",
                  "--latency-msec=20"});
    QVERIFY(m_parec.waitForStarted());
    // parec takes a while to connect; only once samples arrive can anything be heard.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(m_recordPath).size() > kRate / 5, 15000);
}

QByteArray PulsePlayback::stopRecording() {
    QTest::qWait(300);
    m_parec.terminate();
    if (!m_parec.waitForFinished(5000)) {
        m_parec.kill();
        m_parec.waitForFinished();
    }
    QFile f(m_recordPath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int PulsePlayback::loudWindows(const QByteArray &recording) {
    const auto *samples = reinterpret_cast<const qint16 *>(recording.constData());
    const int count = int(recording.size() / 2);
    const int window = kRate / 100;
    int loud = 0;
    for (int start = 0; start + window <= count; start += window) {
        double sum = 0;
        for (int i = start; i < start + window; ++i)
            sum += double(samples[i]) * samples[i];
        if (std::sqrt(sum / window) > 1000.0)
            ++loud;
    }
    return loud;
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
    timing.PlayWave(second);
    QTest::qWait(1500);
    const QByteArray recording = stopRecording();

    // About 0.5 s of the first clip and the whole second one: far less than the first's 3 s.
    const int loud = loudWindows(recording);
    qInfo("10 ms windows with sound: %d", loud);
    QVERIFY2(loud >= 70 && loud <= 130, qPrintable(QString::number(loud)));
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

QTEST_MAIN(PulsePlayback)
#include "pulse_playback.moc"
