#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include "jury/reviewdb/reviewdatabase.h"
#include "mock/sqlitecheck.h"

// Statistics runs killed with SIGKILL at random moments, over and over on one review database:
// after every kill the file is sound, every run reported stored is there with its values, and
// no item has results without its score row.
class TestStatisticsKill : public QObject {
    Q_OBJECT
private slots:
    void killedRunsLoseNothingStored();
};

namespace {

struct Run {
    int position = -1;
    QStringList scores;
};

QStringList storedScores(ReviewDatabase &db, const QString &itemId) {
    QStringList scores;
    const std::optional<QVector<ScoreRow>> rows = db.scoreRowsOf(itemId);
    if (!rows || rows->size() != 1)
        return scores;
    for (int judge = 0; judge < 5; ++judge)
        scores << QString::number(rows->at(0).scores[judge].value_or(-1));
    return scores;
}

}  // namespace

void TestStatisticsKill::killedRunsLoseNothingStored() {
    constexpr int kKills = 200;
    constexpr int kItems = 12;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("评审-crash.mdb"));
    {
        QString error;
        auto db = ReviewDatabase::create(path, QStringLiteral("断电测试"), &error);
        QVERIFY2(db, qPrintable(error));
        for (int i = 0; i < kItems; ++i)
            QVERIFY(db->insertItem(QStringLiteral("项目%1").arg(i), QStringLiteral("发布者")));
    }
    const QString writer = QCoreApplication::applicationDirPath() + "/statisticswriter";
    QVERIFY(QFileInfo(writer).isExecutable());

    // Last run reported stored per position, and a run begun but not reported when killed.
    QHash<int, QStringList> stored;
    QRandomGenerator random(20261215);
    int runsStored = 0;
    int runsCut = 0;
    int runsAwaited = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        QProcess process;
        process.start(writer, {path, QString::number(kill + 1)});
        QVERIFY(process.waitForStarted());
        // The kill falls after a chosen number of stored runs and then at a random moment, so
        // that kills land both between runs and inside them however busy the machine is.
        const int runsBeforeKill = random.bounded(0, 4);
        runsAwaited += runsBeforeKill;
        QByteArray output;
        while (output.count("done ") < runsBeforeKill || output.isEmpty()) {
            QVERIFY2(process.waitForReadyRead(30000),
                     qPrintable(QStringLiteral("waited 30 s for the writer's next line after: ") +
                                QString::fromLatin1(output.right(200)) +
                                QString::fromLocal8Bit(process.readAllStandardError())));
            output += process.readAllStandardOutput();
        }
        QThread::usleep(random.bounded(0, 20000));
        process.kill();
        QVERIFY(process.waitForFinished());
        QCOMPARE(process.exitStatus(), QProcess::CrashExit);
        output += process.readAllStandardOutput();

        Run pending;
        const QList<QByteArray> lines = output.split('\n');
        // The last piece is an unfinished line (or empty): only whole lines count.
        for (int i = 0; i + 1 < lines.size(); ++i) {
            const QList<QByteArray> words = lines[i].split(' ');
            if (words.value(0) == "begin") {
                pending = {words.value(1).toInt(), QString::fromLatin1(words.value(2)).split(',')};
            } else if (words.value(0) == "done") {
                QCOMPARE(words.value(1).toInt(), pending.position);
                stored[pending.position] = pending.scores;
                pending = Run();
                ++runsStored;
            }
        }

        if (pending.position >= 0)
            ++runsCut;

        QCOMPARE(sqliteIntegrityCheck(path), QStringLiteral("ok"));
        QString error;
        auto db = ReviewDatabase::open(path, &error);
        QVERIFY2(db, qPrintable(error));
        const std::optional<QVector<ReviewItem>> items = db->allItems();
        QVERIFY(items);
        QCOMPARE(items->size(), kItems);
        for (int position = 0; position < kItems; ++position) {
            const ReviewItem &item = items->at(position);
            QCOMPARE(*item.name, QStringLiteral("项目%1").arg(position));
            if (!item.itemId) {
                QVERIFY2(!stored.contains(position), qPrintable(QString::number(position)));
                QVERIFY(!item.finalScore);
                continue;
            }
            // Results and score row go together; their scores are those of the last run stored
            // or of the run the kill cut short.
            const QStringList scores = storedScores(*db, *item.itemId);
            QVERIFY2(scores.size() == 5, qPrintable(*item.itemId));
            QVERIFY(item.finalScore);
            const bool last = stored.value(position) == scores;
            const bool cut = pending.position == position && pending.scores == scores;
            QVERIFY2(last || cut, qPrintable(QStringLiteral("kill %1, position %2: %3")
                                                 .arg(kill)
                                                 .arg(position)
                                                 .arg(scores.join(','))));
            if (cut)
                stored[position] = scores;
        }
    }
    qInfo("%d kills, %d runs reported stored, %d cut short", kKills, runsStored, runsCut);
    QVERIFY(runsStored >= runsAwaited);
    QVERIFY(runsCut > 0);
}

QTEST_GUILESS_MAIN(TestStatisticsKill)
#include "tst_statisticskill.moc"
