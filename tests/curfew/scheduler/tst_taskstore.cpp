/*
 * Tests TaskStore against Curfew.mdb files in one temporary directory. Each slot clears the
 * directory and builds, trims or damages a store. It then calls OpenTaskStore or SaveTaskStore and
 * checks two things: the TaskFormState that was filled in place, and the rows read straight back
 * through TableDatabase. startUpForm gives the values the window holds before loading, so
 * verifyDefaults can tell what the store overwrote. makeStore and createTextWithout build stores
 * of a chosen shape. The crash and disk-full cases save in a forked child and compare file digests
 * taken before and after.
 */
#include <QtTest>

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include "curfew/scheduler/taskstore.h"
#include "mock/filedigest.h"
#include "shared/db/tabledatabase.h"
#include "shared/db/tablerowset.h"

namespace {

// Ends in a slash, so the expected clip path is kAppDir plus "Advance3.wav" with no separator
// added.
const QString kAppDir = QStringLiteral("/opt/guiheng/");
// Fixed instead of the clock: it supplies the date written into default rows and the time stamp in
// a kept-aside file's name.
const QDateTime kNow(QDate(2026, 12, 15), QTime(10, 11, 12));

// The form as start-up leaves it before loading: the window's design values.
TaskFormState startUpForm() {
    TaskFormState f;
    // Row 5 leaves the hour empty, as the roundTrip cases for task 6 do; those carry only minutes
    // and seconds.
    const char *times[6][3] = {{"00", "00", "00"}, {"12", "00", "00"}, {"18", "00", "00"},
                               {"23", "30", "00"}, {"04", "15", "00"}, {"", "30", "00"}};
    for (int row = 0; row < 6; ++row) {
        f.rows[row].action = QStringLiteral("关闭电脑");
        f.rows[row].hour = QLatin1String(times[row][0]);
        f.rows[row].minute = QLatin1String(times[row][1]);
        f.rows[row].second = QLatin1String(times[row][2]);
        // Every row starts with the same status line; verifyDefaults checks only row 4's, since
        // loading changes that row's action.
        f.rows[row].statusLine = QStringLiteral("开始计时后，将显示“关闭计算机”的倒计时时间。");
    }
    f.rows[0].action = QStringLiteral("断开网络");
    f.rows[5].action = QStringLiteral("锁定电脑");
    f.dateText = QStringLiteral("2010-01-01");
    f.advanceMinutes = QStringLiteral("3");
    f.advanceSecondsText = QStringLiteral("0");
    f.clipPath = QStringLiteral("执行定时操作前，提醒播放的音乐文件。");
    // Loaded values such as "17" or "31" are compared against this "0" start.
    for (QString &d : f.dayExceptions)
        d = QStringLiteral("0");
    return f;
}

// A table of the given create text with rows of the given values.
void makeStore(const QString &path, const QString &createTable,
               const QList<TableRowSet::FieldValues> &rows) {
    DbError error;
    // QVERIFY in a void helper returns from the helper only; the caller goes on, but the failure
    // is already recorded.
    auto db = TableDatabase::create(path, &error);
    QVERIFY2(db, qPrintable(error.text));
    QVERIFY(db->execute(createTable));
    auto table = db->openTable(TaskStore::kTable);
    QVERIFY(table);
    // Each entry maps column names to values; columns a row leaves out are not set by the test.
    for (const auto &row : rows)
        QVERIFY2(table->addRow(row), qPrintable(table->lastError().text));
    db->close();
}

// Returns the given fields of every row of the task table, in the order of fields. The result is
// empty when the file does not open as a database or lacks the table, so size checks read 0.
QList<QVector<QVariant>> storedRows(const QString &path, const QStringList &fields) {
    DbError error;
    auto db = TableDatabase::open(path, &error);
    if (!db)
        return {};
    auto table = db->openTable(TaskStore::kTable);
    if (!table)
        return {};
    const auto rows = table->readRows(fields);
    return rows ? QList<QVector<QVariant>>(rows->begin(), rows->end()) : QList<QVector<QVariant>>();
}

// Removes one column from the store's create text.
QString createTextWithout(const QString &column) {
    QString text = TaskStore::kCreateTable;
    // Matches one column piece such as "[时序]TEXT(10)," from the bracketed name through its type,
    // optional length, optional space and trailing comma.
    const QRegularExpression field(QStringLiteral("\\[%1\\][A-Za-z]+(\\(\\d+\\))? ?,?")
                                       .arg(QRegularExpression::escape(column)));
    text.remove(field);
    // If the removed column was the last one, the previous column's comma is left before the
    // closing parenthesis; this drops it.
    text.replace(QStringLiteral(",)"), QStringLiteral(")"));
    return text;
}

// The form after a first start: the five default rows read into the design values.
void verifyDefaults(const TaskFormState &f) {
    // Rows 1 to 4 and the reminder come from the five default rows. Their times read back without
    // leading zeros, so 12:00 gives "12","0","0" and 01:15 gives "1","15","0". Rows 0 and 5 keep
    // startUpForm's values because no default row fills them.
    const bool ticked[6] = {false, true, true, true, true, false};
    const char *hms[6][3] = {{"00", "00", "00"}, {"12", "0", "0"}, {"18", "0", "0"},
                             {"23", "45", "0"},  {"1", "15", "0"}, {"", "30", "00"}};
    const char *actions[6] = {"断开网络", "关闭电脑", "关闭电脑",
                              "关闭电脑", "实时报时", "锁定电脑"};
    for (int row = 0; row < 6; ++row) {
        QCOMPARE(f.rows[row].ticked, ticked[row]);
        QCOMPARE(f.rows[row].hour, QString::fromLatin1(hms[row][0]));
        QCOMPARE(f.rows[row].minute, QString::fromLatin1(hms[row][1]));
        QCOMPARE(f.rows[row].second, QString::fromLatin1(hms[row][2]));
        QCOMPARE(f.rows[row].action, QString::fromUtf8(actions[row]));
        QVERIFY(f.rows[row].openPath.isEmpty());
        QVERIFY(f.rows[row].closePath.isEmpty());
    }
    // Only row 4's status line changes, because its action changed to 实时报时.
    QCOMPARE(f.rows[4].statusLine, QStringLiteral("开始计时后，将显示“实时报时”的倒计时时间。"));
    QVERIFY(f.reminderTicked);
    QCOMPARE(f.advanceMinutes, QStringLiteral("3"));
    // The fifth default row stores the action 两者同时提醒; the form reads it back as mode 2.
    QCOMPARE(f.reminderMode, 2);
    QCOMPARE(f.clipPath, kAppDir + QStringLiteral("Advance3.wav"));
    // The defaults tick the first two chimes but not the third.
    QCOMPARE(f.chimes[0], true);
    QCOMPARE(f.chimes[1], true);
    QCOMPARE(f.chimes[2], false);
    for (bool w : f.weekdays)
        QVERIFY(!w);
    for (const QString &d : f.dayExceptions)
        QCOMPARE(d, QStringLiteral("0"));
}

}  // namespace

