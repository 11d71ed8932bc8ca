/*
 * Tests the review database layer and the ModJury functions built on it: creating and opening
 * review files, proposing file names and data folders, and reading and writing items, score rows,
 * judge names and free item IDs. Each test gets a fresh file from newPath in one shared temporary
 * folder, or a ready database from newDatabase. Failures reported through ModJury are checked on a
 * FakeMessageBoxes, whose shown list the tests read and whose answers list they fill. fileDigest
 * is compared before and after to show that a refused create or a failed open leaves the file's
 * bytes as they were. Tests that change HOME, permissions or mounts skip when the environment
 * cannot produce that condition.
 */
#include "jury/reviewdb/modjury.h"
#include "jury/reviewdb/reviewdatabase.h"
#include "shared/db/tabledatabase.h"

#include "mock/fakemessageboxes.h"
#include "mock/filedigest.h"
#include "mock/scratchmount.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// QtTest runs every slot on one instance, so m_dir and m_files last for the whole run and every
// test's files share one folder.
class TestReviewDatabase : public QObject {
    Q_OBJECT

private:
    // Holds every file that newPath names; the folder and its contents go away with the test
    // object.
    QTemporaryDir m_dir;
    // Only ever incremented, so no two calls in a run return the same path and no test sees a file
    // another test made.
    int m_files = 0;

    // The counter is incremented before formatting, so the first call returns <dir>/评审-1.mdb and
    // the second <dir>/评审-2.mdb.
    QString newPath() { return m_dir.filePath(QStringLiteral("评审-%1.mdb").arg(++m_files)); }

    // Calls ReviewDatabase::create directly, so no message box is involved; on failure it logs the
    // error text and returns null, so the caller's QVERIFY(db) fails with the reason in the log.
    std::unique_ptr<ReviewDatabase> newDatabase(const QString &theme = QStringLiteral("测试")) {
        QString error;
        auto db = ReviewDatabase::create(newPath(), theme, &error);
        if (!db)
            qWarning() << error;
        return db;
    }

    // Returns names in the order listItems gives them; a failed listing (no value) yields an empty
    // list, so the caller's comparison fails rather than crashing.
    static QStringList itemNames(ReviewDatabase &db) {
        QStringList names;
        const auto titles = db.listItems();
        for (const ItemTitle &title : titles.value_or(QVector<ItemTitle>()))
            names << title.name;
        return names;
    }

private slots:
    // Goes through ModJury with a theme padded by spaces and expects no box, the trimmed theme
    // between 【】, the four tables in creation order, empty tables, and the same theme after
    // reopening.
    void createMakesFourTablesAndOneTrimmedTheme() {
        FakeMessageBoxes boxes;
        const QString path = newPath();
        auto db = ModJury::CreateReviewDatabase(path, QStringLiteral("  2016 学术年会 "), boxes);
        QVERIFY(db);
        QVERIFY(boxes.shown.isEmpty());
        QVERIFY(db->isOpen());
        QCOMPARE(db->themeLabelText(), QStringLiteral("【2016 学术年会】"));
        QCOMPARE(db->fileName(), QFileInfo(path).fileName());
        QCOMPARE(db->fullPath(), QFileInfo(path).absoluteFilePath());
        QCOMPARE(*db->database()->tableNames(),
                 QStringList({"评审项目", "评委评分", "评委姓名", "评审形式"}));
        QCOMPARE(*db->itemCount(), 0);
        QCOMPARE(db->scoreRowsOf("1")->size(), 0);
        std::optional<JudgeNameRow> names;
        QVERIFY(db->readJudgeNames(&names));
        QVERIFY(!names);
        QCOMPARE(*db->readTheme()->theme, QStringLiteral("2016 学术年会"));
        auto scores = db->database()->openTable("评委评分");
        // 23 = the three item columns 项目ID, 项目名称, 发布者 plus the twenty judge columns 评委01 to 评委20,
        // which is why the last one is 评委20.
        QCOMPARE(scores->fieldNames().size(), 23);
        QCOMPARE(scores->fieldNames().last(), QStringLiteral("评委20"));
        // Reopening reads the theme back.
        db.reset();
        db = ModJury::OpenReviewDatabase(path, boxes);
        QVERIFY(db);
        QCOMPARE(db->themeLabelText(), QStringLiteral("【2016 学术年会】"));
    }

