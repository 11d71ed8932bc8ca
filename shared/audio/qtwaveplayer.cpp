#include "qtwaveplayer.h"

#include <pulse/error.h>
#include <pulse/simple.h>
#include <QAudioDevice>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMediaDevices>
#include <QMutexLocker>
#include <chrono>

#include "waveclip.h"

namespace {

qint64 nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Samples handed to the sound server at a time; a close takes effect after at most one of them.
constexpr int kChunkMs = 20;
// What the server keeps buffered ahead of the speaker. About half of it waits in the stream's
// queue (the rest is the sink's own latency) and must ride over the time a busy machine leaves
// this thread unscheduled: a quarter of a second ran dry at load 8 on two cores. A close still
// silences within it, and a clip starts that much after play().
constexpr int kBufferMs = 500;

}  // namespace

QtWavePlayer::QtWavePlayer() {
    // Bring up Qt Multimedia's device list on the program's thread, so that it belongs to it.
    QMediaDevices::audioOutputs();
    m_thread = std::thread([this] { run(); });
}

QtWavePlayer::~QtWavePlayer() {
    {
        QMutexLocker lock(&m_mutex);
        m_quit = true;
        m_wake.wakeAll();
    }
    m_thread.join();
}

void QtWavePlayer::close() {
    QMutexLocker lock(&m_mutex);
    // MCI's close silences the clip at once. What the speaker should have given by now is still
    // handed over even if this thread fell behind (a busy machine must not cut a clip whose
    // time is up), the rest is dropped; the thread stops after the chunk it is writing.
    if (m_bytesPerSecond > 0) {
        const qint64 due = m_clipOffset + (nowMs() - m_playStartMs) * m_bytesPerSecond / 1000 /
                                              m_frameBytes * m_frameBytes;
        const qsizetype keep =
            qMax<qsizetype>(qsizetype(qMin<qint64>(due, m_samples.size())), m_fed + m_inFlight);
        m_samples.truncate(keep);
    }
    m_bytesPerSecond = 0;
    lock.unlock();
    m_loaded = false;
    m_openSamples.clear();
    m_lengthMs = 0;
}

bool QtWavePlayer::open(const QString &path, QString *error) {
    close();
    QString text;
    WaveClip clip;
    if (!readWaveClip(path, &clip, &text)) {
        if (error)
            *error = text;
        return false;
    }
    if (QMediaDevices::audioOutputs().isEmpty()) {
        if (error)
            *error = QStringLiteral("没有可用的音频输出设备，无法播放声音文件：%1").arg(path);
        return false;
    }
    Format format;
    switch (clip.sampleType) {
        case WaveClip::SampleType::UInt8:
            format.sampleFormat = PA_SAMPLE_U8;
            break;
        case WaveClip::SampleType::Int16:
            format.sampleFormat = PA_SAMPLE_S16LE;
            break;
        case WaveClip::SampleType::Int32:
            format.sampleFormat = PA_SAMPLE_S32LE;
            break;
        case WaveClip::SampleType::Float:
            format.sampleFormat = PA_SAMPLE_FLOAT32LE;
            break;
    }
    format.rate = clip.sampleRate;
    format.channels = clip.channels;
    format.frameBytes = int(clip.channels * (format.sampleFormat == PA_SAMPLE_U8      ? 1
                                             : format.sampleFormat == PA_SAMPLE_S16LE ? 2
                                                                                      : 4));
    pa_sample_spec pulseFormat;
    pulseFormat.format = pa_sample_format_t(format.sampleFormat);
    pulseFormat.rate = uint32_t(qMax(0, format.rate));
    pulseFormat.channels = uint8_t(qBound(0, format.channels, 255));
    if (format.channels > int(PA_CHANNELS_MAX) || !pa_sample_spec_valid(&pulseFormat)) {
        if (error)
            *error = QStringLiteral("音频输出设备不支持此声音文件的格式：%1").arg(path);
        return false;
    }
    m_path = path;
    m_openFormat = format;
    m_openSamples = std::move(clip.samples);
    m_loaded = true;
    m_lengthMs = clip.lengthMs;
    return true;
}

bool QtWavePlayer::play(QString *error) {
    if (!m_loaded) {
        if (error)
            *error = QStringLiteral("没有打开的声音文件，无法播放。");
        return false;
    }
    QMutexLocker lock(&m_mutex);
    // The new clip follows whatever of the last one is still to be handed over, in the same
    // stream, so back-to-back clips sound back to back.
    if (m_format == m_openFormat)
        m_samples = m_samples.mid(m_fed + m_inFlight) + m_openSamples;
    else
        m_samples = m_openSamples;
    // The chunk being written belongs to the samples just cut off; counting it again at the next
    // clip, while the same write still blocks on a busy machine, would drop a chunk unheard.
    m_inFlight = 0;
    m_clipOffset = m_samples.size() - m_openSamples.size();
    m_fed = 0;
    m_format = m_openFormat;
    ++m_clipSerial;
    m_frameBytes = qMax(1, m_openFormat.frameBytes);
    m_bytesPerSecond = qint64(m_openFormat.rate) * m_frameBytes;
    m_playStartMs = nowMs();
    // A stream of the clip's layout that is already running takes the clip as it is.
    if (m_streamReady && m_streamFormat == m_format) {
        m_wake.wakeAll();
        return true;
    }
    const quint64 id = ++m_requestId;
    m_playRequested = true;
    m_wake.wakeAll();
    // Returns once the stream is ready and the clip is on its way, like a wait-mode command.
    while (m_doneId < id)
        m_done.wait(&m_mutex);
    if (!m_playOk && error)
        *error = QStringLiteral("无法播放声音文件：%1").arg(m_path);
    return m_playOk;
}

