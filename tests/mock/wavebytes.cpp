/*
 * Assembles WAVE files in memory, little-endian throughout, and writes byte arrays to disk; put16
 * and put32 append integers in that byte order.
 */
#include "wavebytes.h"

#include <QFile>
#include <QtEndian>
#include <cmath>

namespace {

void put16(QByteArray &b, quint16 v) {
    char c[2];
    qToLittleEndian(v, c);
    b.append(c, 2);
}

void put32(QByteArray &b, quint32 v) {
    char c[4];
    qToLittleEndian(v, c);
    b.append(c, 4);
}

}  // namespace

QByteArray makeWaveBytes(int sampleRate, int channels, int bitsPerSample, const QByteArray &samples,
                         quint16 formatTag, const QByteArray &extraChunks) {
    // Bytes per sample frame and per second: 2 channels of 24 bits give 6 bytes and, at 48000 Hz,
    // 288000 bytes.
    const quint16 blockAlign = quint16(channels * bitsPerSample / 8);
    QByteArray fmt;
    put16(fmt, formatTag);
    put16(fmt, quint16(channels));
    put32(fmt, quint32(sampleRate));
    put32(fmt, quint32(sampleRate) * blockAlign);
    put16(fmt, blockAlign);
    put16(fmt, quint16(bitsPerSample));
    if (formatTag == 0xFFFE) {
        // The extension's size: the 2 + 4 + 2 + 14 bytes appended below.
        put16(fmt, 22);
        put16(fmt, quint16(bitsPerSample));
        put32(fmt, 0);
        // KSDATAFORMAT_SUBTYPE_PCM
        put16(fmt, 1);
        fmt.append(QByteArray::fromHex("000000001000800000aa00389b71"));
    }

    QByteArray body("WAVE");
    body.append("fmt ");
    put32(body, quint32(fmt.size()));
    body.append(fmt);
    body.append(extraChunks);
    body.append("data");
    put32(body, quint32(samples.size()));
    body.append(samples);
    // An odd data size gets one pad byte, which counts in the RIFF size but not in the data
    // chunk's size.
    if (samples.size() & 1)
        body.append('\0');

    QByteArray file("RIFF");
    // The RIFF size covers everything after it, starting with "WAVE".
    put32(file, quint32(body.size()));
    file.append(body);
    return file;
}

QByteArray toneSamples16(int sampleRate, int milliseconds, double hertz, double amplitude) {
    // 44100 Hz for 400 ms gives 17640 samples, or 35280 bytes. Amplitude 0.5 peaks at
    // lround(16383.5) = 16384, and the qint16 cast keeps the two's-complement bits of negative
    // values.
    const qint64 count = qint64(sampleRate) * milliseconds / 1000;
    QByteArray out;
    out.reserve(int(count * 2));
    for (qint64 i = 0; i < count; ++i) {
        const double v = amplitude * std::sin(2.0 * M_PI * hertz * double(i) / sampleRate);
        put16(out, quint16(qint16(std::lround(v * 32767.0))));
    }
    return out;
}

bool writeFileBytes(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    // True only when the file opens for writing, which truncates it, and every byte is written.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}
