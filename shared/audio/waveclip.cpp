/*
 * Turns a RIFF/WAVE file into a WaveClip held in memory. readWaveClip checks the path, reads every
 * byte and hands them to parseWaveClip. parseWaveClip walks the chunks after the 12-byte header,
 * takes the sample layout from a "fmt " chunk and stops at the first "data" chunk. It then maps
 * the format tag and bit depth to a sample type, checks the frame size, trims the data to whole
 * frames, computes the length and widens 24-bit samples to 32 bits.
 */
#include "waveclip.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

namespace {

constexpr quint16 kFormatPcm = 1;
constexpr quint16 kFormatFloat = 3;
constexpr quint16 kFormatExtensible = 0xFFFE;

void setError(QString *error, const QString &text) {
    if (error)
        *error = text;
}

quint16 le16(const char *p) {
    return qFromLittleEndian<quint16>(p);
}
quint32 le32(const char *p) {
    return qFromLittleEndian<quint32>(p);
}

}  // namespace

// Existence is tested before opening, so a missing path and an unreadable file give different
// messages.
bool readWaveClip(const QString &path, WaveClip *clip, QString *error) {
    QFileInfo info(path);
    if (!info.exists() || info.isDir()) {
        setError(error, QStringLiteral("找不到声音文件：%1").arg(path));
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("无法读取声音文件：%1（%2）").arg(path, file.errorString()));
        return false;
    }
    return parseWaveClip(file.readAll(), path, clip, error);
}

bool parseWaveClip(const QByteArray &bytes, const QString &path, WaveClip *clip, QString *error) {
    const QString invalid = QStringLiteral("不是有效的 WAV 声音文件：%1").arg(path);
    const char *d = bytes.constData();
    const qint64 size = bytes.size();
    // The 12-byte minimum keeps both tag comparisons inside the buffer.
    if (size < 12 || qstrncmp(d, "RIFF", 4) != 0 || qstrncmp(d + 8, "WAVE", 4) != 0) {
        setError(error, invalid);
        return false;
    }

    bool haveFormat = false;
    quint16 formatTag = 0, channels = 0, blockAlign = 0, bits = 0;
    quint32 sampleRate = 0;
    qint64 dataOffset = -1, dataSize = 0;

    // Chunks follow the 12-byte RIFF header, each padded to an even size.
    qint64 pos = 12;
    // A chunk needs its 8-byte header (tag and size) inside the buffer; a truncated tail ends the
    // walk.
    while (pos + 8 <= size) {
        const char *chunk = d + pos;
        const qint64 chunkSize = le32(chunk + 4);
        const qint64 body = pos + 8;
        if (qstrncmp(chunk, "fmt ", 4) == 0) {
            // The 16 bytes read below must lie inside both the declared chunk and the buffer.
            if (chunkSize < 16 || body + 16 > size) {
                setError(error, invalid);
                return false;
            }
            formatTag = le16(d + body);
            channels = le16(d + body + 2);
            sampleRate = le32(d + body + 4);
            blockAlign = le16(d + body + 12);
            bits = le16(d + body + 14);
            // WAVE_FORMAT_EXTENSIBLE keeps the real format in the first two bytes of its GUID.
            if (formatTag == kFormatExtensible && chunkSize >= 40 && body + 26 <= size)
                formatTag = le16(d + body + 24);
            haveFormat = true;
        } else if (qstrncmp(chunk, "data", 4) == 0) {
            dataOffset = body;
            // A header written before the recording ended may claim more than the file holds.
            dataSize = qMin(chunkSize, size - body);
            break;
        }
        // Chunks of odd size carry one pad byte: for chunkSize 17 the next chunk starts at body +
        // 18. A size reaching past the end makes pos exceed size and ends the loop.
        pos = body + chunkSize + (chunkSize & 1);
    }
    // The walk stops at "data", so a "fmt " chunk placed after it is never seen and the file is
    // rejected.
    if (!haveFormat || dataOffset < 0 || channels == 0 || sampleRate == 0) {
        setError(error, invalid);
        return false;
    }

    WaveClip result;
    // 24-bit and 32-bit PCM both become Int32, since 24-bit data is widened below.
    if (formatTag == kFormatPcm && bits == 8)
        result.sampleType = WaveClip::SampleType::UInt8;
    else if (formatTag == kFormatPcm && bits == 16)
        result.sampleType = WaveClip::SampleType::Int16;
    else if (formatTag == kFormatPcm && (bits == 24 || bits == 32))
        result.sampleType = WaveClip::SampleType::Int32;
    else if (formatTag == kFormatFloat && bits == 32)
        result.sampleType = WaveClip::SampleType::Float;
    else {
        setError(error, QStringLiteral("不支持此 WAV 声音文件的编码格式：%1").arg(path));
        return false;
    }
    const int bytesPerSample = bits / 8;
    // For stereo 16-bit, blockAlign must be 2 * 2 = 4. Because channels and bytesPerSample are
    // nonzero, this also keeps blockAlign nonzero for the divisions below.
    if (blockAlign != channels * bytesPerSample) {
        setError(error, invalid);
        return false;
    }
    // A partial last frame is dropped: 1003 bytes of 4-byte frames become 1000.
    dataSize -= dataSize % blockAlign;

    result.sampleRate = int(sampleRate);
    result.channels = channels;
    // For 44100 Hz stereo 16-bit, 176400 bytes give 176400 * 1000 / (4 * 44100) = 1000 ms.
    result.lengthMs = dataSize * 1000 / (qint64(blockAlign) * sampleRate);
    if (bits == 24) {
        // Widen each little-endian 24-bit sample to 32 bits (low byte zero).
        const qint64 count = dataSize / 3;
        result.samples.resize(count * 4);
        char *out = result.samples.data();
        const char *in = d + dataOffset;
        for (qint64 i = 0; i < count; ++i) {
            // The zero low byte puts the 24-bit value in the top three bytes, so it scales to the
            // full 32-bit range.
            out[4 * i] = 0;
            out[4 * i + 1] = in[3 * i];
            out[4 * i + 2] = in[3 * i + 1];
            out[4 * i + 3] = in[3 * i + 2];
        }
    } else {
        result.samples = bytes.mid(dataOffset, dataSize);
    }
    *clip = std::move(result);
    return true;
}