// Each slot sets up its own file, so slots do not depend on one another's order.
class TestTaskStore : public QObject {
    Q_OBJECT
private slots:
    void firstStartWritesDefaultRows();
    void malformedStoreIsReplaced_data();
    void malformedStoreIsReplaced();
    void storeWithoutKeyColumnStays();
    void unreadableFileIsKeptAside_data();
    void unreadableFileIsKeptAside();
    void roundTrip_data();
    void roundTrip();
    void storeWithNoTaskIsEmpty();
    void pathsAreStoredOnlyForTheirAction();
    void placeholderReadsAsEmpty();
    void failedStoreKeepsPreviousOne_data();
    void failedStoreKeepsPreviousOne();

private:
    // One directory lives as long as the test object, so each slot calls clean() before building
    // its file.
    QTemporaryDir m_dir;
    QString storePath() const { return m_dir.path() + QStringLiteral("/Curfew.mdb"); }
    // Removes subdirectories as well as files, because the "blocked" case leaves a directory at
    // the pending path.
    void clean() {
        for (const QString &f :
             QDir(m_dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFileInfo info(m_dir.path() + QLatin1Char('/') + f);
            if (info.isDir())
                QDir(info.filePath()).removeRecursively();
            else
                QFile::remove(info.filePath());
        }
    }
};

void TestTaskStore::firstStartWritesDefaultRows() {
    clean();
    TaskStore store(storePath(), kAppDir);
    TaskFormState form = startUpForm();
    // Without a file the store writes the defaults and reports firstRun, then loads them into
    // form.
    const auto result = store.OpenTaskStore(form, kNow);
    QVERIFY2(!result.error.isError(), qPrintable(result.error.text));
    QVERIFY(result.firstRun);
    QVERIFY(result.loaded);
    verifyDefaults(form);

    const auto rows =
        storedRows(storePath(), {QStringLiteral("时序"), QStringLiteral("年月日"),
                                 QStringLiteral("时分秒"), QStringLiteral("操作任务"),
                                 QStringLiteral("打开文件"), QStringLiteral("关闭程序")});
    // Four task rows plus the advance reminder, in the order written.
    QCOMPARE(rows.size(), 5);
    const char *keys[] = {"上午", "下午", "晚上", "相对时间", "音乐提醒"};
    // The reminder row keeps its advanceMinutes of 3 as the time 00:03.
    const QTime times[] = {QTime(12, 0), QTime(18, 0), QTime(23, 45), QTime(1, 15), QTime(0, 3)};
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(rows[i][0].toString(), QString::fromUtf8(keys[i]));
        QCOMPARE(rows[i][1].toDateTime().date(), kNow.date());
        QCOMPARE(rows[i][2].toDateTime().time(), times[i]);
        // Task rows hold placeholders instead of nulls in the path columns;
        // placeholderReadsAsEmpty checks that these load as empty.
        if (i < 4) {
            QCOMPARE(rows[i][4].toString(), kOpenPlaceholder);
            QCOMPARE(rows[i][5].toString(), kClosePlaceholder);
        } else {
            QCOMPARE(rows[i][3].toString(), QStringLiteral("两者同时提醒"));
            QCOMPARE(rows[i][4].toString(), kAppDir + QStringLiteral("Advance3.wav"));
            QCOMPARE(rows[i][5].toString(), kAppDir + QStringLiteral("Advance3.wav"));
        }
    }
    // Saves go to pendingPath first; after success nothing is left there.
    QVERIFY(!QFileInfo::exists(store.pendingPath()));

