/*
 * Tests the statistics step and the reload of a stored item. ComputeStatistics reads judge texts,
 * prior, additional and weights from a ScoreSheet, writes the result boxes and judge marks back
 * into it, and returns a ScoreResult, or nothing when no box holds a score. ScanScores is the
 * counting and marking pass alone, and LoadStoredItem refills a sheet from a ReviewItem and its
 * ScoreRow list and returns such a scan. judgeMarked turns marks back into judge numbers.
 */
#include <QtTest>

#include "examplesheets.h"
#include "jury/reviewdb/reviewdatabase.h"
#include "jury/scoring/numberrules.h"
#include "jury/scoring/statistics.h"
#include "jury/scoring/storeditem.h"

Q_DECLARE_METATYPE(StatisticsMode)

namespace {

// 1-based number of the judge box carrying the mark, 0 for none; fails on a second one.
int judgeMarked(const ScoreSheet &sheet, JudgeMark mark) {
    // Returns -1 as soon as a second box carries the mark, so a row expecting a single judge then
    // fails.
    int found = 0;
    for (int i = 0; i < ScoreSheet::JudgeCount; ++i) {
        if (sheet.marks[i] == mark) {
            if (found != 0)
                return -1;
            found = i + 1;
        }
    }
    return found;
}

}  // namespace

class TestStatistics : public QObject {
    Q_OBJECT

private slots:
    void compute_data();
    void compute();
    void noScoreIsRefusedAndChangesNothing();
    void equalScoresEndYellow();
    void marksNeedThreeScores();
    void modeMarkers();
    void load_data();
    void load();
    void loadOnlyMatchingRowsLaterOverwrites();
};

