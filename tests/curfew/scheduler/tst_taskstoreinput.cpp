// Task stores a user may leave where Curfew looks for Curfew.mdb: each is read or kept aside with
// a Chinese message that names the file, and the user's bytes are never lost or changed.
#include <QtTest>

#include <sqlite3.h>

#include <QRandomGenerator>
#include <memory>

#include "curfew/scheduler/taskstore.h"
#include "mock/filedigest.h"
#include "mock/scratchmount.h"

namespace {

const QString kAppDir = QStringLiteral("/opt/guiheng/");
const QDateTime kNow(QDate(2026, 12, 15), QTime(10, 11, 12));

bool runSql(const QString &path, const char *sql) {
    sqlite3 *db = nullptr;
    const bool ok = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK &&
                    sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

void fillUp(const QString &folder) {
    QFile filler(folder + QStringLiteral("/filler"));
    if (!filler.open(QIODevice::WriteOnly))
        return;
    const QByteArray block(4096, 'x');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    filler.write(QByteArray(1, 'x'));
    filler.flush();
}

bool isChinese(const QString &text) {
    for (const QChar c : text)
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF)
            return true;
    return false;
}

// The form as the window hands it over before loading; only what the checks read matters.
TaskFormState emptyForm() {
    TaskFormState form;
    for (QString &d : form.dayExceptions)
        d = QStringLiteral("0");
    return form;
}

}  // namespace

class TestTaskStoreInput : public QObject {
    Q_OBJECT
private slots:
    void storeHandedIn_data();
    void storeHandedIn();
};

void TestTaskStoreInput::storeHandedIn_data() {
    QTest::addColumn<QString>("content");    // "store" (a store of this program) or "random"
    QTest::addColumn<QString>("place");      // "plain", "readonly", "full", "odd name", "long path"
    QTest::addColumn<bool>("loads");         // read as it stands (else kept aside or refused)
    QTest::addColumn<bool>("storingWorks");  // 存储设置 afterwards succeeds

    QTest::newRow("random bytes") << "random"
                                  << "plain" << false << true;
    QTest::newRow("newer store with more tables and fields") << "newer"
                                                             << "plain" << true << true;
    QTest::newRow("store on a read-only file system") << "store"
                                                      << "readonly" << true << false;
    QTest::newRow("random bytes on a read-only file system") << "random"
                                                             << "readonly" << false << false;
    QTest::newRow("store on a full file system") << "store"
                                                 << "full" << true << false;
    QTest::newRow("random bytes on a full file system") << "random"
                                                        << "full" << false << false;
    QTest::newRow("blanks, apostrophes and Chinese in the path") << "store"
                                                                 << "odd name" << true << true;
    QTest::newRow("path longer than 255 bytes") << "store"
                                                << "long path" << true << true;
}

void TestTaskStoreInput::storeHandedIn() {
    QFETCH(QString, content);
    QFETCH(QString, place);
    QFETCH(bool, loads);
    QFETCH(bool, storingWorks);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString folder = dir.path();
    std::unique_ptr<ScratchMount> mount;
    if (place == "readonly" || place == "full") {
        mount = std::make_unique<ScratchMount>(QStringLiteral("size=512k"));
        if (!mount->isMounted())
            QSKIP(qPrintable(mount->whyNot()));
        folder = mount->path();
    } else if (place == "odd name") {
        folder += QStringLiteral("/O'Neil 的 '定时' 任务");
    } else if (place == "long path") {
        for (int i = 0; i < 8; ++i)
            folder += QStringLiteral("/定时任务设置 第%1层 folder").arg(i);
    }
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/Curfew.mdb");

    if (content == "random") {
        QByteArray bytes(4096, '\0');
        QRandomGenerator generator(20261215);
        for (char &c : bytes)
            c = char(generator.bounded(256));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), qint64(bytes.size()));
    } else {
        QVERIFY(!TaskStore(path, kAppDir).CreateTaskStore(kNow.date()).isError());
        if (content == "newer")
            QVERIFY(runSql(path,
                           "alter table 定时任务 add column 备注 text;"
                           "create table 设置历史(时间 text, 内容 text);"
                           "pragma user_version=9;"));
    }
    if (place == "readonly")
        QVERIFY(mount->remount(QStringLiteral("ro")));
    else if (place == "full")
        fillUp(folder);
    if (place == "long path")
        QVERIFY(QFile::encodeName(path).size() > 255);
    const QByteArray before = fileDigest(path);
    QVERIFY(!before.isEmpty());

    TaskStore store(path, kAppDir);
    TaskFormState form = emptyForm();
    const TaskStore::OpenResult opened = store.OpenTaskStore(form, kNow);
    if (loads) {
        QVERIFY2(!opened.error.isError(), qPrintable(opened.error.text));
        QVERIFY(opened.loaded);
        QVERIFY(!opened.firstRun);
        QVERIFY(opened.keptAside.isEmpty());
        // The default store ticks tasks 2 to 5; they came back from the file.
        QVERIFY(form.rows[1].ticked && form.rows[4].ticked);
        QCOMPARE(fileDigest(path), before);
    } else {
        QVERIFY(opened.error.isError());
        QVERIFY2(isChinese(opened.error.text), qPrintable(opened.error.text));
        if (opened.keptAside.isEmpty()) {
            // Nothing could be moved: the file stays where it was, as it was, and is named.
            QVERIFY2(opened.error.text.contains(path), qPrintable(opened.error.text));
            QCOMPARE(fileDigest(path), before);
        } else {
            QVERIFY2(opened.error.text.contains(opened.keptAside), qPrintable(opened.error.text));
            QCOMPARE(fileDigest(opened.keptAside), before);
            // A new store is announced only when there is one.
            QCOMPARE(opened.error.text.contains(QStringLiteral("并已建立新的任务数据库")),
                     opened.firstRun);
            QCOMPARE(QFileInfo::exists(path), opened.firstRun);
        }
    }

    if (!loads)
        return;
    // 存储设置 with task 2 moved to another hour.
    QVERIFY(form.rows[1].hour != QStringLiteral("13"));
    form.rows[1].hour = QStringLiteral("13");
    const DbError stored = store.SaveTaskStore(form, kNow.date());
    if (storingWorks) {
        QVERIFY2(!stored.isError(), qPrintable(stored.text));
        TaskFormState again = emptyForm();
        QVERIFY(!store.OpenTaskStore(again, kNow).error.isError());
        QCOMPARE(again.rows[1].hour, QStringLiteral("13"));
    } else {
        QVERIFY(stored.isError());
        // Named by the store's own name, not by the file it is written under first.
        QVERIFY2(isChinese(stored.text) && stored.text.contains(QStringLiteral("“%1”").arg(path)),
                 qPrintable(stored.text));
        QCOMPARE(fileDigest(path), before);
        QVERIFY(!QFileInfo::exists(store.pendingPath()));
    }
}

QTEST_GUILESS_MAIN(TestTaskStoreInput)
#include "tst_taskstoreinput.moc"
