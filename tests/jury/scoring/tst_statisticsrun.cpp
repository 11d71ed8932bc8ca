/*
 * Tests RunStatistics against a real ReviewDatabase that init creates anew in a temporary folder
 * before each test, with FakeMessageBoxes recording every box instead of showing it. Each test
 * inserts items with addItems, builds a ScoreSheet for one position with sheetFor, runs the
 * statistics, then reads the outcome back through item(), scoreRowsOf and LoadItemFromDatabase.
 * Between them the tests cover the stored and redisplayed values in both modes, refusals, blank
 * names, typed zeros, renames, identifier clashes and storage failures that must leave the record
 * unchanged.
 */
#include <sqlite3.h>

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "examplesheets.h"
#include "jury/reviewdb/reviewdatabase.h"
#include "jury/scoring/statisticsrun.h"
#include "jury/scoring/storeditem.h"
#include "mock/fakemessageboxes.h"

// Lets StatisticsMode serve as a QTest data column and be read back with QFETCH in
// storesAndRedisplays.
Q_DECLARE_METATYPE(StatisticsMode)

// Statistics runs against a real review database in a temporary folder.
class TestStatisticsRun : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void storesAndRedisplays_data();
    void storesAndRedisplays();
    void emptyDatabaseIsRefused();
    void missingScoresAreRefused();
    void emptyNameStillWritesScoreRow();
    void typedZeroIsStoredAndComesBackBlank();
    void renameBeforeRunAndOneScoreRowPerItem();
    void takenPositionTextGetsFreeId();
    void storageErrorStopsTheRun();
    void scoreRowFailureLeavesTheItemAsItWas();

private:
    void addItems(const QStringList &names);
    ScoreSheet sheetFor(int position, const QStringList &judges);
    ReviewItem item(int position);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ReviewDatabase> m_db;
    FakeMessageBoxes m_boxes;
};

void TestStatisticsRun::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QString error;
    m_db = ReviewDatabase::create(m_dir->filePath(QStringLiteral("评审-test.mdb")),
                                  QStringLiteral("主题"), &error);
    QVERIFY2(m_db, qPrintable(error));
    // Fresh boxes per test, so `shown` holds only the messages raised by this test's runs.
    m_boxes = FakeMessageBoxes();
}

void TestStatisticsRun::cleanup() {
    // The database is closed before its folder is removed, so the file is not deleted while it is
    // still open.
    m_db.reset();
    m_dir.reset();
}

// Each publisher is the name plus 的作者; storesAndRedisplays expects exactly that text in the score
// row.
void TestStatisticsRun::addItems(const QStringList &names) {
    for (const QString &name : names)
        QVERIFY2(m_db->insertItem(name, name + QStringLiteral("的作者")),
                 qPrintable(m_db->lastError()));
}

// Scores come from sheetWith; name and publisher are copied from the item at `position` only when
// the list can be read and the position exists, otherwise the sheet keeps what sheetWith gave,
// which is what emptyDatabaseIsRefused relies on.
ScoreSheet TestStatisticsRun::sheetFor(int position, const QStringList &judges) {
    ScoreSheet sheet = sheetWith(judges);
    const auto titles = m_db->listItems();
    if (titles && position < titles->size()) {
        sheet.itemName = titles->at(position).name;
        sheet.publisher = titles->at(position).publisher;
    }
    return sheet;
}

// Moves the database cursor, then reads. An unreachable position or a failed read gives a default
// ReviewItem with every optional empty, so a check such as `!item(0).itemId` also passes when no
// record is there.
ReviewItem TestStatisticsRun::item(int position) {
    if (!m_db->goToItem(position))
        return {};
    return m_db->readItem().value_or(ReviewItem());
}

