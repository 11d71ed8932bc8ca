#pragma once

#include <QString>

// The one clip player of a program: close, open by path, asynchronous play and the clip length.
// Errors come back as a Chinese description meant for the user.
class WavePlayer {
public:
    virtual ~WavePlayer() = default;
    // Closes whatever was open and silences it; harmless when nothing is open.
    virtual void close() = 0;
    virtual bool open(const QString &path, QString *error) = 0;
    // Starts playback and returns without waiting for the end.
    virtual bool play(QString *error) = 0;
    // Length of the open clip in milliseconds.
    virtual qint64 lengthMs() const = 0;
};