    // A second start reads the same rows and is no first run.
    TaskFormState again = startUpForm();
    // The same TaskStore object is opened again; the file now exists, so firstRun must be false.
    const auto second = store.OpenTaskStore(again, kNow);
    QVERIFY(!second.firstRun);
    QVERIFY(second.loaded);
    verifyDefaults(again);
}

void TestTaskStore::malformedStoreIsReplaced_data() {
    QTest::addColumn<QString>("createTable");
    QTest::newRow("no 日例外4") << createTextWithout(QStringLiteral("日例外4"));
    QTest::newRow("no 操作任务") << createTextWithout(QStringLiteral("操作任务"));
    QTest::newRow("no 周日例外") << createTextWithout(QStringLiteral("周日例外"));
    // This text names no [定时任务] table, so the test below creates it directly rather than through
    // makeStore.
    QTest::newRow("another table")
        << QStringLiteral("Create Table[任务]([时序]TEXT(10),[年月日]DATE)");
}

void TestTaskStore::malformedStoreIsReplaced() {
    QFETCH(QString, createTable);
    clean();
    QString text = createTable;
    // makeStore opens TaskStore::kTable, which the "another table" text never creates, so that
    // case is built with a bare execute.
    if (!text.contains(QStringLiteral("[定时任务]"))) {
        DbError error;
        auto db = TableDatabase::create(storePath(), &error);
        QVERIFY(db && db->execute(text));
        db->close();
    } else {
        // The stray row (key 键鼠无动作, 00:20) must not reach the form, since verifyDefaults expects
        // only the freshly written defaults.
        makeStore(storePath(), text,
                  {{{QStringLiteral("时序"), QStringLiteral("键鼠无动作")},
                    {QStringLiteral("时分秒"), QTime(0, 20)}}});
    }
    TaskStore store(storePath(), kAppDir);
    TaskFormState form = startUpForm();
    const auto result = store.OpenTaskStore(form, kNow);
    // A store of the wrong shape is replaced without an error, unlike the unreadable files below,
    // which report one.
    QVERIFY2(!result.error.isError(), qPrintable(result.error.text));
    QVERIFY(result.firstRun);
    verifyDefaults(form);
}

