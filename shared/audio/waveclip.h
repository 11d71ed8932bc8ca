#pragma once

#include <QByteArray>
#include <QString>

// One wave file read into memory: the sample layout of its "fmt " chunk and the samples of its
// "data" chunk. 24-bit samples are widened to 32 bits, since sound output takes 8, 16 and 32 bits.
struct WaveClip {
    enum class SampleType { UInt8, Int16, Int32, Float };
    SampleType sampleType = SampleType::Int16;
    int sampleRate = 0;
    int channels = 0;
    QByteArray samples;
    // Length in milliseconds as the file's header gives it (data bytes / bytes per second).
    qint64 lengthMs = 0;
};

// Reads a RIFF/WAVE file of PCM (8, 16, 24, 32 bits) or IEEE float samples. On failure returns
// false and puts a Chinese description naming the file into *error.
bool readWaveClip(const QString &path, WaveClip *clip, QString *error);
// The same from bytes already read; `path` only names the file in the description.
bool parseWaveClip(const QByteArray &bytes, const QString &path, WaveClip *clip, QString *error);