void TestStatistics::compute_data() {
    QTest::addColumn<QStringList>("judges");
    QTest::addColumn<QString>("prior");
    QTest::addColumn<QString>("additional");
    QTest::addColumn<QString>("priorWeight");
    QTest::addColumn<QString>("finalWeight");
    QTest::addColumn<StatisticsMode>("mode");
    QTest::addColumn<QString>("highestBox");
    QTest::addColumn<QString>("lowestBox");
    QTest::addColumn<QString>("average");
    QTest::addColumn<QString>("finalScore");
    QTest::addColumn<float>("storedHighest");
    QTest::addColumn<float>("storedLowest");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("red");
    QTest::addColumn<int>("yellow");

    // The expected rows show five marking judges 4 and 5, and ties holding six scores that sum to
    // 506.
    const QStringList &five = ExampleJudges::five;
    const QStringList &ties = ExampleJudges::ties;
    // Final is prior times prior weight, plus average times final weight, plus additional: five
    // with extremes dropped gives 88 × 0.4 + 85 × 0.6 − 1 = 85.2.
    const auto drop = StatisticsMode::DropExtremes;
    const auto plain = StatisticsMode::PlainAverage;
    // clang-format off
    QTest::newRow("five, drop extremes")
        << five << "88" << "-1" << "0.4" << "0.6" << drop
        << "95" << "70" << "85" << "85.2" << 95.0f << 70.0f << 3 << 4 << 5;
    // Plain average keeps all five and writes 否 into both boxes: 84, then 35.2 + 50.4 − 1 = 84.6;
    // the stored highest and lowest are still 95 and 70.
    QTest::newRow("five, plain average")
        << five << "88" << "-1" << "0.4" << "0.6" << plain
        << "否" << "否" << "84" << "84.6" << 95.0f << 70.0f << 5 << 4 << 5;
    // Of equal extremes, only the first judge's is dropped and marked: 506 − 91 − 77 = 338, which
    // over 4 is 84.5, and 34.2 + 50.7 = 84.9.
    QTest::newRow("ties, first judge holds the place")
        << ties << "85.5" << "0" << "0.4" << "0.6" << drop
        << "91" << "77" << "84.5" << "84.9" << 91.0f << 77.0f << 4 << 2 << 3;
    QTest::newRow("ties, plain average")
        << ties << "85.5" << "0" << "0.4" << "0.6" << plain
        << "否" << "否" << "84.333" << "84.8" << 91.0f << 77.0f << 6 << 2 << 3;
    // One 90 is dropped as highest and the 85 as lowest, leaving 90; empty prior and additional
    // count 0, so the final is 90 × 0.6 = 54.
    QTest::newRow("three scores, one remains, empty prior counts 0")
        << QStringList{"90", "90", "85"} << "" << "" << "0.4" << "0.6" << drop
        << "90" << "85" << "90" << "54" << 90.0f << 85.0f << 1 << 1 << 3;
    // With fewer than three scores, nothing is dropped or marked and the boxes keep their text,
    // yet the stored highest and lowest are still found; the average is 90.25, then 36 + 54.15 +
    // 0.5 = 90.65.
    QTest::newRow("two scores, nothing dropped, boxes untouched")
        << QStringList{"92.5", "", "88"} << "90" << "0.5" << "0.4" << "0.6" << drop
        << "(before)" << "(before)" << "90.25" << "90.65" << 92.5f << 88.0f << 2 << 0 << 0;
    // All three equal: the first judge is both highest and lowest and keeps only the lowest mark;
    // 80 × 0.6 − 2 = 46.
    QTest::newRow("negative additional lowers one for one")
        << QStringList{"80", "80", "80"} << "0" << "-2" << "0.4" << "0.6" << drop
        << "80" << "80" << "80" << "46" << 80.0f << 80.0f << 1 << 0 << 1;
    QTest::newRow("weights not adding up to 1 used unchanged")
        << QStringList{"50", "60", "70"} << "10" << "0" << "1" << "1" << drop
        << "70" << "50" << "60" << "70" << 70.0f << 50.0f << 1 << 3 << 1;
    // 9a0 reads as 9 and abc as 0, yet both count as scores: (9 + 0 + 80) / 3 = 29.667, and 29.667
    // × 0.6 = 17.8.
    QTest::newRow("box without a number counts 0, letters after a number ignored")
        << QStringList{"9a0", "abc", "80"} << "" << "" << "0.4" << "0.6" << plain
        << "否" << "否" << "29.667" << "17.8" << 80.0f << 0.0f << 3 << 3 << 2;
    // 256 / 3 shows as 85.333, but the final uses the unrounded average; 85.333 × 1000 would give
    // 85333.
    QTest::newRow("average rounded for display, final from the unrounded average")
        << QStringList{"85", "85", "86"} << "0" << "0" << "0.4" << "1000" << plain
        << "否" << "否" << "85.333" << "85333.34" << 86.0f << 85.0f << 3 << 3 << 1;
    // clang-format on
}

void TestStatistics::compute() {
    QFETCH(QStringList, judges);
    QFETCH(QString, prior);
    QFETCH(QString, additional);
    QFETCH(QString, priorWeight);
    QFETCH(QString, finalWeight);
    QFETCH(StatisticsMode, mode);

    ScoreSheet sheet = sheetWith(judges, prior, additional);
    sheet.priorWeight = priorWeight;
    sheet.finalWeight = finalWeight;
    // Marker text, so the test can tell whether the run wrote these boxes or left them.
    sheet.highest = QStringLiteral("(before)");
    sheet.lowest = QStringLiteral("(before)");

    const std::optional<ScoreResult> result = ComputeStatistics(sheet, mode);
    QVERIFY(result);
    QTEST(sheet.highest, "highestBox");
    QTEST(sheet.lowest, "lowestBox");
    QTEST(sheet.average, "average");
    QTEST(sheet.finalScore, "finalScore");
    QTEST(result->highest, "storedHighest");
    QTEST(result->lowest, "storedLowest");
    QTEST(result->count, "count");
    QTEST(judgeMarked(sheet, JudgeMark::Highest), "red");
    QTEST(judgeMarked(sheet, JudgeMark::Lowest), "yellow");
    QCOMPARE(result->mode, mode);
    QCOMPARE(result->extremesDropped,
             sheet.highest != QStringLiteral("否") && sheet.highest != QStringLiteral("(before)"));
    // Prior and additional come back as result texts.
    QCOMPARE(sheet.prior, NumberRules::resultText(result->prior));
    QCOMPARE(sheet.additional, NumberRules::resultText(result->additional));
}