void TestTaskStore::storeWithoutKeyColumnStays() {
    clean();
    // A table without the 时序 key column is kept, not replaced; its single row carries only shared
    // settings.
    makeStore(storePath(), createTextWithout(QStringLiteral("时序")),
              {{{QStringLiteral("时分秒"), QTime(0, 20)},
                {QStringLiteral("操作任务"), QStringLiteral("关闭电脑")},
                {QStringLiteral("刻点报时"), true},
                {QStringLiteral("周三例外"), true},
                {QStringLiteral("日例外2"), 17}}});
    TaskStore store(storePath(), kAppDir);
    TaskFormState form = startUpForm();
    const auto result = store.OpenTaskStore(form, kNow);
    QVERIFY(!result.error.isError());
    QVERIFY(!result.firstRun);
    // The row belongs to no task; only its shared settings apply.
    for (const TaskRowState &r : form.rows)
        QVERIFY(!r.ticked);
    QVERIFY(!form.reminderTicked);
    // Indexes are zero-based. 刻点报时 sets chimes[2], 周三例外 sets weekdays[2] (weekday 0 is Monday, as
    // 周日例外 gives weekdays[6]), and 日例外2 sets dayExceptions[1].
    QVERIFY(form.chimes[2]);
    QVERIFY(form.weekdays[2]);
    QCOMPARE(form.dayExceptions[1], QStringLiteral("17"));
    // Row 5 keeps its start-up minute, showing the store left untouched fields alone.
    QCOMPARE(form.rows[5].minute, QStringLiteral("30"));
}

void TestTaskStore::unreadableFileIsKeptAside_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("text file") << QStringLiteral("text");
    QTest::newRow("empty file") << QStringLiteral("empty");
    QTest::newRow("another program's SQLite file") << QStringLiteral("sqlite");
    QTest::newRow("damaged store") << QStringLiteral("damaged");
}

void TestTaskStore::unreadableFileIsKeptAside() {
    QFETCH(QString, kind);
    clean();
    // A valid SQLite database with an unrelated table, as opposed to a file that is not SQLite at
    // all.
    if (kind == QLatin1String("sqlite")) {
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(storePath()).constData(), &db), SQLITE_OK);
        QCOMPARE(sqlite3_exec(db, "create table notes(x); insert into notes values('mine');",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
        sqlite3_close(db);
    } else {
        QFile file(storePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (kind == QLatin1String("text"))
            file.write("shopping list\nmilk\n");
        file.close();
        if (kind == QLatin1String("damaged")) {
            // A store of this program whose pages after the header are overwritten.
            TaskStore(storePath(), kAppDir).CreateTaskStore(kNow.date());
            QVERIFY(file.open(QIODevice::ReadWrite));
            file.seek(100);
            file.write(QByteArray(int(file.size()) - 100, '\xAB'));
            file.close();
        }
    }
    // Taken before opening, to prove the kept-aside file holds the same bytes.
    const QByteArray before = fileDigest(storePath());

    TaskStore store(storePath(), kAppDir);
    TaskFormState form = startUpForm();
    const auto result = store.OpenTaskStore(form, kNow);
    // The aside name is the store path plus ".bad-" and kNow's date and time as digits, so the
    // expected name is fixed.
    const QString aside = storePath() + QStringLiteral(".bad-20261215-101112");
    QCOMPARE(result.keptAside, aside);
    QCOMPARE(fileDigest(aside), before);
    QVERIFY(result.firstRun);
    verifyDefaults(form);
    // The defaults are loaded, yet an error is still reported, and its text names where the old
    // file went.
    QVERIFY(result.error.isError());
    QVERIFY2(result.error.text.contains(aside), qPrintable(result.error.text));
}

void TestTaskStore::roundTrip_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("hour");
    QTest::addColumn<QString>("minute");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QTime>("stored");
    // readBack shows how the form displays the stored time, not what was typed.
    QTest::addColumn<QStringList>("readBack");  // hour, minute, second
    // Row values 0 to 5 pick form.rows; 6 stands for the advance reminder, set through its own
    // fields.
    QTest::newRow("task 1") << 0 << "7"
                            << "8"
                            << "9" << QTime(7, 8, 9) << QStringList{"7", "8", "9"};
    QTest::newRow("task 4 noon") << 3 << "12"
                                 << "0"
                                 << "0" << QTime(12, 0) << QStringList{"12", "0", "0"};
    // Task 5 drops leading zeros on reading back: "04","15","00" returns "4","15","0".
    QTest::newRow("task 5 interval") << 4 << "04"
                                     << "15"
                                     << "00" << QTime(4, 15) << QStringList{"4", "15", "0"};
    // Task 6 stores minutes as a time and loses the seconds: 45 min 20 s becomes 00:45 and reads
    // back as "45","00". 60 min becomes 01:00 but still reads back as "60".
    QTest::newRow("task 6 45 min 20 s") << 5 << ""
                                        << "45"
                                        << "20" << QTime(0, 45) << QStringList{"", "45", "00"};
    QTest::newRow("task 6 60 min") << 5 << ""
                                   << "60"
                                   << "00" << QTime(1, 0) << QStringList{"", "60", "00"};
    // The reminder also drops seconds: 5 min 30 s is stored as 00:05 and reads back as "5","0".
    QTest::newRow("task 7 5 min 30 s") << 6 << ""
                                       << "5"
                                       << "30" << QTime(0, 5) << QStringList{"", "5", "0"};
}