void TestStatisticsRun::storesAndRedisplays_data() {
    QTest::addColumn<QStringList>("judges");
    QTest::addColumn<QString>("prior");
    QTest::addColumn<QString>("additional");
    QTest::addColumn<StatisticsMode>("mode");
    QTest::addColumn<float>("storedHighest");
    QTest::addColumn<float>("storedLowest");
    QTest::addColumn<float>("storedAverage");
    QTest::addColumn<float>("storedFinal");
    QTest::addColumn<QString>("marker");
    QTest::addColumn<QString>("shownHighest");
    QTest::addColumn<QString>("shownLowest");
    QTest::addColumn<QString>("shownAverage");
    QTest::addColumn<QString>("shownFinal");

    const QStringList &five = ExampleJudges::five;
    const QStringList &ties = ExampleJudges::ties;
    const auto drop = StatisticsMode::DropExtremes;
    const auto plain = StatisticsMode::PlainAverage;
    // clang-format off
    QTest::newRow("five, drop extremes")
        << five << "88" << "-1" << drop << 95.0f << 70.0f << 85.0f << 85.2f
        << "去高低" << "95" << "70" << "85" << "85.2";
    // Plain average keeps 95 and 70 in the record but redisplays them as 否.
    QTest::newRow("five, plain average keeps highest and lowest stored")
        << five << "88" << "-1" << plain << 95.0f << 70.0f << 84.0f << 84.6f
        << "平均值" << "否" << "否" << "84" << "84.6";
    QTest::newRow("ties, drop extremes")
        << ties << "85.5" << "0" << drop << 91.0f << 77.0f << 84.5f << 84.9f
        << "去高低" << "91" << "77" << "84.5" << "84.9";
    QTest::newRow("ties, plain average")
        << ties << "85.5" << "0" << plain << 91.0f << 77.0f << 84.333f << 84.8f
        << "平均值" << "否" << "否" << "84.333" << "84.8";
    // Dropping one 90 and the 85 leaves an average of 90; with prior 0 and additional 0 the final
    // is 90×0.6 = 54.
    QTest::newRow("three scores")
        << QStringList{"90", "90", "85"} << "0" << "0" << drop << 90.0f << 85.0f << 90.0f << 54.0f
        << "去高低" << "90" << "85" << "90" << "54";
    // With only two scores nothing is dropped: (92.5 + 88) / 2 = 90.25, and 90×0.4 + 90.25×0.6 +
    // 0.5 = 90.65.
    QTest::newRow("two scores: 否 on redisplay, marker still 去高低")
        << QStringList{"92.5", "", "88"} << "90" << "0.5" << drop << 92.5f << 88.0f << 90.25f
        << 90.65f << "去高低" << "否" << "否" << "90.25" << "90.65";
    // clang-format on
}

void TestStatisticsRun::storesAndRedisplays() {
    QFETCH(QStringList, judges);
    QFETCH(StatisticsMode, mode);
    // Two items, with the run on position 1, so that item 0 can be checked as untouched
    // afterwards.
    addItems({QStringLiteral("甲"), QStringLiteral("乙")});
    ScoreSheet sheet = sheetFor(1, judges);
    QFETCH(QString, prior);
    QFETCH(QString, additional);
    sheet.prior = prior;
    sheet.additional = additional;

    const StatisticsOutcome outcome = RunStatistics(sheet, mode, 1, *m_db, m_boxes);
    QCOMPARE(outcome.status, StatisticsOutcome::Status::Stored);
    QCOMPARE(outcome.position, 1);
    QVERIFY(m_boxes.shown.isEmpty());

    const ReviewItem stored = item(1);
    // The identifier is the position text: position 1 gets "2".
    QCOMPARE(stored.itemId, std::optional<QString>(QStringLiteral("2")));
    QCOMPARE(stored.name, std::optional<QString>(QStringLiteral("乙")));
    QTEST(*stored.highestScore, "storedHighest");
    QTEST(*stored.lowestScore, "storedLowest");
    QTEST(*stored.averageScore, "storedAverage");
    QTEST(*stored.finalScore, "storedFinal");
    QTEST(*stored.modeMarker, "marker");
    QCOMPARE(*stored.priorWeight, 0.4f);
    QCOMPARE(*stored.finalWeight, 0.6f);
    QVERIFY(!item(0).itemId);  // the other item is untouched

    const auto rows = m_db->scoreRowsOf(QStringLiteral("2"));
    QVERIFY(rows && rows->size() == 1);
    QCOMPARE(rows->at(0).name, std::optional<QString>(QStringLiteral("乙")));
    QCOMPARE(rows->at(0).publisher, std::optional<QString>(QStringLiteral("乙的作者")));
    // Judges beyond the typed list are compared with 0, the value a blank is stored as.
    for (int i = 0; i < ScoreSheet::JudgeCount; ++i) {
        const float typed = i < judges.size() ? judges.at(i).toFloat() : 0.0f;
        QCOMPARE(*rows->at(0).scores[i], typed);  // blank stored as 0
    }

    // A fresh sheet shows that the redisplayed texts come only from the database, not from the
    // sheet that was run.
    ScoreSheet shown;
    QVERIFY(LoadItemFromDatabase(shown, 1, *m_db));
    QTEST(shown.highest, "shownHighest");
    QTEST(shown.lowest, "shownLowest");
    QTEST(shown.average, "shownAverage");
    QTEST(shown.finalScore, "shownFinal");
    for (int i = 0; i < judges.size(); ++i)
        QCOMPARE(shown.judges[i], judges.at(i));
}

