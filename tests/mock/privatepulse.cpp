#include "privatepulse.h"

#include <sys/prctl.h>

#include <cmath>
#include <csignal>

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>

namespace {
const char kSink[] = "guiheng_test";
}

PrivatePulse::PrivatePulse(const QString &folder) : m_folder(folder) {
    // The server and the recorder end with the test even when the test is ended abruptly (a
    // crash, a sanitizer report), so none outlives it holding the test's output open.
    for (QProcess *p : {&m_parec, &m_pulse})
        p->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

PrivatePulse::~PrivatePulse() {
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
    if (pulseaudio.isEmpty() || pactl.isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty()) {
        *error = QStringLiteral("pulseaudio and pulseaudio-utils are needed");
        return false;
    }
    const QString socket = m_folder + QStringLiteral("/native");
    m_server = QStringLiteral("unix:") + socket;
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
         QStringLiteral("--use-pid-file=no"), QStringLiteral("--log-level=error"),
         QStringLiteral("--load=module-null-sink sink_name=%1 rate=%2")
             .arg(QLatin1String(kSink))
             .arg(kRate),
         QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") + socket});
    if (!m_pulse.waitForStarted()) {
        *error = m_pulse.errorString();
        return false;
    }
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

bool PrivatePulse::startRecording() {
    m_recordPath = m_folder + QStringLiteral("/recording.raw");
    QFile::remove(m_recordPath);
    m_parec.setStandardOutputFile(m_recordPath);
    m_parec.start(
        QStringLiteral("parec"),
        {QStringLiteral("--server=") + m_server,
         QStringLiteral("--device=%1.monitor").arg(QLatin1String(kSink)), QStringLiteral("--raw"),
         QStringLiteral("--format=s16le"), QStringLiteral("--rate=%1").arg(kRate),
         QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=20")});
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
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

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