void TestTaskStore::roundTrip() {
    QFETCH(int, row);
    QFETCH(QString, hour);
    QFETCH(QString, minute);
    QFETCH(QString, second);
    QFETCH(QTime, stored);
    QFETCH(QStringList, readBack);
    clean();
    TaskStore store(storePath(), kAppDir);
    TaskFormState form = startUpForm();
    if (row == 6) {
        form.reminderTicked = true;
        form.advanceMinutes = minute;
        form.advanceSecondsText = second;
        form.reminderMode = 1;
        form.clipPath = QStringLiteral("/home/u/bell.wav");
    } else {
        form.rows[row].ticked = true;
        form.rows[row].hour = hour;
        form.rows[row].minute = minute;
        form.rows[row].second = second;
        form.rows[row].action = QStringLiteral("重启电脑");
        // The date text matters only for row 0; the other rows are stored with the date passed to
        // SaveTaskStore, as the check below expects.
        form.dateText = QStringLiteral("2027-02-03");
    }
    form.chimes[2] = true;
    form.weekdays[6] = true;
    form.dayExceptions[3] = QStringLiteral("31");
    // Only one task or the reminder is ticked, so exactly one row is stored; it also carries the
    // shared chime, weekday and day settings.
    const DbError error = store.SaveTaskStore(form, kNow.date());
    QVERIFY2(!error.isError(), qPrintable(error.text));

    const auto rows =
        storedRows(storePath(), {QStringLiteral("时分秒"), QStringLiteral("年月日"),
                                 QStringLiteral("日例外4"), QStringLiteral("周日例外")});
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0][0].toDateTime().time(), stored);
    QCOMPARE(rows[0][1].toDateTime().date(), row == 0 ? QDate(2027, 2, 3) : kNow.date());
    QCOMPARE(rows[0][2].toInt(), 31);
    QCOMPARE(rows[0][3].toBool(), true);

    TaskFormState loaded = startUpForm();
    const auto result = store.OpenTaskStore(loaded, kNow);
    QVERIFY(!result.firstRun);
    // Stricter than isError: a clean load leaves no message at all.
    QVERIFY(result.error.text.isEmpty());
    if (row == 6) {
        QVERIFY(loaded.reminderTicked);
        QCOMPARE(loaded.advanceMinutes, readBack[1]);
        QCOMPARE(loaded.advanceSecondsText, readBack[2]);
        QCOMPARE(loaded.reminderMode, 1);
        QCOMPARE(loaded.clipPath, QStringLiteral("/home/u/bell.wav"));
    } else {
        const TaskRowState &r = loaded.rows[row];
        QVERIFY(r.ticked);
        QCOMPARE(r.hour, readBack[0]);
        QCOMPARE(r.minute, readBack[1]);
        QCOMPARE(r.second, readBack[2]);
        QCOMPARE(r.action, QStringLiteral("重启电脑"));
        if (row == 0)
            QCOMPARE(parseDateText(loaded.dateText), QDate(2027, 2, 3));
    }
    QVERIFY(loaded.chimes[2]);
    // chimes[0] was never set in the saved form, so loading must not bring back a default for it.
    QVERIFY(!loaded.chimes[0]);
    QVERIFY(loaded.weekdays[6]);
    QCOMPARE(loaded.dayExceptions[3], QStringLiteral("31"));
}