void TestStatistics::noScoreIsRefusedAndChangesNothing() {
    // The third box holds an ideographic space; blanks, ASCII or ideographic, are no score.
    ScoreSheet sheet = sheetWith({"", "  ", "　"}, "88", "1");
    sheet.average = QStringLiteral("70");
    sheet.finalScore = QStringLiteral("71");
    // A refused run leaves every box as it was, prior included, which a successful run would
    // rewrite as result text.
    QVERIFY(!ComputeStatistics(sheet, StatisticsMode::DropExtremes));
    QCOMPARE(sheet.average, QStringLiteral("70"));
    QCOMPARE(sheet.finalScore, QStringLiteral("71"));
    QCOMPARE(sheet.prior, QStringLiteral("88"));
}

void TestStatistics::equalScoresEndYellow() {
    ScoreSheet sheet = sheetWith({"", "80", "80", "80"}, "", "");
    const ScoreScan scan = ScanScores(sheet);
    // Judge numbers are 1-based: box index 1 is judge 2, the first of the equal 80s, and it ends
    // with the lowest mark.
    QCOMPARE(scan.highestJudge, 2);
    QCOMPARE(scan.lowestJudge, 2);
    QCOMPARE(sheet.marks[1], JudgeMark::Lowest);
    QCOMPARE(judgeMarked(sheet, JudgeMark::Highest), 0);
}

void TestStatistics::marksNeedThreeScores() {
    ScoreSheet sheet = sheetWith({"90", "80", "70"}, "", "");
    ScanScores(sheet);
    QCOMPARE(judgeMarked(sheet, JudgeMark::Highest), 1);
    sheet.judges[2].clear();  // a rescan clears the marks of the last one
    const ScoreScan scan = ScanScores(sheet);
    QCOMPARE(scan.count, 2.0f);
    QCOMPARE(judgeMarked(sheet, JudgeMark::Highest), 0);
    QCOMPARE(judgeMarked(sheet, JudgeMark::Lowest), 0);
}

void TestStatistics::modeMarkers() {
    QCOMPARE(statisticsModeMarker(StatisticsMode::DropExtremes), QStringLiteral("去高低"));
    QCOMPARE(statisticsModeMarker(StatisticsMode::PlainAverage), QStringLiteral("平均值"));
    QCOMPARE(statisticsModeForButton(true), StatisticsMode::PlainAverage);
    QCOMPARE(statisticsModeForButton(false), StatisticsMode::DropExtremes);
}

void TestStatistics::load_data() {
    QTest::addColumn<QString>("marker");
    QTest::addColumn<QList<float>>("scores");
    QTest::addColumn<QString>("highestBox");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<QStringList>("judgeBoxes");
    QTest::addColumn<int>("red");
    QTest::addColumn<int>("yellow");

    QTest::newRow("dropped extremes, bold")
        << "去高低" << QList<float>{80, 85, 90, 95, 70} << "95" << true
        << QStringList{"80", "85", "90", "95", "70"} << 4 << 5;
    // The marker picks between the stored highest and lowest or 否, and between bold and regular
    // weight; the judge marks come from rescanning the boxes either way.
    QTest::newRow("plain average shows 否 in regular weight, marks stay")
        << "平均值" << QList<float>{80, 85, 90, 95, 70} << "否" << false
        << QStringList{"80", "85", "90", "95", "70"} << 4 << 5;
    QTest::newRow("two scores show 否, still bold")
        << "去高低" << QList<float>{92.5f, 0, 88} << "否" << true << QStringList{"92.5", "", "88"}
        << 0 << 0;
    // A stored 0 reloads as an empty box, so only 90 and 80 remain and 否 shows.
    QTest::newRow("stored 0 comes back blank and no longer counts")
        << "去高低" << QList<float>{0, 90, 80} << "否" << true << QStringList{"", "90", "80"} << 0
        << 0;
}