void TestStatisticsRun::emptyDatabaseIsRefused() {
    ScoreSheet sheet = sheetFor(0, {QStringLiteral("90")});
    // The empty database gives sheetFor no title, so the sheet has no name at all.
    const StatisticsOutcome outcome =
        RunStatistics(sheet, StatisticsMode::DropExtremes, 0, *m_db, m_boxes);
    QCOMPARE(outcome.status, StatisticsOutcome::Status::Refused);
    QCOMPARE(m_boxes.shown.size(), 1);
    QCOMPARE(m_boxes.shown.at(0).icon, MessageBoxes::Icon::Exclamation);
    QCOMPARE(m_boxes.shown.at(0).title, QStringLiteral("数据统计错误"));
    QCOMPARE(m_boxes.shown.at(0).text,
             QStringLiteral("　　没有任何项目可进行数据统计。\n\n"
                            "　　请点击“插入项目”键，并在“评审项目”及“发布者”　\n\n"
                            "列表中输入或修改评审项目及发布者，接着在“评分情况”区　\n\n"
                            "域输入相应评委的评分后，再点击此键进行数据统计。"));
    // An empty final shows the refused run did not fill in the sheet's results.
    QVERIFY(sheet.finalScore.isEmpty());
}

void TestStatisticsRun::missingScoresAreRefused() {
    addItems({QStringLiteral("甲")});
    // No judge scores at all; the refusal must write nothing, neither 项目ID, nor results, nor a
    // score row under "1".
    ScoreSheet sheet = sheetFor(0, {});
    const StatisticsOutcome outcome =
        RunStatistics(sheet, StatisticsMode::DropExtremes, 0, *m_db, m_boxes);
    QCOMPARE(outcome.status, StatisticsOutcome::Status::Refused);
    QCOMPARE(m_boxes.shown.size(), 1);
    QCOMPARE(m_boxes.shown.at(0).icon, MessageBoxes::Icon::Exclamation);
    QCOMPARE(m_boxes.shown.at(0).title, QStringLiteral("数据统计错误"));
    QCOMPARE(m_boxes.shown.at(0).text,
             QStringLiteral("请在“评分情况”区域输入相应评委的评分后，再点击此键进行统计。"));
    QVERIFY(!item(0).itemId);
    QVERIFY(!item(0).finalScore);
    QVERIFY(m_db->scoreRowsOf(QStringLiteral("1"))->isEmpty());
}

void TestStatisticsRun::emptyNameStillWritesScoreRow() {
    addItems({QStringLiteral("甲"), QStringLiteral("乙")});
    ScoreSheet sheet = sheetFor(1, {QStringLiteral("80"), QStringLiteral("90")});
    // Whitespace alone counts as an empty name.
    sheet.itemName = QStringLiteral("  ");

    StatisticsOutcome outcome =
        RunStatistics(sheet, StatisticsMode::DropExtremes, 1, *m_db, m_boxes);
    QCOMPARE(outcome.status, StatisticsOutcome::Status::Stored);
    // The run still reports Stored although the item record was not updated.
    QVERIFY(!outcome.itemUpdated);
    QCOMPARE(m_boxes.shown.size(), 1);
    QCOMPARE(m_boxes.shown.at(0).icon, MessageBoxes::Icon::Critical);
    QCOMPARE(m_boxes.shown.at(0).title, QString());  // the program's title
    QCOMPARE(m_boxes.shown.at(0).text, QStringLiteral("项目名称及发布者不能为空！"));
    // The record keeps its contents, an empty 项目ID included; the results are still shown.
    QVERIFY(!item(1).itemId);
    QVERIFY(!item(1).finalScore);
    QCOMPARE(item(1).name, std::optional<QString>(QStringLiteral("乙")));
    QCOMPARE(sheet.average, QStringLiteral("85"));
    // The score row is written under the position text, with the record's name.
    auto rows = m_db->scoreRowsOf(QStringLiteral("2"));
    QVERIFY(rows && rows->size() == 1);
    QCOMPARE(rows->at(0).name, std::optional<QString>(QStringLiteral("乙")));
    QCOMPARE(*rows->at(0).scores[1], 90.0f);

    // With the name back, the same identifier, and the same score row, are used.
    sheet.itemName = QStringLiteral("乙");
    m_boxes.shown.clear();
    outcome = RunStatistics(sheet, StatisticsMode::DropExtremes, 1, *m_db, m_boxes);
    QCOMPARE(outcome.status, StatisticsOutcome::Status::Stored);
    QVERIFY(m_boxes.shown.isEmpty());
    QCOMPARE(item(1).itemId, std::optional<QString>(QStringLiteral("2")));
    QCOMPARE(m_db->scoreRowsOf(QStringLiteral("2"))->size(), 1);
}