    // The four statements exactly as the file format has them (judge columns written out).
    void createTableTextsAreTheSpecifiedOnes() {
        // Compared character for character, so the mixed TEXT/text/Text spellings and the space
        // before single in the judge columns must stay exactly as written.
        const QStringList expected = {
            "create table[评审项目]([项目ID]TEXT(5),[项目名称]text(50),[发布者]TEXT(50),"
            "[初审分]single,[初审分权值]single,[终审分权值]single,[附加分]single,[最高分]single,"
            "[最低分]single,[去高低]Text(6),[平均分]single,[最终分]single)",
            "create table[评委评分]([项目ID]text(5),[项目名称]TEXT(50),[发布者]text(50),"
            "[评委01] single,[评委02] single,[评委03] single,[评委04] single,[评委05] single,"
            "[评委06] single,[评委07] single,[评委08] single,[评委09] single,[评委10] single,"
            "[评委11] single,[评委12] single,[评委13] single,[评委14] single,[评委15] single,"
            "[评委16] single,[评委17] single,[评委18] single,[评委19] single,[评委20] single)",
            "create table[评委姓名]([评委01] TEXT(8),[评委02] TEXT(8),[评委03] TEXT(8),"
            "[评委04] TEXT(8),[评委05] TEXT(8),[评委06] TEXT(8),[评委07] TEXT(8),"
            "[评委08] TEXT(8),[评委09] TEXT(8),[评委10] TEXT(8),[评委11] TEXT(8),"
            "[评委12] TEXT(8),[评委13] TEXT(8),[评委14] TEXT(8),[评委15] TEXT(8),"
            "[评委16] TEXT(8),[评委17] TEXT(8),[评委18] TEXT(8),[评委19] TEXT(8),"
            "[评委20] TEXT(8))",
            "create table[评审形式]([评审名称]TEXT(50))"};
        QCOMPARE(ReviewDatabase::createTableStatements(), expected);
    }

    // Three spaces trim to nothing; the stored theme is an empty string that is present (it is
    // dereferenced), not a missing value.
    void emptyThemeShowsBareBrackets() {
        auto db = newDatabase(QStringLiteral("   "));
        QVERIFY(db);
        QCOMPARE(db->themeLabelText(), QStringLiteral("【】"));
        QCOMPARE(*db->readTheme()->theme, QString(""));
    }

