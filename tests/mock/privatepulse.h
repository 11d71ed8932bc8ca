#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

// A PulseAudio server of the test's own with one null sink, found only through its socket in the
// given folder, and a recording of what the sink plays (mono 16-bit at kRate).
class PrivatePulse {
public:
    static constexpr int kRate = 44100;

    explicit PrivatePulse(const QString &folder);
    ~PrivatePulse();

    // Starts the server and points PULSE_SERVER at it; false with the reason on failure.
    bool start(QString *error);
    bool startRecording();
    // Stops and resumes the server (SIGSTOP/SIGCONT), as a machine too busy to run it would:
    // its clients' writes block meanwhile.
    void pauseServer();
    void resumeServer();
    QByteArray stopRecording();
    // What the server saw go wrong since it started: playback streams that ran dry (the player
    // did not hand samples over in time) and samples the recorder did not take in time.
    int playbackUnderruns() const;
    int recorderDrops() const;
    QString trouble() const;
    // 10 ms windows of a recording whose level is clearly above silence.
    static int loudWindows(const QByteArray &recording);

private:
    QString logPath() const;
    int logLines(const QByteArray &needle) const;

    QString m_folder;
    QString m_server;
    QString m_recordPath;
    QProcess m_pulse;
    QProcess m_parec;
};
