#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <zip.h>

#include "jury/reviewdb/reviewdatabase.h"
#include "mock/filedigest.h"
#include "mock/sqlitecheck.h"

// A conversion and the exports killed with SIGKILL at random moments: after every kill the file
// under the final name is absent, the file it was to replace, or complete; never a marked
// database with part of the rows, never a broken document.
class TestFinishedFilesKill : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void killedWriters_data();
    void killedWriters();

private:
    QTemporaryDir m_dir;
    QString m_writer;
    QString m_source;  // a review database of kRows items, exported by the Excel writer
};

namespace {

constexpr int kRows = 30000;

QString writerPath() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/finishingwriter");
}

// The paths the writer reported done, from its whole lines.
QStringList donePaths(const QByteArray &output) {
    QStringList paths;
    const QList<QByteArray> lines = output.split('\n');
    for (int i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].startsWith("done "))
            paths << QString::fromLocal8Bit(lines[i].mid(5));
    }
    return paths;
}

// Empty when the workbook or document at path is whole: a readable archive whose main part
// holds every row (the last row's number for a workbook, the closing tag for a document).
QString documentFault(const QString &path) {
    int code = 0;
    zip_t *archive =
        zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!archive)
        return QStringLiteral("not a readable archive (libzip error %1)").arg(code);
    const bool workbook = path.endsWith(QLatin1String(".xlsx"));
    const char *part = workbook ? "xl/worksheets/sheet1.xml" : "word/document.xml";
    QByteArray text;
    if (zip_file_t *file = zip_fopen(archive, part, 0)) {
        char buffer[65536];
        zip_int64_t n = 0;
        while ((n = zip_fread(file, buffer, sizeof buffer)) > 0)
            text.append(buffer, qsizetype(n));
        if (n < 0)
            text.clear();
        zip_fclose(file);
    }
    zip_discard(archive);
    if (text.isEmpty())
        return QStringLiteral("%1 missing or unreadable").arg(QLatin1String(part));
    const QByteArray end = workbook ? QByteArray("<row r=\"") + QByteArray::number(kRows + 4) + '"'
                                    : QByteArray("</w:document>");
    if (!text.contains(end))
        return QStringLiteral("%1 is cut short").arg(QLatin1String(part));
    return QString();
}

}  // namespace

void TestFinishedFilesKill::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_writer = writerPath();
    QVERIFY2(QFileInfo(m_writer).isExecutable(), qPrintable(m_writer));
    // The Excel writer's source, made by a conversion that runs to its end.
    m_source = m_dir.filePath(QStringLiteral("source.mdb"));
    QProcess convert;
    convert.start(m_writer, {QStringLiteral("convert"), m_source, QString::number(kRows)});
    QVERIFY2(convert.waitForFinished(300000), "waited for the source conversion to end");
    QVERIFY2(convert.exitCode() == 0, convert.readAllStandardError().constData());
}

void TestFinishedFilesKill::killedWriters_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("kills");
    QTest::newRow("conversion onto an existing database") << "convert" << 90;
    QTest::newRow("Excel exports") << "excel" << 60;
    QTest::newRow("Word exports") << "word" << 50;
}

