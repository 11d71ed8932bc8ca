#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QWaitCondition>
#include <thread>

#include "waveplayer.h"

// The program's one clip player. Playback lives on a thread of its own that owns one PulseAudio
// stream, fed clip after clip, so a clip sounds on while the program is held (Waiter) and no
// timer of the program's thread is needed to feed the sound device. The stream is only ever
// touched from that thread and is freed there once drained, so the sound server can never call
// back into a player that is gone. All calls come from the program's thread and return when the
// command is done, as a wait-mode MCI command does. The clip length comes from the file's header
// and is known as soon as open() returns.
class QtWavePlayer : public WavePlayer {
public:
    QtWavePlayer();
    ~QtWavePlayer() override;
    QtWavePlayer(const QtWavePlayer &) = delete;
    QtWavePlayer &operator=(const QtWavePlayer &) = delete;

    void close() override;
    bool open(const QString &path, QString *error) override;
    bool play(QString *error) override;
    qint64 lengthMs() const override { return m_lengthMs; }

    // True while the open clip is still sounding.
    bool isPlaying() const;

    // How long the stream stays connected after the last clip before it is let go.
    static constexpr int kIdleReleaseMs = 2000;

private:
    struct Format {
        int sampleFormat = 0;  // pa_sample_format_t
        int rate = 0;
        int channels = 0;
        int frameBytes = 0;
        bool operator==(const Format &o) const {
            return sampleFormat == o.sampleFormat && rate == o.rate && channels == o.channels;
        }
    };

    void run();

    // Set by open(), read only on the program's thread.
    QString m_path;
    Format m_openFormat;
    QByteArray m_openSamples;
    bool m_loaded = false;
    qint64 m_lengthMs = 0;

    // Shared with the playback thread.
    mutable QMutex m_mutex;
    QWaitCondition m_wake;  // to the playback thread
    QWaitCondition m_done;  // back to the program's thread
    bool m_playRequested = false;
    quint64 m_requestId = 0;
    quint64 m_clipSerial = 0;
    quint64 m_doneId = 0;
    bool m_quit = false;
    QByteArray m_samples;        // the clip being fed
    qsizetype m_fed = 0;         // handed to the sound server
    qsizetype m_inFlight = 0;    // being handed over right now, after m_fed
    qsizetype m_clipOffset = 0;  // where the clip last played starts in m_samples
    qint64 m_playStartMs = 0;
    qint64 m_bytesPerSecond = 0;  // of the clip last played; 0 once closed
    int m_frameBytes = 1;
    Format m_format;
    // The stream's layout, and whether it is connected; written by the playback thread, which
    // reads and writes the stream itself without the lock.
    Format m_streamFormat;
    bool m_streamReady = false;
    bool m_playOk = false;
    QString m_playError;
    qint64 m_soundingUntil = 0;  // monotonic ms at which the fed samples have been heard

    std::thread m_thread;
};