void TestStatistics::load() {
    QFETCH(QString, marker);
    QFETCH(QList<float>, scores);
    QFETCH(QStringList, judgeBoxes);

    ReviewItem item;
    item.itemId = QStringLiteral("3");
    item.highestScore = 95.0f;
    item.lowestScore = 70.0f;
    item.averageScore = 85.0f;
    item.priorScore = 88.0f;
    item.additionalScore = -1.0f;
    item.finalScore = 85.2f;
    item.priorWeight = 0.5f;  // final weight never stored: the box keeps its text
    item.modeMarker = marker;
    ScoreRow row;
    row.itemId = QStringLiteral("3");
    for (int i = 0; i < ScoreSheet::JudgeCount; ++i)
        row.scores[i] = i < scores.size() ? scores.at(i) : 0.0f;

    ScoreSheet sheet;
    sheet.finalWeight = QStringLiteral("0.7");
    sheet.judges[10] = QStringLiteral("99");  // from the item shown before
    LoadStoredItem(sheet, item, {row});

    QTEST(sheet.highest, "highestBox");
    QTEST(sheet.highestBold, "bold");
    QCOMPARE(sheet.lowestBold, sheet.highestBold);
    if (sheet.highest != QStringLiteral("否"))
        QCOMPARE(sheet.lowest, QStringLiteral("70"));
    else
        QCOMPARE(sheet.lowest, QStringLiteral("否"));
    QCOMPARE(sheet.average, QStringLiteral("85"));
    QCOMPARE(sheet.prior, QStringLiteral("88"));
    QCOMPARE(sheet.additional, QStringLiteral("-1"));
    QCOMPARE(sheet.finalScore, QStringLiteral("85.2"));
    QCOMPARE(sheet.priorWeight, QStringLiteral("0.5"));
    QCOMPARE(sheet.finalWeight, QStringLiteral("0.7"));
    // Boxes past the row's listed scores come back empty, including box 10, which held 99 before
    // the load.
    for (int i = 0; i < ScoreSheet::JudgeCount; ++i)
        QCOMPARE(sheet.judges[i], i < judgeBoxes.size() ? judgeBoxes.at(i) : QString());
    QTEST(judgeMarked(sheet, JudgeMark::Highest), "red");
    QTEST(judgeMarked(sheet, JudgeMark::Lowest), "yellow");
}

void TestStatistics::loadOnlyMatchingRowsLaterOverwrites() {
    ReviewItem item;
    item.itemId = QStringLiteral("2");
    ScoreRow other;
    // The id 20 starts with 2 yet matches nothing: rows are matched on the whole id.
    other.itemId = QStringLiteral("20");
    other.scores[0] = 11.0f;
    ScoreRow first;
    first.itemId = QStringLiteral("2");
    first.scores[0] = 80.0f;
    first.scores[1] = 81.0f;
    ScoreRow later;
    later.itemId = QStringLiteral("2");
    later.scores[0] = 0.0f;  // a later 0 empties the box
    later.scores[2] = 82.5f;

    ScoreSheet sheet;
    // Matching rows apply in order: the later row empties box 1 and fills box 3, while box 2 keeps
    // 81 from the first, and two scores leave 否.
    const ScoreScan scan = LoadStoredItem(sheet, item, {other, first, later});
    QCOMPARE(sheet.judges[0], QString());
    QCOMPARE(sheet.judges[1], QStringLiteral("81"));
    QCOMPARE(sheet.judges[2], QStringLiteral("82.5"));
    QCOMPARE(scan.count, 2.0f);
    QCOMPARE(sheet.highest, QStringLiteral("否"));

    // An item without 项目ID matches no row, not even one without 项目ID.
    ReviewItem fresh;
    ScoreRow unnamed;
    unnamed.itemId = QString();
    unnamed.scores[0] = 77.0f;
    // This load also replaces what the earlier load left, so judge boxes and final score come back
    // empty.
    LoadStoredItem(sheet, fresh, {unnamed});
    QCOMPARE(sheet.judges[0], QString());
    QCOMPARE(sheet.judges[1], QString());
    QCOMPARE(sheet.finalScore, QString());
}

QTEST_GUILESS_MAIN(TestStatistics)
#include "tst_statistics.moc"