    void tooLongThemeIsShownAndNoFileStays() {
        FakeMessageBoxes boxes;
        const QString path = newPath();
        // 51 copies of one character, one over the TEXT(50) limit of 评审名称, so the theme insert is
        // refused after the tables exist.
        QVERIFY(!ModJury::CreateReviewDatabase(path, QString(51, QChar(0x4E3B)), boxes));
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown.at(0).title, QStringLiteral("数据库打开错误！"));
        QCOMPARE(boxes.shown.at(0).icon, MessageBoxes::Icon::Critical);
        QVERIFY(boxes.shown.at(0).text.contains(QStringLiteral("评审名称")));
        // Neither the target path nor any file with ".new" in its name may remain; Hidden is
        // included so a dot-named file would be counted too.
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).filter(".new").size(), 0);
    }

    // A creation that stops after the tables (here the theme row is refused) leaves no file
    // that passes for a review database.
    void creationCutShortLeavesNoMarkedFile() {
        const QString path = newPath();
        QString error;
        // Same refused theme, called without ModJury, so the error text is read directly.
        QVERIFY(!ReviewDatabase::create(path, QString(51, QChar(0x4E3B)), &error));
        QVERIFY(error.contains(QStringLiteral("评审名称")));
        DbError openError;
        QVERIFY(!TableDatabase::open(path, &openError));
        // Any of the three kinds is accepted: the file may be gone, unreadable as a database, or a
        // database that is not a review file.
        QVERIFY(openError.kind == DbErrorKind::FileMissing ||
                openError.kind == DbErrorKind::NotADatabase ||
                openError.kind == DbErrorKind::ForeignDatabase);
    }

    void createInMissingFolderShowsTheEngineTextNamingTheFile() {
        FakeMessageBoxes boxes;
        // The folder 没有的文件夹 does not exist; create must fail without making it, and the box text
        // must contain the full path.
        const QString path = m_dir.filePath("没有的文件夹/评审-20160309-01.mdb");
        QVERIFY(!ModJury::CreateReviewDatabase(path, "x", boxes));
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown.at(0).title, QStringLiteral("数据库打开错误！"));
        QVERIFY2(boxes.shown.at(0).text.contains(path), qPrintable(boxes.shown.at(0).text));
        QVERIFY(!QFileInfo::exists(m_dir.filePath("没有的文件夹")));
    }

    void openFailures_data() {
        // Rows: "lacks" is a real database missing the 评委姓名 table; "text" is a plain text file;
        // "missing" has no file at all. structure says whether the fixed structure-mismatch text
        // is expected.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("structure");
        QTest::newRow("lacks 评委姓名") << "lacks" << true;
        QTest::newRow("text file") << "text" << false;
        QTest::newRow("missing file") << "missing" << false;
    }
    void openFailures() {
        QFETCH(QString, kind);
        QFETCH(bool, structure);
        const QString path = newPath();
        if (kind == "lacks") {
            // Three of the four tables, each with a single column, so only the missing table can
            // cause the failure.
            auto db = TableDatabase::create(path, nullptr);
            QVERIFY(db->execute("create table[评审项目]([项目ID]TEXT(5))"));
            QVERIFY(db->execute("create table[评委评分]([项目ID]TEXT(5))"));
            QVERIFY(db->execute("create table[评审形式]([评审名称]TEXT(50))"));
        } else if (kind == "text") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(
                "not a database at all, just some text that is long enough to look real. "
                "not a database at all, just some text.");
        }
        // Taken before the open and compared at the end: a failed open must not change the file's
        // bytes.
        const QByteArray before = fileDigest(path);
        FakeMessageBoxes boxes;
        QVERIFY(!ModJury::OpenReviewDatabase(path, boxes));
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown.at(0).title, QStringLiteral("数据库打开错误！"));
        QCOMPARE(boxes.shown.at(0).icon, MessageBoxes::Icon::Critical);
        if (structure) {
            QCOMPARE(boxes.shown.at(0).text,
                     QStringLiteral(
                         "打开的数据库结构不符合本系统要求，请另选其它文件或建立新的评审数据。"));
        } else {
            // Failures below the structure check must not be reported as a structure mismatch, and
            // their text must name the file.
            QVERIFY(boxes.shown.at(0).text != ModJury::StructureMismatchText);
            QVERIFY2(boxes.shown.at(0).text.contains(QFileInfo(path).fileName()),
                     qPrintable(boxes.shown.at(0).text));
        }
        QCOMPARE(fileDigest(path), before);
    }

    // All four tables exist but 评审项目 has no 项目ID column. Opening succeeds and the empty theme
    // table gives 【】; inserting name and publisher works, but reading the item back fails and
    // lastError names 项目ID.
    void fileWithTablesButLackingAFieldOpensAndFailsLater() {
        const QString path = newPath();
        {
            auto db = TableDatabase::create(path, nullptr);
            QVERIFY(db->execute("create table[评审项目]([项目名称]text(50),[发布者]TEXT(50))"));
            QVERIFY(db->execute("create table[评委评分]([项目ID]TEXT(5))"));
            QVERIFY(db->execute("create table[评委姓名]([评委01]TEXT(8))"));
            QVERIFY(db->execute("create table[评审形式]([评审名称]TEXT(50))"));
        }
        FakeMessageBoxes boxes;
        auto db = ModJury::OpenReviewDatabase(path, boxes);
        QVERIFY(db);
        QCOMPARE(db->themeLabelText(), QStringLiteral("【】"));
        QVERIFY(db->insertItem("甲", "乙"));
        QVERIFY(db->goToItem(0));
        QVERIFY(!db->readItem());
        QVERIFY(db->lastError().contains(QStringLiteral("项目ID")));
    }

    void createOverExistingFileAsksAndNoKeepsIt() {
        auto first = newDatabase();
        QVERIFY(first);
        // The inserted item is what the later digest comparison protects: a file kept by answering
        // No must still hold it.
        QVERIFY(first->insertItem("保留的项目", "作者"));
        const QString path = first->fullPath();
        first.reset();
        const QByteArray before = fileDigest(path);

        FakeMessageBoxes boxes;
        // The one queued answer is No to the overwrite question.
        boxes.answers = {false};
        bool cancelled = false;
        QVERIFY(!ModJury::CreateReviewDatabase(path, "新的", boxes, &cancelled));
        QVERIFY(cancelled);
        QCOMPARE(boxes.shown.size(), 1);
        QVERIFY(boxes.shown.at(0).question);
        QVERIFY(!boxes.shown.at(0).defaultYes);  // Enter keeps the file
        QCOMPARE(boxes.shown.at(0).icon, MessageBoxes::Icon::Question);
        QVERIFY(boxes.shown.at(0).text.contains(QFileInfo(path).fileName()));
        // After No the call reports cancelled and the file's bytes are unchanged.
        QCOMPARE(fileDigest(path), before);

        boxes.answers = {true};
        // Answering Yes replaces the file at the same path with an empty database under the new
        // theme.
        auto replaced = ModJury::CreateReviewDatabase(path, "新的", boxes, &cancelled);
        QVERIFY(replaced);
        QVERIFY(!cancelled);
        QCOMPARE(*replaced->itemCount(), 0);
        QCOMPARE(replaced->themeLabelText(), QStringLiteral("【新的】"));
        QCOMPARE(replaced->fullPath(), QFileInfo(path).absoluteFilePath());
    }

    // For 2016-03-09, the expected proposal is the lowest unused two-digit number: 01 when none
    // exist, 03 after 01 and 02, 02 for the gap in 01 and 03, and 99 when all 99 are taken. A file
    // dated the next day ("x") does not count.
    void proposedNames_data() {
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QString>("proposal");
        QTest::newRow("none") << QStringList() << "评审-20160309-01.mdb";
        QTest::newRow("01 and 02") << QStringList({"01", "02"}) << "评审-20160309-03.mdb";
        QTest::newRow("gap") << QStringList({"01", "03"}) << "评审-20160309-02.mdb";
        QStringList all;
        for (int n = 1; n <= 99; ++n)
            all << QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
        QTest::newRow("all 99") << all << "评审-20160309-99.mdb";
        QTest::newRow("other day") << QStringList({"x"}) << "评审-20160309-01.mdb";
    }
    void proposedNames() {
        QFETCH(QStringList, present);
        QFETCH(QString, proposal);
        QTemporaryDir root;
        const QString folder = root.filePath("Data/");  // created on the way
        QVERIFY(QDir().mkpath(folder));
        for (const QString &n : present) {
            const QString name = n == "x" ? QStringLiteral("评审-20160310-01.mdb")
                                          : QStringLiteral("评审-20160309-%1.mdb").arg(n);
            // folder ends in "/", so plain concatenation gives a path inside it.
            QFile file(folder + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // The date is passed in, so the result does not depend on the day the test runs.
        QCOMPARE(ModJury::ProposeDatabaseName(folder, QDate(2016, 3, 9)), proposal);
    }

    // The Data folder does not exist beforehand; proposing a name must create it.
    void proposingCreatesTheDataFolder() {
        QTemporaryDir root;
        const QString folder = root.filePath("Data/");
        QCOMPARE(ModJury::ProposeDatabaseName(folder, QDate(2016, 3, 9)),
                 QStringLiteral("评审-20160309-01.mdb"));
        QVERIFY(QFileInfo(folder).isDir());
    }

    void dataFolderFollowsProgramFolder() {
        QTemporaryDir root;
        // With or without a trailing slash on the program folder, the result has exactly one slash
        // before Data/.
        QCOMPARE(ModJury::DataFolderFor(root.path()), root.path() + "/Data/");
        QCOMPARE(ModJury::DataFolderFor(root.path() + "/"), root.path() + "/Data/");
    }

    // A program folder that cannot be written to (a system-wide install) sends new data to the
    // documents folder. Made unwritable in ways that hold for root as well.
    void dataFolderFallsBackWhenTheProgramFolderIsNotWritable_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("permissions") << "permissions";
        QTest::newRow("immutable folder") << "immutable";
        QTest::newRow("a file in place of the folder") << "file";
    }
    void dataFolderFallsBackWhenTheProgramFolderIsNotWritable() {
        QFETCH(QString, how);
        QTemporaryDir root;
        const QString program = root.filePath("bin");
        qputenv("HOME", QFile::encodeName(root.filePath("home")));
        qunsetenv("XDG_CONFIG_HOME");
        // The Documents folder must exist for writableLocation to report it.
        QVERIFY(QDir().mkpath(root.filePath("home/Documents")));
        bool immutable = false;
        if (how == "file") {
            QFile file(program);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else {
            QVERIFY(QDir().mkpath(program));
            if (how == "permissions") {
                // Owner read and execute only; if the folder still reports writable, the process
                // ignores permissions (e.g. runs as root) and the case is skipped.
                QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));
                if (QFileInfo(program).isWritable())
                    QSKIP("running with rights that ignore folder permissions");
            } else {
                // chattr +i needs privileges and file system support; exit code 0 means the flag
                // was set.
                immutable = QProcess::execute("chattr", {"+i", program}) == 0;
                if (!immutable)
                    QSKIP("this file system cannot make a folder immutable");
            }
        }
        const QString folder = ModJury::DataFolderFor(program);
        if (immutable)
            QProcess::execute("chattr", {"-i", program});
        const QString documents =
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // The expected fallback is a fixed subfolder of the documents location, with a trailing
        // slash.
        QCOMPARE(folder, documents + QStringLiteral("/晷衡评审数据/"));
        QVERIFY(folder.startsWith(root.path()));
    }

    void dataFolderFallsBackOnAReadOnlyFileSystem() {
        // A program folder the user cannot write to (a read-only system-wide install) sends new
        // data to the documents folder.
        ScratchMount readOnly(QStringLiteral("ro"));
        // ScratchMount cannot always mount; whyNot gives the reason for the skip.
        if (!readOnly.isMounted())
            QSKIP(qPrintable(readOnly.whyNot()));
        const QString documents =
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // HOME is not changed here, so the expected value is built from the same documents
        // location the code under test sees.
        QCOMPARE(ModJury::DataFolderFor(readOnly.path()), documents + "/晷衡评审数据/");
    }

    // Positions are zero-based: deleting at 1 removes 乙, and insertItem appends 戊 at the end, so
    // table order is kept.
    void itemsKeepTableOrderThroughInsertAndDelete() {
        auto db = newDatabase();
        for (const char *name : {"甲", "乙", "丙", "丁"})
            QVERIFY(db->insertItem(QString::fromUtf8(name), "O'Neil"));
        QVERIFY(db->goToItem(1));
        QVERIFY(db->deleteItem());
        QVERIFY(db->insertItem("戊", "x"));
        QCOMPARE(itemNames(*db), QStringList({"甲", "丙", "丁", "戊"}));
        QCOMPARE(*db->itemCount(), 4);
        QVERIFY(db->goToItem(3));
        const ReviewItem item = *db->readItem();
        QCOMPARE(*item.name, QStringLiteral("戊"));
        QVERIFY(!item.itemId);  // inserted items have no 项目ID until their first run
        QVERIFY(!item.priorScore);
        QVERIFY(!item.modeMarker);
        QCOMPARE(db->listItems()->at(0).publisher, QStringLiteral("O'Neil"));
        // Four items occupy positions 0 to 3; position 4 is one past the end, fails and sets
        // lastError.
        QVERIFY(!db->goToItem(4));
        QVERIFY(!db->lastError().isEmpty());
    }

    void refusedNameKeepsTheItem() {
        auto db = newDatabase();
        // A 51-character name is one over TEXT(50) for 项目名称; the insert fails and adds no row.
        QVERIFY(!db->insertItem(QString(51, QChar(0x540D)), "x"));
        QVERIFY(db->lastError().contains(QStringLiteral("项目名称")));
        QCOMPARE(*db->itemCount(), 0);
        QVERIFY(db->insertItem("甲", "乙"));
        QVERIFY(db->goToItem(0));
        ReviewItem values = *db->readItem();
        values.itemId = "1";
        values.name = QString(51, QChar(0x540D));
        values.finalScore = 90.f;
        // The whole update is refused: itemId and finalScore, which were valid, are not kept
        // either, and the name stays 甲.
        QVERIFY(!db->updateItem(values));
        const ReviewItem kept = *db->readItem();
        QVERIFY(!kept.itemId);
        QVERIFY(!kept.finalScore);
        QCOMPARE(*kept.name, QStringLiteral("甲"));
    }

    void statisticsWriteRoundTrips() {
        auto db = newDatabase();
        QVERIFY(db->insertItem("论文一", "张三"));
        QVERIFY(db->insertItem("论文二", "李四"));
        // Position 1 is the second item, 论文二.
        QVERIFY(db->goToItem(1));
        ReviewItem values;
        values.itemId = "2";
        values.name = "论文二";
        values.publisher = "李四";
        values.priorScore = 88.f;
        values.priorWeight = 0.4f;
        values.finalWeight = 0.6f;
        values.additionalScore = -1.f;
        values.highestScore = 95.f;
        values.lowestScore = 70.f;
        values.modeMarker = QStringLiteral("去高低");
        values.averageScore = 85.f;
        values.finalScore = 85.2f;
        QVERIFY(db->updateItem(values));
        ScoreRow row;
        row.itemId = "2";
        row.name = "论文二";
        row.publisher = "李四";
        const float scores[] = {80, 85, 90, 95, 70};
        // Judges 1 to 5 get 80, 85, 90, 95, 70; judges 6 to 20 get 0.
        for (int i = 0; i < JudgeCount; ++i)
            row.scores[size_t(i)] = i < 5 ? scores[i] : 0.f;
        QVERIFY(db->writeScoreRow(row));
        // Judge 1 changes from 80 to 81; the second write with the same 项目ID must replace the row,
        // so one row with 81 is read back.
        row.scores[0] = 81.f;
        QVERIFY(db->writeScoreRow(row));  // the same row again, not a second one

        const QString path = db->fullPath();
        db.reset();
        FakeMessageBoxes boxes;
        // Values are checked after a reopen, so they come from the file rather than from memory.
        db = ModJury::OpenReviewDatabase(path, boxes);
        QVERIFY(db->goToItem(1));
        const ReviewItem read = *db->readItem();
        QCOMPARE(*read.itemId, QStringLiteral("2"));
        QCOMPARE(*read.finalScore, 85.2f);
        QCOMPARE(*read.priorWeight, 0.4f);
        QCOMPARE(*read.additionalScore, -1.f);
        QCOMPARE(*read.modeMarker, QStringLiteral("去高低"));
        const auto rows = *db->scoreRowsOf("2");
        QCOMPARE(rows.size(), 1);
        QCOMPARE(*rows.at(0).scores[0], 81.f);
        QCOMPARE(*rows.at(0).scores[4], 70.f);
        // A stored 0 comes back as 0; the scoring layer shows it blank.
        QVERIFY(rows.at(0).scores[19].has_value());
        QCOMPARE(*rows.at(0).scores[19], 0.f);
        QVERIFY(db->goToItem(0));
        // Item 0 was never updated and still has no 项目ID.
        QVERIFY(!db->readItem()->itemId);
    }

    void scoreRowOperations() {
        auto db = newDatabase();
        std::optional<ScoreRow> found;
        // Searching an empty table succeeds and leaves found empty.
        QVERIFY(db->findScoreRow("1", &found));
        QVERIFY(!found);
        QVERIFY(db->appendScoreRow());
        ScoreRow row;
        row.itemId = "1";
        row.scores[2] = 77.5f;
        // The test relies on updateScoreRow writing into the row appendScoreRow just added.
        QVERIFY(db->updateScoreRow(row));
        QVERIFY(db->appendScoreRow());  // an empty row never matches an empty 项目ID
        QVERIFY(db->findScoreRow("", &found));
        QVERIFY(!found);
        QCOMPARE(db->scoreRowsOf("")->size(), 0);
        QVERIFY(db->findScoreRow("1", &found));
        QVERIFY(found);
        QCOMPARE(*found->scores[2], 77.5f);
        QVERIFY(!found->scores[3]);
        // Fields never set (other scores, name) read back as absent, not as zero or empty text.
        QVERIFY(!found->name);
        row.scores[2] = 60.f;
        QVERIFY(db->appendScoreRow());
        QVERIFY(db->updateScoreRow(row));  // a second row with the same 项目ID
        QCOMPARE(db->scoreRowsOf("1")->size(), 2);
        QCOMPARE(*db->scoreRowsOf("1")->last().scores[2], 60.f);
        QVERIFY(db->deleteScoreRow("1"));  // removes the first only
        QCOMPARE(db->scoreRowsOf("1")->size(), 1);
        QCOMPARE(*db->scoreRowsOf("1")->first().scores[2], 60.f);
        // Deleting an ID with no row still reports success.
        QVERIFY(db->deleteScoreRow("9"));
        QVERIFY(db->findScoreRow("1", &found) && found);
    }

    void judgeNames() {
        auto db = newDatabase();
        // A default QString is stored as absent, unlike names[1], which is set to an empty string.
        std::array<QString, JudgeCount> names;
        names[0] = QStringLiteral("王老师");
        names[1] = QStringLiteral("");
        QVERIFY(db->writeJudgeNames(names));
        std::optional<JudgeNameRow> read;
        QVERIFY(db->readJudgeNames(&read));
        QVERIFY(read);
        QCOMPARE(*read->names[0], QStringLiteral("王老师"));
        QCOMPARE(*read->names[1], QString(""));
        QVERIFY(!read->names[2]);
        // A name over 8 characters stops the write there; the names before it are kept.
        names[0] = QStringLiteral("李老师");
        // Nine characters, one over TEXT(8) for 评委02.
        names[1] = QStringLiteral("一二三四五六七八九");
        names[2] = QStringLiteral("赵老师");
        QVERIFY(!db->writeJudgeNames(names));
        QVERIFY(db->lastError().contains(QStringLiteral("评委02")));
        QVERIFY(db->readJudgeNames(&read));
        QCOMPARE(*read->names[0], QStringLiteral("李老师"));
        QCOMPARE(*read->names[1], QString(""));
        // 评委01 took the new name; 评委02 and 评委03 keep their earlier values, "" and absent.
        QVERIFY(!read->names[2]);
        // Both writes changed the same single row.
        QCOMPARE(db->database()->openTable("评委姓名")->rowCount(), 1);
    }

    void freeItemId_data() {
        // position is zero-based. Expected: 3 when nothing is used; 3 when only the item at that
        // position holds 3; 2 when items hold 1 and 3; 4 when 1, 2 and 3 are taken between items
        // and score rows; 1 at position 1 when item 0 holds 2.
        QTest::addColumn<QStringList>("ids");  // 项目ID of each item, "-" for none
        QTest::addColumn<QStringList>("scoreIds");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("expected");
        QTest::newRow("position free") << QStringList({"-", "-", "-"}) << QStringList() << 2 << "3";
        QTest::newRow("own id does not count")
            << QStringList({"1", "2", "3"}) << QStringList() << 2 << "3";
        // Item 2 was deleted: the old third item (id 3) is now second, a new item is third.
        QTest::newRow("taken after delete")
            << QStringList({"1", "3", "-"}) << QStringList({"1", "3"}) << 2 << "2";
        QTest::newRow("skips score rows of deleted items")
            << QStringList({"1", "3", "-"}) << QStringList({"1", "2", "3"}) << 2 << "4";
        QTest::newRow("ids are texts") << QStringList({"2", "-"}) << QStringList() << 1 << "1";
    }
    void freeItemId() {
        QFETCH(QStringList, ids);
        QFETCH(QStringList, scoreIds);
        QFETCH(int, position);
        QFETCH(QString, expected);
        auto db = newDatabase();
        for (int i = 0; i < ids.size(); ++i) {
            ReviewItem item;
            item.name = QStringLiteral("项目%1").arg(i);
            if (ids.at(i) != "-")
                item.itemId = ids.at(i);
            // appendItem takes a whole ReviewItem, so an item can be given a 项目ID here, which
            // insertItem does not set.
            QVERIFY(db->appendItem(item));
        }
        for (const QString &id : scoreIds) {
            ScoreRow row;
            row.itemId = id;
            // Score rows carry only a 项目ID, standing for rows left by deleted items.
            QVERIFY(db->writeScoreRow(row));
        }
        QCOMPARE(*db->freeItemId(position), expected);
    }
};

// No widget is created, since message boxes are faked, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestReviewDatabase)
#include "tst_reviewdatabase.moc"