void TestTaskStore::storeWithNoTaskIsEmpty() {
    clean();
    TaskStore store(storePath(), kAppDir);
    TaskFormState form = startUpForm();
    // The first open writes the defaults; unticking every task then leaves nothing to store.
    store.OpenTaskStore(form, kNow);
    for (TaskRowState &r : form.rows)
        r.ticked = false;
    form.reminderTicked = false;
    QVERIFY(!store.SaveTaskStore(form, kNow.date()).isError());
    // No row is written, so the shared settings have no row to live in.
    QCOMPARE(storedRows(storePath(), {QStringLiteral("时序")}).size(), 0);

    TaskFormState loaded = startUpForm();
    const auto result = store.OpenTaskStore(loaded, kNow);
    QVERIFY(result.loaded);
    QVERIFY(!result.firstRun);
    for (const TaskRowState &r : loaded.rows)
        QVERIFY(!r.ticked);
    QVERIFY(!loaded.reminderTicked);
    // With no row, the chimes read back unticked, although the defaults had ticked two.
    for (bool c : loaded.chimes)
        QVERIFY(!c);
}

void TestTaskStore::pathsAreStoredOnlyForTheirAction() {
    clean();
    TaskStore store(storePath(), kAppDir);
    TaskFormState form = startUpForm();
    // Rows 1 to 3 get both paths; only the action decides which one is kept.
    for (int row = 1; row <= 3; ++row) {
        form.rows[row].ticked = true;
        form.rows[row].openPath = QStringLiteral("/home/u/notes.txt");
        form.rows[row].closePath = QStringLiteral("/usr/bin/game");
    }
    form.rows[1].action = QStringLiteral("打开文件");
    // Padded with blanks; the row is stored with the trimmed action, as the check below shows.
    form.rows[2].action = QStringLiteral(" 关闭程序 ");
    form.rows[3].action = QStringLiteral("锁定电脑");
    QVERIFY(!store.SaveTaskStore(form, kNow.date()).isError());
    const auto rows = storedRows(
        storePath(),
        {QStringLiteral("操作任务"), QStringLiteral("打开文件"), QStringLiteral("关闭程序")});
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0][1].toString(), QStringLiteral("/home/u/notes.txt"));
    // An open-file row keeps only its open path; the close column stays null.
    QVERIFY(rows[0][2].isNull());
    QCOMPARE(rows[1][0].toString(), QStringLiteral("关闭程序"));
    QVERIFY(rows[1][1].isNull());
    QCOMPARE(rows[1][2].toString(), QStringLiteral("/usr/bin/game"));
    // A lock row stores neither path.
    QVERIFY(rows[2][1].isNull());
    QVERIFY(rows[2][2].isNull());

    TaskFormState loaded = startUpForm();
    store.OpenTaskStore(loaded, kNow);
    // The status line appends the open path in 【】 brackets.
    QCOMPARE(loaded.rows[1].statusLine,
             QStringLiteral("开始计时后，将显示“打开文件”的倒计时时间。【/home/u/notes.txt】"));
    QCOMPARE(loaded.rows[2].closePath, QStringLiteral("/usr/bin/game"));
    QVERIFY(loaded.rows[3].openPath.isEmpty());
}

void TestTaskStore::placeholderReadsAsEmpty() {
    clean();
    makeStore(storePath(), TaskStore::kCreateTable,
              {{{QStringLiteral("时序"), QStringLiteral("下午")},
                {QStringLiteral("时分秒"), QTime(17, 30)},
                {QStringLiteral("操作任务"), QStringLiteral("打开文件")},
                {QStringLiteral("打开文件"), kOpenPlaceholder},
                {QStringLiteral("关闭程序"), kClosePlaceholder}}});
    TaskStore store(storePath(), kAppDir);
    TaskFormState form = startUpForm();
    // A stale value left in the form must be cleared by the load.
    form.rows[2].openPath = QStringLiteral("left over");
    store.OpenTaskStore(form, kNow);
    // The key 下午 lands in rows[2]; by the default rows, 上午, 下午 and 晚上 fill rows 1 to 3.
    QVERIFY(form.rows[2].ticked);
    QVERIFY(form.rows[2].openPath.isEmpty());
    QVERIFY(form.rows[2].closePath.isEmpty());
    // A placeholder path leaves the status line asking the user to browse for a file.
    QCOMPARE(form.rows[2].statusLine,
             QStringLiteral(
                 "开始计时后，将显示“打开文件”的倒计时时间。请点击“浏览”键指定要打开的文件。"));
}