void TestFinishedFilesKill::killedWriters() {
    QFETCH(QString, mode);
    QFETCH(int, kills);
    QTemporaryDir work(m_dir.filePath(QStringLiteral("XXXXXX")));
    QVERIFY(work.isValid());
    const QDir folder(work.path());
    // The conversion's target starts as an older review database the user agreed to replace.
    const QString target = folder.filePath(QStringLiteral("三万.mdb"));
    const QString oldCopy = m_dir.filePath(QStringLiteral("old-%1.mdb").arg(mode));
    if (mode == QLatin1String("convert")) {
        QString error;
        QVERIFY2(ReviewDatabase::create(oldCopy, QStringLiteral("旧的"), &error),
                 qPrintable(error));
    }
    const QByteArray oldDigest = fileDigest(oldCopy);
    const QStringList arguments =
        mode == QLatin1String("convert") ? QStringList{mode, target, QString::number(kRows)}
        : mode == QLatin1String("excel") ? QStringList{mode, m_source, folder.path()}
                                         : QStringList{mode, folder.path()};

    // One uncut run sets the span the kills fall in.
    qint64 span = 0;
    {
        if (mode == QLatin1String("convert"))
            QVERIFY(QFile::copy(oldCopy, target));
        QElapsedTimer timer;
        QProcess process;
        process.start(m_writer, arguments);
        QVERIFY2(process.waitForReadyRead(60000), "waited for the writer to get ready");
        timer.start();
        QByteArray output;
        while (donePaths(output).isEmpty() && process.state() == QProcess::Running) {
            process.waitForReadyRead(1000);
            output += process.readAllStandardOutput();
            QVERIFY2(timer.elapsed() < 300000, "waited for the writer's first file");
        }
        span = timer.elapsed();
        process.kill();
        process.waitForFinished();
        for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden))
            QFile::remove(folder.filePath(name));
    }

    QRandomGenerator random(20261216);
    int complete = 0, untouched = 0;
    // A slow machine (a sanitizer build under load) makes fewer kills rather than run out of
    // time: past the budget the loop ends, but never before two rounds of ten, which hold two
    // kills after a finished file and two at once.
    constexpr qint64 BudgetMs = 150000;
    constexpr int LeastKills = 20;
    QElapsedTimer loop;
    loop.start();
    int made = 0;
    for (int kill = 0; kill < kills; ++kill, made = kill) {
        if (kill >= LeastKills && loop.elapsed() > BudgetMs)
            break;
        if (mode == QLatin1String("convert") && fileDigest(target) != oldDigest) {
            QFile::remove(target);
            QVERIFY(QFile::copy(oldCopy, target));
        }
        QProcess process;
        process.start(m_writer, arguments);
        QVERIFY2(process.waitForReadyRead(60000), "waited for the writer to get ready");
        // Most kills fall at a random moment of a run as long as the uncut one; on a busy machine
        // every run may take longer than that, so every tenth kill waits for a finished file and
        // every tenth falls at once, and the kills always land on both sides of a finished file.
        if (kill % 10 == 9) {
            QByteArray output = process.readAllStandardOutput();
            QElapsedTimer timer;
            timer.start();
            while (donePaths(output).isEmpty() && process.state() == QProcess::Running) {
                process.waitForReadyRead(1000);
                output += process.readAllStandardOutput();
                QVERIFY2(timer.elapsed() < 300000, "waited for the writer to finish a file");
            }
        } else if (kill % 10 != 4) {
            QThread::usleep(random.bounded(quint64(span) * 1200 + 1));
        }
        process.kill();
        QVERIFY(process.waitForFinished());
        const QString where = QStringLiteral("kill %1 of %2").arg(kill).arg(mode);

        const QStringList names = folder.entryList(QDir::Files | QDir::NoDotAndDotDot);
        if (mode == QLatin1String("convert")) {
            QVERIFY2(names == QStringList{QStringLiteral("三万.mdb")} || names.isEmpty(),
                     qPrintable(where + QStringLiteral(": ") + names.join(',')));
            if (names.isEmpty())
                continue;
            if (fileDigest(target) == oldDigest) {
                ++untouched;
            } else {
                QCOMPARE(sqliteIntegrityCheck(target), QStringLiteral("ok"));
                QString error;
                auto db = ReviewDatabase::open(target, &error);
                QVERIFY2(db, qPrintable(where + error));
                QVERIFY2(
                    db->itemCount() == kRows,
                    qPrintable(where +
                               QStringLiteral(": %1 items").arg(db->itemCount().value_or(-1))));
                QCOMPARE(db->themeLabelText(), QStringLiteral("【三万】"));
                ++complete;
            }
        } else {
            for (const QString &name : names) {
                const QString fault = documentFault(folder.filePath(name));
                QVERIFY2(fault.isEmpty(), qPrintable(where + QStringLiteral(": ") + name +
                                                     QStringLiteral(" ") + fault));
                ++complete;
            }
            if (names.isEmpty())
                ++untouched;
        }
        // What a killed writer left under its hidden building name is not the user's file; the
        // documents checked go too, so the next writer starts in an empty folder.
        for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden)) {
            if (mode != QLatin1String("convert") || name.startsWith(QLatin1Char('.')))
                QFile::remove(folder.filePath(name));
        }
    }
    qInfo("%s: %d kills, %d complete files found, %d times the target as before", qPrintable(mode),
          made, complete, untouched);
    // The kills fell both before and after a file was finished.
    QVERIFY(complete > 0);
    QVERIFY(untouched > 0);
}

QTEST_GUILESS_MAIN(TestFinishedFilesKill)
#include "tst_finishedfileskill.moc"
