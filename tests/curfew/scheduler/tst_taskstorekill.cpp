#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include "curfew/scheduler/taskstore.h"
#include "mock/sqlitecheck.h"
#include "shared/db/tabledatabase.h"
#include "shared/db/tablerowset.h"
#include "taskstorekillforms.h"

// "存储设置" killed with SIGKILL at random moments, over and over on one task store: after every
// kill the store opens as it is (neither recreated nor kept aside), the file is sound, and its
// rows are exactly those of the last store reported done or of the store the kill cut short,
// never a mix and never the default rows; a pending file left by a kill does not stop the next
// store.
class TestTaskStoreKill : public QObject {
    Q_OBJECT
private slots:
    void killedSavesLeaveAWholeStore();
};

namespace {

using Rows = QList<QVector<QVariant>>;

// Every field of every row of the task table, in table order.
Rows allRows(const QString &path) {
    DbError error;
    auto db = TableDatabase::open(path, &error);
    if (!db)
        return {};
    auto table = db->openTable(TaskStore::kTable);
    if (!table)
        return {};
    const auto rows = table->readRows(table->fieldNames());
    return rows ? Rows(rows->begin(), rows->end()) : Rows();
}

// The rows a store of the given settings (or of the defaults, which = -1) holds, written once
// in a folder of its own.
Rows referenceRows(const QTemporaryDir &dir, int which) {
    const QString folder = dir.filePath(QStringLiteral("reference%1").arg(which + 1));
    QDir().mkpath(folder);
    TaskStore store(folder + QStringLiteral("/Curfew.mdb"), folder + QLatin1Char('/'));
    const DbError error = which < 0 ? store.CreateTaskStore(kKillSaveDay)
                                    : store.SaveTaskStore(killSaveForm(which), kKillSaveDay);
    if (error.isError())
        return {};
    return allRows(store.storePath());
}

}  // namespace

void TestTaskStoreKill::killedSavesLeaveAWholeStore() {
    constexpr int kKills = 200;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const Rows expected[2] = {referenceRows(dir, 0), referenceRows(dir, 1)};
    const Rows defaults = referenceRows(dir, -1);
    QVERIFY(!defaults.isEmpty());
    QVERIFY(expected[0].size() >= 3 && expected[1].size() > expected[0].size());
    QVERIFY(expected[0] != defaults && expected[1] != defaults);

    const QString folder = dir.filePath(QStringLiteral("定时"));
    QVERIFY(QDir().mkpath(folder));
    TaskStore store(folder + QStringLiteral("/Curfew.mdb"), folder + QLatin1Char('/'));
    QVERIFY(!store.SaveTaskStore(killSaveForm(0), kKillSaveDay).isError());
    const QString writer = QCoreApplication::applicationDirPath() + "/taskstorewriter";
    QVERIFY(QFileInfo(writer).isExecutable());

    int stored = 0;  // the settings of the last store reported done
    int savesDone = 0;
    int leftovers = 0;          // kills that left a pending file behind
    int savesOverLeftover = 0;  // runs that stored with such a file in the way
    bool leftover = false;
    QRandomGenerator random(20261215);
    for (int kill = 0; kill < kKills; ++kill) {
        QProcess process;
        process.start(writer, {folder, QString::number(kill)});
        QVERIFY(process.waitForStarted());
        // Half the kills come after one store is done, whatever the speed of the disk, and
        // then within the next store or two.
        const int doneBeforeKill = int(random.bounded(2));
        QByteArray output;
        while (!output.contains("ready\n") || output.count("done ") < doneBeforeKill) {
            QVERIFY2(process.waitForReadyRead(10000), qPrintable(process.readAllStandardError()));
            output += process.readAllStandardOutput();
        }
        QThread::usleep(random.bounded(0, 30000));
        process.kill();
        QVERIFY(process.waitForFinished());
        QVERIFY2(process.exitStatus() == QProcess::CrashExit,
                 qPrintable(process.readAllStandardError()));

        int pending = -1;  // the settings of a store begun and not reported done
        output += process.readAllStandardOutput();
        const QList<QByteArray> lines = output.split('\n');
        // The last piece is an unfinished line (or empty): only whole lines count.
        for (int i = 0; i + 1 < lines.size(); ++i) {
            const QList<QByteArray> words = lines[i].split(' ');
            if (words.value(0) == "begin") {
                pending = words.value(1).toInt();
            } else if (words.value(0) == "done") {
                QCOMPARE(words.value(1).toInt(), pending);
                stored = pending;
                pending = -1;
                ++savesDone;
                if (leftover)
                    ++savesOverLeftover;
                leftover = false;
            }
        }

        const QString where = QStringLiteral("kill %1").arg(kill);
        QVERIFY2(QFileInfo::exists(store.storePath()), qPrintable(where));
        QCOMPARE(sqliteIntegrityCheck(store.storePath()), QStringLiteral("ok"));
        const Rows rows = allRows(store.storePath());
        const bool last = rows == expected[stored];
        const bool cut = pending >= 0 && rows == expected[pending];
        QVERIFY2(last || cut, qPrintable(QStringLiteral("%1: %2 rows, neither settings %3 nor %4")
                                             .arg(where)
                                             .arg(rows.size())
                                             .arg(stored)
                                             .arg(pending)));
        if (!last)
            stored = pending;

        TaskFormState form;
        const TaskStore::OpenResult opened =
            store.OpenTaskStore(form, QDateTime::currentDateTime());
        QVERIFY2(!opened.error.isError(), qPrintable(opened.error.text));
        QVERIFY2(opened.loaded && !opened.firstRun && opened.keptAside.isEmpty(),
                 qPrintable(where));
        const TaskFormState want = killSaveForm(stored);
        for (int row = 0; row < 6; ++row) {
            QCOMPARE(form.rows[row].ticked, want.rows[row].ticked);
            if (want.rows[row].ticked)
                QCOMPARE(form.rows[row].action, want.rows[row].action);
        }
        QCOMPARE(form.reminderMode, want.reminderMode);
        QCOMPARE(QDir(folder).entryList({QStringLiteral("*.bad-*")}, QDir::Files), QStringList());

        leftover = leftover || QFileInfo::exists(store.pendingPath());
        if (QFileInfo::exists(store.pendingPath()))
            ++leftovers;
    }
    qInfo("%d kills, %d stores done, %d pending files left, %d stores done over one", kKills,
          savesDone, leftovers, savesOverLeftover);
    QVERIFY(savesDone >= kKills / 4);
    QVERIFY(leftovers > 0);
    QVERIFY(savesOverLeftover > 0);

    // A store over the last pending file still replaces it and leaves nothing behind.
    QVERIFY(!store.SaveTaskStore(killSaveForm(1 - stored), kKillSaveDay).isError());
    QCOMPARE(allRows(store.storePath()), expected[1 - stored]);
    QVERIFY(!QFileInfo::exists(store.pendingPath()));
}

QTEST_GUILESS_MAIN(TestTaskStoreKill)
#include "tst_taskstorekill.moc"
