/*
 * Feeds byte images built by makeWaveBytes to parseWaveClip and checks the clip it fills in:
 * sample type, rate, channels, payload size in bytes and length in milliseconds. The refused rows
 * compare the whole error text, which is the fixed path "/clips/x.wav" after a prefix. A second
 * prefix is kept for an encoding the parser does not support. readWaveClip is tested only on a
 * file that is not there.
 */
#include <QtTest>

#include "mock/wavebytes.h"
#include "shared/audio/waveclip.h"

using SampleType = WaveClip::SampleType;
// Declaring the metatype lets SampleType be used as a QTest data column.
Q_DECLARE_METATYPE(WaveClip::SampleType)

class TestWaveClip : public QObject {
    Q_OBJECT
private slots:
    void layouts_data();
    void layouts();
    void twentyFourBitSamplesAreWidened();
    void refused_data();
    void refused();
    void missingFileIsNamed();
};

void TestWaveClip::layouts_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<SampleType>("type");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("sampleBytes");
    QTest::addColumn<qint64>("lengthMs");

    // Length is payload bytes / (rate × channels × bytes per sample) × 1000: here 16000 / (8000 ×
    // 1 × 2) gives 1000 ms, and in the stereo row 441000 / (44100 × 2 × 2) gives 2500 ms.
    QTest::newRow("16-bit mono 1 s") << makeWaveBytes(8000, 1, 16, QByteArray(16000, '\1'))
                                     << SampleType::Int16 << 8000 << 1 << 16000 << qint64(1000);
    QTest::newRow("16-bit stereo 44.1 kHz 2.5 s")
        << makeWaveBytes(44100, 2, 16, QByteArray(441000, '\1')) << SampleType::Int16 << 44100 << 2
        << 441000 << qint64(2500);
    QTest::newRow("8-bit 11025 Hz") << makeWaveBytes(11025, 1, 8, QByteArray(11025, '\x80'))
                                    << SampleType::UInt8 << 11025 << 1 << 11025 << qint64(1000);
    // The fifth argument of makeWaveBytes is the format tag. With 4-byte float samples, 64000 /
    // (16000 × 4) gives 1000 ms.
    QTest::newRow("float 32-bit") << makeWaveBytes(16000, 1, 32, QByteArray(64000, '\0'), 3)
                                  << SampleType::Float << 16000 << 1 << 64000 << qint64(1000);
    // With the extensible tag the clip is still read as Int16, and 88200 / (22050 × 2 × 2) gives
    // 1000 ms.
    QTest::newRow("extensible PCM") << makeWaveBytes(22050, 2, 16, QByteArray(88200, '\0'), 0xFFFE)
                                    << SampleType::Int16 << 22050 << 2 << 88200 << qint64(1000);
    // A 40 s clip: longer than a 16-bit millisecond count.
    QTest::newRow("40 s clip") << makeWaveBytes(8000, 1, 8, QByteArray(320000, '\x80'))
                               << SampleType::UInt8 << 8000 << 1 << 320000 << qint64(40000);
    // Chunks other than "fmt " and "data" are stepped over, odd sizes with their pad byte.
    QTest::newRow("LIST chunk before data")
        << makeWaveBytes(8000, 1, 16, QByteArray(800, '\2'), 1,
                         QByteArray("LIST\x05\0\0\0abcde\0", 14))
        << SampleType::Int16 << 8000 << 1 << 800 << qint64(50);

    // A header written before the recording ended claims more than the file holds.
    QByteArray truncated = makeWaveBytes(8000, 1, 16, QByteArray(8000, '\3'));
    // The header still claims 8000 payload bytes but only 4000 remain. The parser keeps what is
    // present, so 4000 / (8000 × 2) gives 250 ms.
    truncated.chop(4000);
    QTest::newRow("truncated data")
        << truncated << SampleType::Int16 << 8000 << 1 << 4000 << qint64(250);
}

void TestWaveClip::layouts() {
    QFETCH(QByteArray, bytes);
    QFETCH(SampleType, type);
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(int, sampleBytes);
    QFETCH(qint64, lengthMs);
    WaveClip clip;
    QString error;
    QVERIFY2(parseWaveClip(bytes, "/clips/x.wav", &clip, &error), qPrintable(error));
    QCOMPARE(clip.sampleType, type);
    QCOMPARE(clip.sampleRate, rate);
    QCOMPARE(clip.channels, channels);
    QCOMPARE(clip.samples.size(), sampleBytes);
    QCOMPARE(clip.lengthMs, lengthMs);
}

void TestWaveClip::twentyFourBitSamplesAreWidened() {
    // Each 3-byte sample comes back as 4 bytes with a zero byte in front, and the type becomes
    // Int32. Two samples at 1000 Hz give 2 ms.
    const QByteArray samples = QByteArray::fromHex(
        "112233"
        "445566");
    WaveClip clip;
    QString error;
    QVERIFY(parseWaveClip(makeWaveBytes(1000, 1, 24, samples), "/c.wav", &clip, &error));
    QCOMPARE(clip.sampleType, SampleType::Int32);
    QCOMPARE(clip.samples, QByteArray::fromHex("00112233"
                                               "00445566"));
    QCOMPARE(clip.lengthMs, qint64(2));
}

void TestWaveClip::refused_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    const QString invalid = QStringLiteral("不是有效的 WAV 声音文件：/clips/x.wav");
    QTest::newRow("empty") << QByteArray() << invalid;
    QTest::newRow("text file") << QByteArray("this is no sound file at all") << invalid;
    QByteArray noData = makeWaveBytes(8000, 1, 16, QByteArray());
    noData.chop(8);  // drop the "data" chunk header
    QTest::newRow("no data chunk") << noData << invalid;
    // A zero channel count gets the same general refusal as a file that is not a WAV at all; only
    // the ADPCM row gets the encoding text.
    QTest::newRow("zero channels") << makeWaveBytes(8000, 0, 16, QByteArray(10, '\0')) << invalid;
    QTest::newRow("ADPCM") << makeWaveBytes(8000, 1, 4, QByteArray(100, '\0'), 2)
                           << QStringLiteral("不支持此 WAV 声音文件的编码格式：/clips/x.wav");
}

void TestWaveClip::refused() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    WaveClip clip;
    QString text;
    QVERIFY(!parseWaveClip(bytes, "/clips/x.wav", &clip, &text));
    QCOMPARE(text, error);
}

void TestWaveClip::missingFileIsNamed() {
    QTemporaryDir dir;
    // The non-ASCII file name checks that the path is carried into the message unchanged.
    const QString path = dir.filePath("不在.wav");
    WaveClip clip;
    QString error;
    QVERIFY(!readWaveClip(path, &clip, &error));
    QCOMPARE(error, QStringLiteral("找不到声音文件：") + path);
}

QTEST_GUILESS_MAIN(TestWaveClip)
#include "tst_waveclip.moc"
