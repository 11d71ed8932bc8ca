// Files a user can hand Jury's "open a review database": each is either opened or refused with a
// Chinese message that names the file, and none of them is changed by a single byte.
#include "jury/reviewdb/modjury.h"
#include "jury/reviewdb/reviewdatabase.h"
#include "mock/fakemessageboxes.h"
#include "mock/filedigest.h"
#include "mock/scratchmount.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

// Opens or creates the SQLite file at path and runs every statement in sql in one call. The result
// is true only if both steps succeed. sqlite3_close runs whatever the outcome, because a failed
// open can still hand back a handle, and closing a null handle does nothing.
bool runSql(const QString &path, const char *sql) {
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK &&
              sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// The result is true only when the file opens and every byte lands. An empty array is a success
// that leaves a zero-length file, which is what the "empty" row needs.
bool writeBytes(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A review database of this system with one item.
bool makeReviewDatabase(const QString &path) {
    QString error;
    // The theme and the one item, whose publisher holds an apostrophe, are the exact values the
    // opening rows later read back through themeLabelText and listItems.
    auto db = ReviewDatabase::create(path, QStringLiteral("春季评审"), &error);
    return db && db->insertItem(QStringLiteral("甲"), QStringLiteral("O'Neil"));
}

// Fills the file system of folder until nothing more fits.
void fillUp(const QString &folder) {
    QFile filler(folder + QStringLiteral("/filler"));
    if (!filler.open(QIODevice::WriteOnly))
        return;
    const QByteArray block(4096, 'x');
    // Each block is flushed at once, so a refusal from the device shows in this loop rather than
    // later. The loop ends at the first short write or failed flush.
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    // One more byte takes up any space left that is smaller than a whole block.
    filler.write(QByteArray(1, 'x'));
    filler.flush();
}

}  // namespace

class TestReviewDbInput : public QObject {
    Q_OBJECT

private slots:
    void openingLeavesTheFileAsItWas_data();
    void openingLeavesTheFileAsItWas();
};

void TestReviewDbInput::openingLeavesTheFileAsItWas_data() {
    QTest::addColumn<QString>("kind");
    // The whole text of the error box, %1 standing for the file; empty when the file opens.
    QTest::addColumn<QString>("message");
    // For a file that opens: the text a write gives, %1 standing for the file; empty when writes
    // succeed (they are then made on a copy, the file handed in stays as it was).
    QTest::addColumn<QString>("writeMessage");

    // Shared by the three rows whose content is not SQLite at all: empty, random and text.
    const QString notADatabase = QStringLiteral("“%1”不是可以识别的数据库文件。");
    QTest::newRow("empty file") << "empty" << notADatabase << QString();
    QTest::newRow("random bytes") << "random" << notADatabase << QString();
    QTest::newRow("text file") << "text" << notADatabase << QString();
    QTest::newRow("another program's SQLite database")
        << "foreign" << QStringLiteral("“%1”是其他程序的数据库文件，不是本系统建立的数据库。")
        << QString();
    QTest::newRow("damaged review database")
        << "truncated" << QStringLiteral("“%1”不是可以识别的数据库文件，或者文件已损坏。")
        << QString();
    QTest::newRow("newer review database with more tables and fields")
        << "newer" << QString() << QString();
    QTest::newRow("read-only file system")
        << "readonly"
        << QStringLiteral(
               "数据库“%1”是只读的，无法写入评审数据。请另选其它文件或建立新的评审数据。")
        << QString();
    QTest::newRow("full file system")
        << "full" << QString() << QStringLiteral("磁盘已满，无法写入数据库“%1”。");
    QTest::newRow("blanks, apostrophes and Chinese in the path")
        << "odd name" << QString() << QString();
    QTest::newRow("path longer than 255 bytes") << "long path" << QString() << QString();
}

void TestReviewDbInput::openingLeavesTheFileAsItWas() {
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QFETCH(QString, writeMessage);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    std::unique_ptr<ScratchMount> mount;
    QString folder = dir.path();
    // These two rows need a small file system of their own, so that it can be remounted read-only
    // or filled. Where no such mount can be made, the row is skipped, not failed.
    if (kind == "readonly" || kind == "full") {
        mount = std::make_unique<ScratchMount>(QStringLiteral("size=512k"));
        if (!mount->isMounted())
            QSKIP(qPrintable(mount->whyNot()));
        folder = mount->path();
    } else if (kind == "long path") {
        // Eight nested levels with blanks and Chinese push the encoded path past 255 bytes, which
        // is checked once the file exists.
        for (int i = 0; i < 8; ++i)
            folder += QStringLiteral("/评审数据 第%1层 folder").arg(i);
        QVERIFY(QDir().mkpath(folder));
    }
    const QString name = kind == "odd name" ? QStringLiteral("O'Neil 的 评审 '数据'.mdb")
                                            : QStringLiteral("评审-20161001-01.mdb");
    const QString path = folder + QLatin1Char('/') + name;

    if (kind == "empty") {
        QVERIFY(writeBytes(path, QByteArray()));
    } else if (kind == "random") {
        QByteArray bytes(4096, '\0');
        // A fixed seed gives the same bytes on every run, so a failure can be repeated.
        QRandomGenerator generator(20161001);
        for (char &c : bytes)
            c = char(generator.bounded(256));
        QVERIFY(writeBytes(path, bytes));
    } else if (kind == "text") {
        QVERIFY(writeBytes(path, QStringLiteral("项目名称,发布者\n甲,乙\n").repeated(20).toUtf8()));
    } else if (kind == "foreign") {
        QVERIFY(runSql(path,
                       "create table 评审项目(项目名称 text);"
                       "insert into 评审项目 values('甲');"));
    } else if (kind == "truncated") {
        QVERIFY(makeReviewDatabase(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Cutting the file to half its size keeps a valid SQLite header but loses the rest.
        QVERIFY(file.resize(file.size() / 2));
    } else {
        QVERIFY(makeReviewDatabase(path));
        if (kind == "newer") {
            // An extra column, an extra table and a raised user_version stand for a later layout;
            // the file must still open and read like an older one.
            QVERIFY(runSql(path,
                           "alter table 评审项目 add column 备注 text;"
                           "create table 评审日志(时间 text, 内容 text);"
                           "insert into 评审日志 values('2016-10-01', '开始');"
                           "pragma user_version=7;"));
        } else if (kind == "readonly") {
            // The remount comes after the database is written, so the file exists and only writes
            // are refused.
            QVERIFY(mount->remount(QStringLiteral("ro")));
        } else if (kind == "full") {
            fillUp(folder);
        }
    }
    QVERIFY(QFileInfo::exists(path));
    if (kind == "long path")
        QVERIFY(QFile::encodeName(path).size() > 255);
    // The digest is taken after all preparation, so only what opening does is compared. Refusing
    // an empty digest keeps the final comparison from passing on two empty results.
    const QByteArray before = fileDigest(path);
    QVERIFY(!before.isEmpty());

    FakeMessageBoxes boxes;
    {
        // The inner block ends the database's life before the digest is taken again, so anything
        // written while it closes is counted too.
        std::unique_ptr<ReviewDatabase> db = ModJury::OpenReviewDatabase(path, boxes);
        if (!message.isEmpty()) {
            QVERIFY(!db);
            QCOMPARE(boxes.shown.size(), 1);
            QCOMPARE(boxes.shown.at(0).icon, MessageBoxes::Icon::Critical);
            QCOMPARE(boxes.shown.at(0).title, QStringLiteral("数据库打开错误！"));
            // The expected text is filled with the full path, not only the file name.
            QCOMPARE(boxes.shown.at(0).text, message.arg(path));
        } else {
            // When nothing opens, the text of the first box shown becomes the failure message.
            QVERIFY2(db, boxes.shown.isEmpty() ? "" : qPrintable(boxes.shown.at(0).text));
            QVERIFY(boxes.shown.isEmpty());
            QCOMPARE(db->themeLabelText(), QStringLiteral("【春季评审】"));
            const auto items = db->listItems();
            QVERIFY(items);
            QCOMPARE(items->size(), 1);
            QCOMPARE(items->at(0).publisher, QStringLiteral("O'Neil"));
            if (!writeMessage.isEmpty()) {
                // A write on the full file system must fail, and its error text must name the
                // file.
                QVERIFY(!db->insertItem(QStringLiteral("乙"), QStringLiteral("丙")));
                QCOMPARE(db->lastError(), writeMessage.arg(path));
            }
        }
    }
    QCOMPARE(fileDigest(path), before);
    // Nothing was left beside it either (no journal, no lock file).
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).filter(".mdb-").size(), 0);
}

QTEST_GUILESS_MAIN(TestReviewDbInput)
#include "tst_reviewdbinput.moc"
