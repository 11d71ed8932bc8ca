#pragma once

#include <QByteArray>
#include <QString>

// Builds the bytes of a RIFF/WAVE file: a "fmt " chunk of the given layout (formatTag 1 = PCM,
// 3 = float, 0xFFFE = extensible PCM), any `extraChunks` bytes placed before "data", then the data.
QByteArray makeWaveBytes(int sampleRate, int channels, int bitsPerSample, const QByteArray &samples,
                         quint16 formatTag = 1, const QByteArray &extraChunks = QByteArray());
// 16-bit mono samples of a sine tone.
QByteArray toneSamples16(int sampleRate, int milliseconds, double hertz, double amplitude = 0.5);
// Writes bytes to a file; true on success.
bool writeFileBytes(const QString &path, const QByteArray &bytes);
