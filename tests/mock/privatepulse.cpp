/*
 * Runs a PulseAudio server of the test's own and a parec recorder as child processes that keep
 * their files in the given folder, and counts trouble by scanning the server's debug log. Calls go
 * in order: start() brings the server up and exports its address, then startRecording() and
 * stopRecording() bracket what is played. pauseServer() and resumeServer() freeze and thaw the
 * server in between. The destructor resumes the server, then ends the recorder before the server.
 */
#include "privatepulse.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>

#include <cmath>
#include <csignal>

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>

namespace {
const char kSink[] = "guiheng_test";
}

QString PrivatePulse::logPath() const {
    return m_folder + QStringLiteral("/pulse.log");
}

// Counts the log lines that contain the needle; gives -1 when the log cannot be opened, for
// example before the server has written it.
int PrivatePulse::logLines(const QByteArray &needle) const {
    QFile log(logPath());
    if (!log.open(QIODevice::ReadOnly))
        return -1;
    int count = 0;
    while (!log.atEnd())
        count += log.readLine().contains(needle) ? 1 : 0;
    return count;
}

int PrivatePulse::playbackUnderruns() const {
    // "Implicit underrun of '<stream>'" or "Explicit underrun of ..."
    return logLines("underrun of '");
}

int PrivatePulse::recorderDrops() const {
    return logLines("Failed to push data into queue");
}

QString PrivatePulse::trouble() const {
    return QStringLiteral("playback underruns: %1, recorder overflows: %2")
        .arg(playbackUnderruns())
        .arg(recorderDrops());
}

PrivatePulse::PrivatePulse(const QString &folder) : m_folder(folder) {
    // The server and the recorder end with the test even when the test is ended abruptly (a
    // crash, a sanitizer report), so none outlives it holding the test's output open.
    for (QProcess *p : {&m_parec, &m_pulse})
        p->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

PrivatePulse::~PrivatePulse() {
    resumeServer();  // a stopped server would not act on the SIGTERM
    // The recorder is ended before the server; each gets 5 s after SIGTERM before it is killed.
    for (QProcess *p : {&m_parec, &m_pulse}) {
        if (p->state() == QProcess::NotRunning)
            continue;
        p->terminate();
        if (!p->waitForFinished(5000)) {
            p->kill();
            p->waitForFinished();
        }
    }
}

bool PrivatePulse::start(QString *error) {
    const QString pulseaudio = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    const QString pactl = QStandardPaths::findExecutable(QStringLiteral("pactl"));
    // parec must be on the PATH too, as startRecording() starts it by name.
    if (pulseaudio.isEmpty() || pactl.isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty()) {
        *error = QStringLiteral("pulseaudio and pulseaudio-utils are needed");
        return false;
    }
    const QString socket = m_folder + QStringLiteral("/native");
    m_server = QStringLiteral("unix:") + socket;
    // The server's home and runtime folders lie inside the test folder, and it inherits no
    // PULSE_SERVER or session bus address from the test's environment.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_folder);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_folder);
    env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), m_folder + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("PULSE_STATE_PATH"), m_folder + QStringLiteral("/state"));
    env.remove(QStringLiteral("PULSE_SERVER"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    m_pulse.setProcessEnvironment(env);
    m_pulse.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_pulse.setStandardOutputFile(QProcess::nullDevice());
    m_pulse.start(
        pulseaudio,
        {QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
         QStringLiteral("-n"), QStringLiteral("--disallow-exit"),
         QStringLiteral("--use-pid-file=no"),
         // A desktop's sound server runs at real-time priority (rtkit), so a busy machine does
         // not starve the sink itself; this one asks for the same where it may.
         QStringLiteral("--high-priority=yes"), QStringLiteral("--realtime=yes"),
         // Underruns and recorder overflows are only logged at the debug level.
         QStringLiteral("--log-level=debug"), QStringLiteral("--log-target=file:") + logPath(),
         QStringLiteral("--load=module-null-sink sink_name=%1 rate=%2")
             .arg(QLatin1String(kSink))
             .arg(kRate),
         QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") + socket});
    if (!m_pulse.waitForStarted()) {
        *error = m_pulse.errorString();
        return false;
    }
    // Polls with pactl info up to 100 times, 100 ms apart, allowing each try 5 s. PULSE_SERVER is
    // set in this process only after the server answers, so players created afterwards in the test
    // connect to it.
    for (int i = 0; i < 100; ++i) {
        QTest::qWait(100);
        QProcess info;
        info.start(pactl, {QStringLiteral("--server=") + m_server, QStringLiteral("info")});
        if (info.waitForFinished(5000) && info.exitCode() == 0) {
            qputenv("PULSE_SERVER", m_server.toUtf8());
            return true;
        }
    }
    *error = QStringLiteral("the private PulseAudio server did not come up");
    return false;
}

// SIGSTOP freezes the server. It is sent only while the process runs, so a server that never
// started or has already exited is left alone.
void PrivatePulse::pauseServer() {
    if (m_pulse.state() == QProcess::Running)
        ::kill(pid_t(m_pulse.processId()), SIGSTOP);
}

void PrivatePulse::resumeServer() {
    if (m_pulse.state() == QProcess::Running)
        ::kill(pid_t(m_pulse.processId()), SIGCONT);
}

bool PrivatePulse::startRecording() {
    m_recordPath = m_folder + QStringLiteral("/recording.raw");
    // The old recording is removed so the size check below sees only this run's samples.
    QFile::remove(m_recordPath);
    m_parec.setStandardOutputFile(m_recordPath);
    m_parec.start(
        QStringLiteral("parec"),
        {QStringLiteral("--server=") + m_server,
         QStringLiteral("--device=%1.monitor").arg(QLatin1String(kSink)), QStringLiteral("--raw"),
         QStringLiteral("--format=s16le"), QStringLiteral("--rate=%1").arg(kRate),
         QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=20")});
    // Ready once the file holds more than kRate / 5 = 8820 bytes, that is 4410 mono 16-bit samples
    // or 100 ms; gives up after 15 s.
    if (!m_parec.waitForStarted())
        return false;
    // parec takes a while to connect; only once samples arrive can anything be heard.
    return QTest::qWaitFor([&] { return QFileInfo(m_recordPath).size() > kRate / 5; }, 15000);
}

QByteArray PrivatePulse::stopRecording() {
    QTest::qWait(300);
    m_parec.terminate();
    if (!m_parec.waitForFinished(5000)) {
        m_parec.kill();
        m_parec.waitForFinished();
    }
    QFile f(m_recordPath);
    // Empty when the recording file cannot be read.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Splits the recording into windows of kRate / 100 = 441 samples (10 ms) and counts those whose
// RMS exceeds 1000 of the 32767 full scale. A trailing partial window and an odd last byte are
// ignored. A tone of amplitude 0.5 has an RMS near 11585; silence has 0.
int PrivatePulse::loudWindows(const QByteArray &recording) {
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
