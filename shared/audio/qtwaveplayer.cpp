#include "qtwaveplayer.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>
#include <QMetaObject>

#include "waveclip.h"

// Lives on the player's thread: owns the sound device connection and the samples.
class WaveOutput : public QObject {
public:
    bool load(WaveClip clip, const QString &path, QString *error) {
        stop();
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (QMediaDevices::audioOutputs().isEmpty() || device.isNull()) {
            *error = QStringLiteral("没有可用的音频输出设备，无法播放声音文件：%1").arg(path);
            return false;
        }
        QAudioFormat format;
        format.setSampleRate(clip.sampleRate);
        format.setChannelCount(clip.channels);
        format.setChannelConfig(QAudioFormat::defaultChannelConfigForChannelCount(clip.channels));
        switch (clip.sampleType) {
            case WaveClip::SampleType::UInt8:
                format.setSampleFormat(QAudioFormat::UInt8);
                break;
            case WaveClip::SampleType::Int16:
                format.setSampleFormat(QAudioFormat::Int16);
                break;
            case WaveClip::SampleType::Int32:
                format.setSampleFormat(QAudioFormat::Int32);
                break;
            case WaveClip::SampleType::Float:
                format.setSampleFormat(QAudioFormat::Float);
                break;
        }
        if (!device.isFormatSupported(format)) {
            *error = QStringLiteral("音频输出设备不支持此声音文件的格式：%1").arg(path);
            return false;
        }
        m_device = device;
        m_format = format;
        m_path = path;
        m_samples = std::move(clip.samples);
        m_loaded = true;
        return true;
    }

    bool start(QString *error) {
        if (!m_loaded) {
            *error = QStringLiteral("没有打开的声音文件，无法播放。");
            return false;
        }
        stopSink();
        m_buffer = new QBuffer(this);
        m_buffer->setData(m_samples);
        m_buffer->open(QIODevice::ReadOnly);
        m_sink = new QAudioSink(m_device, m_format, this);
        m_sink->start(m_buffer);
        if (m_sink->error() != QAudio::NoError) {
            *error = QStringLiteral("无法播放声音文件：%1").arg(m_path);
            stopSink();
            return false;
        }
        return true;
    }

    void stop() {
        stopSink();
        m_loaded = false;
        m_samples.clear();
        m_path.clear();
    }

    bool playing() const { return m_sink && m_sink->state() == QAudio::ActiveState; }

private:
    void stopSink() {
        if (m_sink) {
            m_sink->stop();
            delete m_sink;
            m_sink = nullptr;
        }
        delete m_buffer;
        m_buffer = nullptr;
    }

    QAudioDevice m_device;
    QAudioFormat m_format;
    QString m_path;
    QByteArray m_samples;
    bool m_loaded = false;
    QAudioSink *m_sink = nullptr;
    QBuffer *m_buffer = nullptr;
};

QtWavePlayer::QtWavePlayer() {
    // Bring up Qt Multimedia's device list on the program's thread, so that it belongs to it.
    QMediaDevices::audioOutputs();
    m_thread.setObjectName(QStringLiteral("WavePlayer"));
    m_output = new WaveOutput;
    m_output->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_output, &QObject::deleteLater);
    m_thread.start();
}

QtWavePlayer::~QtWavePlayer() {
    close();
    m_thread.quit();
    m_thread.wait();
}

void QtWavePlayer::close() {
    QMetaObject::invokeMethod(
        m_output, [this] { m_output->stop(); }, Qt::BlockingQueuedConnection);
    m_lengthMs = 0;
}

bool QtWavePlayer::open(const QString &path, QString *error) {
    close();
    QString text;
    WaveClip clip;
    bool ok = readWaveClip(path, &clip, &text);
    if (ok) {
        const qint64 length = clip.lengthMs;
        QMetaObject::invokeMethod(
            m_output, [&] { ok = m_output->load(std::move(clip), path, &text); },
            Qt::BlockingQueuedConnection);
        if (ok)
            m_lengthMs = length;
    }
    if (!ok && error)
        *error = text;
    return ok;
}

bool QtWavePlayer::play(QString *error) {
    bool ok = false;
    QString text;
    QMetaObject::invokeMethod(
        m_output, [&] { ok = m_output->start(&text); }, Qt::BlockingQueuedConnection);
    if (!ok && error)
        *error = text;
    return ok;
}

bool QtWavePlayer::isPlaying() const {
    bool playing = false;
    QMetaObject::invokeMethod(
        m_output, [&] { playing = m_output->playing(); }, Qt::BlockingQueuedConnection);
    return playing;
}