void TestTaskStore::failedStoreKeepsPreviousOne_data() {
    QTest::addColumn<QString>("failure");
    QTest::newRow("disk full half-way") << QStringLiteral("full");
    QTest::newRow("killed half-way") << QStringLiteral("kill");
    QTest::newRow("cannot write beside") << QStringLiteral("blocked");
    QTest::newRow("value too long") << QStringLiteral("long");
}

void TestTaskStore::failedStoreKeepsPreviousOne() {
    QFETCH(QString, failure);
    clean();
    TaskStore store(storePath(), kAppDir);
    TaskFormState form = startUpForm();
    QVERIFY(!store.OpenTaskStore(form, kNow).error.isError());
    // Digest of the default store that every failed save below must leave untouched.
    const QByteArray before = fileDigest(storePath());

    // A new setting that must not arrive half-way: every task ticked, each opening a file of a
    // long name, so that the rows outgrow the table's first page.
    for (TaskRowState &r : form.rows) {
        r.ticked = true;
        r.action = kOpenFileAction;
        // Each path is "/文档/" plus 240 CJK characters, 728 bytes in UTF-8; six rows come to over
        // 4096 bytes.
        r.openPath = QStringLiteral("/文档/") + QString(240, QChar(0x6587));
    }
    if (failure == QLatin1String("long"))
        form.clipPath = QString(300, QLatin1Char('x'));

    if (failure == QLatin1String("blocked")) {
        // A non-empty directory at the pending path keeps the new store from being written there.
        QVERIFY(QDir().mkpath(store.pendingPath() + QStringLiteral("/inside")));
        const DbError error = store.SaveTaskStore(form, kNow.date());
        QVERIFY(error.isError());
        QVERIFY(!error.text.isEmpty());
    } else if (failure == QLatin1String("long")) {
        const DbError error = store.SaveTaskStore(form, kNow.date());
        QVERIFY(error.isError());
        QVERIFY(!QFileInfo::exists(store.pendingPath()));
    } else {
        // In a child process: a file size limit that the new store outgrows while its rows are
        // written (three pages), or SIGKILL after the third row.
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            if (failure == QLatin1String("full")) {
                // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of
                // killing the child.
                std::signal(SIGXFSZ, SIG_IGN);
                // 3 × 4096 = 12288 bytes, less than the new store needs while its rows are
                // written.
                rlimit limit{3 * 4096, 3 * 4096};
                setrlimit(RLIMIT_FSIZE, &limit);
                const DbError error = store.SaveTaskStore(form, kNow.date());
                // _exit skips Qt and test teardown in the child; 3 means the save failed with a
                // message, 4 means it did not.
                _exit(error.isError() && !error.text.isEmpty() ? 3 : 4);
            }
            // The hook gets the number of rows written so far; the child dies right after the
            // third.
            store.setRowWrittenHook([](int rows) {
                if (rows == 3)
                    raise(SIGKILL);
            });
            store.SaveTaskStore(form, kNow.date());
            // Reached only if the kill did not happen; the parent then fails the WIFSIGNALED
            // check.
            _exit(5);
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        if (failure == QLatin1String("full")) {
            QVERIFY(WIFEXITED(status));
            QCOMPARE(WEXITSTATUS(status), 3);
        } else {
            QVERIFY(WIFSIGNALED(status));
            QCOMPARE(WTERMSIG(status), SIGKILL);
        }
    }

    // The real store must match byte for byte whatever the failure was.
    QCOMPARE(fileDigest(storePath()), before);
    TaskFormState loaded = startUpForm();
    const auto result = store.OpenTaskStore(loaded, kNow);
    QVERIFY2(!result.error.isError(), qPrintable(result.error.text));
    QVERIFY(!result.firstRun);
    verifyDefaults(loaded);

    // The next store goes through and replaces whatever the failed one left.
    if (failure == QLatin1String("blocked"))
        QVERIFY(QDir(store.pendingPath()).removeRecursively());
    // Shortened so the "long" case can now succeed.
    form.clipPath = QStringLiteral("/x.wav");
    QVERIFY(!store.SaveTaskStore(form, kNow.date()).isError());
    // Six tasks and the advance reminder.
    QCOMPARE(storedRows(storePath(), {QStringLiteral("时序")}).size(), 7);
    QVERIFY(!QFileInfo::exists(store.pendingPath()));
}

// Runs the tests under a QCoreApplication, with no GUI needed.
QTEST_GUILESS_MAIN(TestTaskStore)
#include "tst_taskstore.moc"