void TestStatisticsRun::typedZeroIsStoredAndComesBackBlank() {
    addItems({QStringLiteral("甲")});
    ScoreSheet sheet = sheetFor(
        0, {QStringLiteral("0"), QStringLiteral("90"), QStringLiteral("80"), QStringLiteral("70")});
    RunStatistics(sheet, StatisticsMode::PlainAverage, 0, *m_db, m_boxes);
    QCOMPARE(sheet.average, QStringLiteral("60"));  // the typed 0 counted in this run
    QCOMPARE(*m_db->scoreRowsOf(QStringLiteral("1"))->at(0).scores[0], 0.0f);

    // On reload the stored 0 comes back blank, and the marks are set on 90 (index 1) and 70 (index
    // 3).
    QVERIFY(LoadItemFromDatabase(sheet, 0, *m_db));
    QCOMPARE(sheet.judges[0], QString());
    QCOMPARE(sheet.marks[1], JudgeMark::Highest);
    QCOMPARE(sheet.marks[3], JudgeMark::Lowest);
    RunStatistics(sheet, StatisticsMode::PlainAverage, 0, *m_db, m_boxes);
    // With the blank skipped, (90 + 80 + 70) / 3 = 80.
    QCOMPARE(sheet.average, QStringLiteral("80"));  // now an abstention
    QVERIFY(m_boxes.shown.isEmpty());
}

void TestStatisticsRun::renameBeforeRunAndOneScoreRowPerItem() {
    addItems({QStringLiteral("甲")});
    ScoreSheet sheet = sheetFor(0, {QStringLiteral("90")});
    // The first run stores item 甲 under "1"; the second run on the same position must update it
    // rather than add a second score row.
    RunStatistics(sheet, StatisticsMode::DropExtremes, 0, *m_db, m_boxes);
    sheet.itemName = QStringLiteral("甲（修订）");
    // A publisher with an apostrophe must be stored as typed.
    sheet.publisher = QStringLiteral("O'Brien");
    sheet.judges[1] = QStringLiteral("80");
    const StatisticsOutcome outcome =
        RunStatistics(sheet, StatisticsMode::DropExtremes, 0, *m_db, m_boxes);
    QCOMPARE(outcome.status, StatisticsOutcome::Status::Stored);

    QCOMPARE(item(0).name, std::optional<QString>(QStringLiteral("甲（修订）")));
    QCOMPARE(item(0).publisher, std::optional<QString>(QStringLiteral("O'Brien")));
    const auto rows = m_db->scoreRowsOf(QStringLiteral("1"));
    QVERIFY(rows && rows->size() == 1);
    QCOMPARE(rows->at(0).name, std::optional<QString>(QStringLiteral("甲（修订）")));
    QCOMPARE(*rows->at(0).scores[1], 80.0f);
}

