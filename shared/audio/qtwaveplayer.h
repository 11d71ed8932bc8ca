#pragma once

#include <QString>
#include <QThread>

#include "waveplayer.h"

class QObject;
class WaveOutput;

// The program's one clip player over Qt Multimedia. Playback lives on a thread of its own, so a
// clip sounds on while the program is held (Waiter) and no timer of the program's thread is
// needed to feed the sound device. All calls come from the program's thread and return when the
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

private:
    QThread m_thread;
    WaveOutput *m_output = nullptr;
    qint64 m_lengthMs = 0;
};