bool QtWavePlayer::isPlaying() const {
    QMutexLocker lock(&m_mutex);
    return m_fed < m_samples.size() || m_inFlight > 0 || nowMs() < m_soundingUntil;
}

void QtWavePlayer::run() {
    pa_simple *stream = nullptr;
    Format streamFormat;
    pa_sample_spec pulseFormat{};
    QByteArray silence;  // one chunk
    qint64 lastClipMs = 0;
    auto release = [&stream] {
        // Every sample handed over is heard before the stream goes; nothing calls back later.
        int err = 0;
        pa_simple_drain(stream, &err);
        pa_simple_free(stream);
        stream = nullptr;
    };
    // Writes outside the lock; false (and the stream gone) when the server went away.
    auto write = [&](const char *data, qsizetype size) {
        int err = 0;
        if (pa_simple_write(stream, data, size_t(size), &err) == 0)
            return true;
        release();
        return false;
    };

    QMutexLocker lock(&m_mutex);
    for (;;) {
        if (m_quit)
            break;

        if (m_playRequested) {
            m_playRequested = false;
            const Format wanted = m_format;
            const quint64 id = m_requestId;
            lock.unlock();
            if (stream && !(streamFormat == wanted))
                release();
            if (!stream) {
                pulseFormat.format = pa_sample_format_t(wanted.sampleFormat);
                pulseFormat.rate = uint32_t(wanted.rate);
                pulseFormat.channels = uint8_t(wanted.channels);
                pa_buffer_attr attr;
                attr.maxlength = uint32_t(-1);
                attr.tlength = uint32_t(pa_usec_to_bytes(kBufferMs * 1000, &pulseFormat));
                attr.prebuf = uint32_t(-1);
                attr.minreq = uint32_t(-1);
                attr.fragsize = uint32_t(-1);
                const QByteArray app = QCoreApplication::applicationName().toUtf8();
                int err = 0;
                stream = pa_simple_new(nullptr, app.isEmpty() ? "clips" : app.constData(),
                                       PA_STREAM_PLAYBACK, nullptr, "clip", &pulseFormat, nullptr,
                                       &attr, &err);
                streamFormat = wanted;
                silence = QByteArray(qsizetype(pa_usec_to_bytes(kChunkMs * 1000, &pulseFormat)),
                                     wanted.sampleFormat == PA_SAMPLE_U8 ? char(0x80) : '\0');
                // A full buffer of silence first: the server starts the stream with it, and
                // the clip then follows in an unbroken stream.
                for (int i = 0; stream && i < kBufferMs / kChunkMs; ++i)
                    write(silence.constData(), silence.size());
            }
            lock.relock();
            m_playOk = stream != nullptr;
            m_streamReady = m_playOk;
            m_streamFormat = streamFormat;
            if (!stream && m_requestId == id) {
                m_samples.clear();
                m_fed = 0;
                m_bytesPerSecond = 0;
            }
            lastClipMs = nowMs();
            m_doneId = id;
            m_done.wakeAll();
            continue;
        }

        if (!stream) {
            m_samples.clear();
            m_fed = 0;
            m_wake.wait(&m_mutex);
            continue;
        }

        if (m_fed >= m_samples.size()) {
            // Between clips the stream is kept fed with silence, so that it never runs dry and
            // the next clip is heard from its first sample; after a while without clips it is
            // drained and let go, so that an idle program is not woken by it.
            if (nowMs() - lastClipMs >= kIdleReleaseMs) {
                m_streamReady = false;  // a clip from now on asks for a new stream
                lock.unlock();
                release();
                lock.relock();
                continue;
            }
            lock.unlock();
            const bool written = write(silence.constData(), silence.size());
            lock.relock();
            if (!written)
                m_streamReady = false;
            continue;
        }

        // Feed one chunk of the current clip.
        const QByteArray samples = m_samples;  // shared, stays valid while unlocked
        const qsizetype offset = m_fed;
        const quint64 serial = m_clipSerial;
        const qsizetype chunk = qMin<qsizetype>(samples.size() - offset, silence.size());
        m_inFlight = chunk;
        lock.unlock();
        const bool written = write(samples.constData() + offset, chunk);
        int err = 0;
        const pa_usec_t latency = written ? pa_simple_get_latency(stream, &err) : 0;
        lock.relock();
        m_inFlight = 0;
        lastClipMs = nowMs();
        if (!written)
            m_streamReady = false;
        // A new clip or a close while writing has already counted this chunk as handed over.
        if (serial != m_clipSerial)
            continue;
        if (!written) {
            m_samples.clear();
            m_fed = 0;
            continue;
        }
        m_fed = offset + chunk;
        m_soundingUntil = nowMs() + qint64(latency / 1000) + 1;
    }
    lock.unlock();
    if (stream)
        release();
}