void TestStatisticsRun::takenPositionTextGetsFreeId() {
    addItems({QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")});
    ScoreSheet third = sheetFor(2, {QStringLiteral("88")});
    // 丙 at position 2 takes the identifier "3".
    RunStatistics(third, StatisticsMode::DropExtremes, 2, *m_db, m_boxes);
    QCOMPARE(item(2).itemId, std::optional<QString>(QStringLiteral("3")));

    // After a deletion a new item lands on position 3 again, whose text 丙 holds.
    QVERIFY(m_db->goToItem(0) && m_db->deleteItem());
    addItems({QStringLiteral("丁")});
    ScoreSheet fourth = sheetFor(2, {QStringLiteral("60")});
    QCOMPARE(fourth.itemName, QStringLiteral("丁"));
    const StatisticsOutcome outcome =
        RunStatistics(fourth, StatisticsMode::DropExtremes, 2, *m_db, m_boxes);
    QCOMPARE(outcome.status, StatisticsOutcome::Status::Stored);

    // The run must pick an identifier other than the taken "3" and report the same one in its
    // outcome.
    const QString newId = item(2).itemId.value_or(QString());
    QVERIFY(!newId.isEmpty());
    QVERIFY(newId != QStringLiteral("3"));
    QCOMPARE(outcome.itemId, newId);
    // 丙 keeps its own score row.
    const auto rows = m_db->scoreRowsOf(QStringLiteral("3"));
    QVERIFY(rows && rows->size() == 1);
    QCOMPARE(rows->at(0).name, std::optional<QString>(QStringLiteral("丙")));
    QCOMPARE(*rows->at(0).scores[0], 88.0f);
    // Each item keeps its own score row: 88 under "3" for 丙, 60 under the new identifier for 丁.
    QCOMPARE(*m_db->scoreRowsOf(newId)->at(0).scores[0], 60.0f);
}

void TestStatisticsRun::storageErrorStopsTheRun() {
    addItems({QStringLiteral("甲")});
    ScoreSheet sheet = sheetFor(0, {QStringLiteral("90"), QStringLiteral("80")});
    // 51 characters of 名.
    sheet.itemName = QString(51, QChar(u'名'));  // longer than 项目名称 takes
    const StatisticsOutcome outcome =
        RunStatistics(sheet, StatisticsMode::DropExtremes, 0, *m_db, m_boxes);
    QCOMPARE(outcome.status, StatisticsOutcome::Status::StorageFailed);
    QCOMPARE(m_boxes.shown.size(), 1);
    QCOMPARE(m_boxes.shown.at(0).icon, MessageBoxes::Icon::Critical);
    QCOMPARE(m_boxes.shown.at(0).title, QString());
    QVERIFY(!m_boxes.shown.at(0).text.isEmpty());
    // The box shows the database's own error text.
    QCOMPARE(m_boxes.shown.at(0).text, m_db->lastError());
    // Stopped where the error arose: no score row, the record unchanged.
    QVERIFY(m_db->scoreRowsOf(QStringLiteral("1"))->isEmpty());
    QCOMPARE(item(0).name, std::optional<QString>(QStringLiteral("甲")));
}

void TestStatisticsRun::scoreRowFailureLeavesTheItemAsItWas() {
    addItems({QStringLiteral("甲")});
    // Another program's trigger makes every new score row fail, after the item record is written.
    sqlite3 *raw = nullptr;
    // A second connection on the same file; encodeName gives the file-system form of the path with
    // its Chinese characters.
    QCOMPARE(sqlite3_open(QFile::encodeName(m_db->fullPath()).constData(), &raw), SQLITE_OK);
    QCOMPARE(sqlite3_exec(raw,
                          "create trigger refuse before insert on 评委评分 "
                          "begin select raise(abort, 'refused'); end",
                          nullptr, nullptr, nullptr),
             SQLITE_OK);
    // Closed before the run, so only the database under test is working on the file.
    sqlite3_close(raw);

    ScoreSheet sheet =
        sheetFor(0, {QStringLiteral("90"), QStringLiteral("80"), QStringLiteral("70")});
    const StatisticsOutcome outcome =
        RunStatistics(sheet, StatisticsMode::DropExtremes, 0, *m_db, m_boxes);
    QCOMPARE(outcome.status, StatisticsOutcome::Status::StorageFailed);
    // The record write came before the failing insert, yet the item must not count as updated: the
    // run has to undo it.
    QVERIFY(!outcome.itemUpdated);
    QCOMPARE(m_boxes.shown.size(), 1);
    // The trigger's message must reach the user.
    QVERIFY2(m_boxes.shown.at(0).text.contains(QStringLiteral("refused")),
             qPrintable(m_boxes.shown.at(0).text));
    // The run left nothing behind: no 项目ID, no results, no score row.
    const ReviewItem stored = item(0);
    QCOMPARE(stored.name, std::optional<QString>(QStringLiteral("甲")));
    QVERIFY(!stored.itemId);
    QVERIFY(!stored.finalScore);
    QVERIFY(!stored.modeMarker);
    QVERIFY(m_db->scoreRowsOf(QStringLiteral("1"))->isEmpty());
}

// A main with QCoreApplication and no GUI; the moc include is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_GUILESS_MAIN(TestStatisticsRun)
#include "tst_statisticsrun.moc"
