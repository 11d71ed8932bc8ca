/*
 * Checks how AudienceModel turns the scoring window's state into what the audience screen shows.
 * The state is an AudienceInput holding a ScoreSheet, options and the item list, and
 * AudienceModel::build turns it into an AudienceView; AudienceModel::rankingBoard orders items by
 * final score. The helpers in the anonymous namespace build a sheet, an input with a fixed theme,
 * position and judge labels, and review items. describe flattens the judge rows into one string,
 * so each data row can state the expected screen in one line. The cases cover the scoring,
 * revealed, idle and ranking phases, and the JSON form sent to viewers.
 */
#include <QJsonArray>
#include <QTest>

#include "jury/audience/audienceview.h"
#include "jury/scoring/judgeroster.h"

// Lets QVector<ReviewItem> serve as a QTest data column and be read back with QFETCH in
// rankingBoard.
Q_DECLARE_METATYPE(ReviewItem)

namespace {

// A sheet as the scoring window holds it: judge texts, marks as letters (H highest, L lowest).
ScoreSheet sheetOf(const QStringList &judges, const QString &marks = QString()) {
    ScoreSheet sheet;
    for (int i = 0; i < judges.size(); ++i)
        sheet.judges[i] = judges[i];
    // Each mark character belongs to the judge at the same index. Any character other than H or L,
    // such as '.', gives None, so "H.L." marks the first judge highest and the third lowest.
    for (int i = 0; i < marks.size(); ++i)
        sheet.marks[i] = marks[i] == QLatin1Char('H')   ? JudgeMark::Highest
                         : marks[i] == QLatin1Char('L') ? JudgeMark::Lowest
                                                        : JudgeMark::None;
    sheet.itemName = QStringLiteral("论文甲");
    sheet.publisher = QStringLiteral("张三");
    return sheet;
}

AudienceInput inputOf(const ScoreSheet &sheet, bool computed) {
    AudienceInput input;
    input.databaseOpen = true;
    // The brackets are part of the stored label; the tests expect the view's theme without them
    // ("第三届学术年会").
    input.themeLabel = QStringLiteral("【第三届学术年会】");
    // Zero-based: with itemCount 27 the view is expected to read "3/27".
    input.position = 2;
    input.itemCount = 27;
    input.sheet = sheet;
    input.computed = computed;
    input.judgeNumbers = JudgeRoster::numberLabels();
    // Names start as the number labels and only the first judge gets a stored name, so the names
    // option shows "王老师" for judge 1 and "3号评委" and so on for the rest.
    input.judgeNames = JudgeRoster::numberLabels();
    input.judgeNames[0] = QStringLiteral("王老师");
    return input;
}

ReviewItem itemOf(const QString &name, std::optional<float> finalScore) {
    ReviewItem item;
    item.name = name;
    // The publisher is derived from the name so that rankingBoard can check each row kept its own
    // item's publisher.
    item.publisher = name + QStringLiteral("的单位");
    item.finalScore = finalScore;
    return item;
}

// One entry per judge row as label=score, with ^ for a dropped highest and _ for a dropped lowest,
// joined by spaces. For example "1号评委=95^ 2号评委=80_". A view with no judge rows gives an empty
// string.
QString describe(const QVector<AudienceJudge> &judges) {
    QStringList parts;
    for (const AudienceJudge &j : judges)
        parts << j.label + QLatin1Char('=') + j.score +
                     (j.droppedHighest ? QStringLiteral("^") : QString()) +
                     (j.droppedLowest ? QStringLiteral("_") : QString());
    return parts.join(QLatin1Char(' '));
}

}  // namespace

class TestAudienceView : public QObject {
    Q_OBJECT
private slots:
    void itemWhileScoring_data();
    void itemWhileScoring();
    void itemAfterStatistics_data();
    void itemAfterStatistics();
    void nothingShownWithoutDatabaseOrItem();
    void rankingBoard_data();
    void rankingBoard();
    void rankingAsked();
    void jsonCarriesEveryText();
};

void TestAudienceView::itemWhileScoring_data() {
    QTest::addColumn<QStringList>("judges");
    QTest::addColumn<bool>("countOnly");
    QTest::addColumn<bool>("names");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("scored");

    // The empty second box is left out of the view and the count. " 85 " is expected to show as
    // "85", so scores are trimmed before display.
    const QStringList three{QStringLiteral("90"), QString(), QStringLiteral(" 85 "),
                            QStringLiteral("88")};
    QTest::newRow("boxes as they fill")
        << three << false << false << QStringLiteral("1号评委=90 3号评委=85 4号评委=88") << 3;
    QTest::newRow("by name where stored")
        << three << false << true << QStringLiteral("王老师=90 3号评委=85 4号评委=88") << 3;
    // Count-only hides every judge row but still reports 3 scored.
    QTest::newRow("only the count") << three << true << false << QString() << 3;
    // A full-width ideographic space and an ASCII space both count as empty, so only the third
    // judge's 77 is shown and counted.
    QTest::newRow("blank and ideographic blank are no score")
        << QStringList{QStringLiteral("　"), QStringLiteral(" "), QStringLiteral("77")} << false
        << false << QStringLiteral("3号评委=77") << 1;
    QTest::newRow("no score yet") << QStringList() << false << false << QString() << 0;
}

void TestAudienceView::itemWhileScoring() {
    QFETCH(QStringList, judges);
    QFETCH(bool, countOnly);
    QFETCH(bool, names);
    QFETCH(QString, shown);
    QFETCH(int, scored);

    // computed is false, so the view must be in the scoring phase. The H and L marks set here do
    // not show as ^ or _ in any expected row of this test.
    AudienceInput input = inputOf(sheetOf(judges, QStringLiteral("H.L.")), false);
    // A final score left from an earlier run is not the scores now in the boxes.
    input.sheet.finalScore = QStringLiteral("88");
    input.options.countOnly = countOnly;
    input.options.judgeNames = names;
    const AudienceView view = AudienceModel::build(input);

    QCOMPARE(view.phase, AudienceView::Phase::Scoring);
    QCOMPARE(view.theme, QStringLiteral("第三届学术年会"));
    QCOMPARE(view.position, QStringLiteral("3/27"));
    QCOMPARE(view.itemName, QStringLiteral("论文甲"));
    QCOMPARE(view.publisher, QStringLiteral("张三"));
    QCOMPARE(describe(view.judges), shown);
    QCOMPARE(view.scoredCount, scored);
    QCOMPARE(view.countOnly, countOnly);
    // Nothing of a result before the statistics run.
    QVERIFY(view.finalScore.isEmpty());
    QVERIFY(view.average.isEmpty());
}

void TestAudienceView::itemAfterStatistics_data() {
    QTest::addColumn<QString>("highest");
    QTest::addColumn<QString>("prior");
    QTest::addColumn<QString>("additional");
    QTest::addColumn<bool>("countOnly");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("shownPrior");
    QTest::addColumn<QString>("shownAdditional");

    // Judge 1 (95, marked H) carries ^ and judge 2 (80, marked L) carries _; the other two stay
    // plain.
    const QString dropped = QStringLiteral("1号评委=95^ 2号评委=80_ 3号评委=85 4号评委=88");
    const QString plain = QStringLiteral("1号评委=95 2号评委=80 3号评委=85 4号评委=88");
    // A prior score and an additional score of "0" are expected to come out empty, so zeros are
    // not shown.
    QTest::newRow("extremes dropped, no prior, no additional")
        << QStringLiteral("95") << QStringLiteral("0") << QStringLiteral("0") << false << dropped
        << QString() << QString();
    // With highest and lowest both set to 否, no row carries ^ or _, even though the sheet's marks
    // are still H and L.
    QTest::newRow("plain average marks nothing")
        << QStringLiteral("否") << QStringLiteral("0") << QStringLiteral("0") << false << plain
        << QString() << QString();
    // Non-zero texts pass through as written, including the negative "-2".
    QTest::newRow("prior and deduction used")
        << QStringLiteral("95") << QStringLiteral("80.5") << QStringLiteral("-2") << false
        << dropped << QStringLiteral("80.5") << QStringLiteral("-2");
    // Once computed, count-only no longer hides the scores. Null prior and additional texts give
    // empty fields.
    QTest::newRow("count-only shows every score once computed")
        << QStringLiteral("95") << QString() << QString() << true << dropped << QString()
        << QString();
}

void TestAudienceView::itemAfterStatistics() {
    QFETCH(QString, highest);
    QFETCH(QString, prior);
    QFETCH(QString, additional);
    QFETCH(bool, countOnly);
    QFETCH(QString, shown);
    QFETCH(QString, shownPrior);
    QFETCH(QString, shownAdditional);

    ScoreSheet sheet = sheetOf(
        {QStringLiteral("95"), QStringLiteral("80"), QStringLiteral("85"), QStringLiteral("88")},
        QStringLiteral("HL.."));
    sheet.highest = highest;
    // Lowest follows highest in the 否 case; otherwise it holds the lowest score, 80.
    sheet.lowest = highest == QStringLiteral("否") ? highest : QStringLiteral("80");
    sheet.average = QStringLiteral("86.5");
    sheet.prior = prior;
    sheet.additional = additional;
    sheet.finalScore = QStringLiteral("86.333");
    AudienceInput input = inputOf(sheet, true);
    input.options.countOnly = countOnly;
    const AudienceView view = AudienceModel::build(input);

    // computed true gives the revealed phase, even with the sheet's finalScore and average set.
    QCOMPARE(view.phase, AudienceView::Phase::Revealed);
    QCOMPARE(describe(view.judges), shown);
    QCOMPARE(view.scoredCount, 4);
    QCOMPARE(view.average, QStringLiteral("86.5"));
    QCOMPARE(view.prior, shownPrior);
    QCOMPARE(view.additional, shownAdditional);
    // The scoring window's own text, not a number formatted anew.
    QCOMPARE(view.finalScore, QStringLiteral("86.333"));
}

// Without an open database the view is idle and empty, not even the theme is shown.
void TestAudienceView::nothingShownWithoutDatabaseOrItem() {
    AudienceInput input = inputOf(sheetOf({QStringLiteral("90")}), false);
    input.databaseOpen = false;
    AudienceView view = AudienceModel::build(input);
    QCOMPARE(view.phase, AudienceView::Phase::Idle);
    QVERIFY(view.theme.isEmpty());
    QVERIFY(view.judges.isEmpty());

    // With a database but no items the phase stays idle. The theme is still shown, stripped of its
    // brackets, but there is no item name.
    input.databaseOpen = true;
    input.itemCount = 0;
    view = AudienceModel::build(input);
    QCOMPARE(view.phase, AudienceView::Phase::Idle);
    QCOMPARE(view.theme, QStringLiteral("第三届学术年会"));
    QVERIFY(view.itemName.isEmpty());
}

void TestAudienceView::rankingBoard_data() {
    QTest::addColumn<QVector<ReviewItem>>("items");
    QTest::addColumn<QString>("board");

    // 乙 has no final score and gets no row. Scores are expected as short texts, such as "80" and
    // "85.333", without float noise.
    QTest::newRow("by final score, uncomputed left out")
        << QVector<ReviewItem>{itemOf(QStringLiteral("甲"), 80.f),
                               itemOf(QStringLiteral("乙"), std::nullopt),
                               itemOf(QStringLiteral("丙"), 92.5f),
                               itemOf(QStringLiteral("丁"), 85.333f)}
        << QStringLiteral("1 丙 92.5|2 丁 85.333|3 甲 80");
    // Ties get the same rank and keep their input order, and the next rank skips past them: 1, 2,
    // 2, 4.
    QTest::newRow("ties share a rank and keep table order")
        << QVector<ReviewItem>{itemOf(QStringLiteral("甲"), 88.f),
                               itemOf(QStringLiteral("乙"), 90.f),
                               itemOf(QStringLiteral("丙"), 88.f),
                               itemOf(QStringLiteral("丁"), 70.f)}
        << QStringLiteral("1 乙 90|2 甲 88|2 丙 88|4 丁 70");
    // Compared as text, in descending order "9" would come before "10"; the expected order proves
    // the sort is numeric, with -2 last.
    QTest::newRow("negative finals compare as numbers")
        << QVector<ReviewItem>{itemOf(QStringLiteral("甲"), -2.f),
                               itemOf(QStringLiteral("乙"), 10.f),
                               itemOf(QStringLiteral("丙"), 9.f)}
        << QStringLiteral("1 乙 10|2 丙 9|3 甲 -2");
    // The single item has no final score, so the board is empty and joins to an empty string.
    QTest::newRow("nothing computed")
        << QVector<ReviewItem>{itemOf(QStringLiteral("甲"), {})} << QString();
}

void TestAudienceView::rankingBoard() {
    QFETCH(QVector<ReviewItem>, items);
    QFETCH(QString, board);
    QStringList lines;
    for (const AudienceRankRow &row : AudienceModel::rankingBoard(items)) {
        // Each row gives rank, name and final score as "2 丁 85.333"; lines are joined with | to
        // match the data column.
        lines << QStringLiteral("%1 %2 %3").arg(row.rank).arg(row.name, row.finalScore);
        QCOMPARE(row.publisher, row.name + QStringLiteral("的单位"));
    }
    QCOMPARE(lines.join(QLatin1Char('|')), board);
}

// Two items with final scores are present, but the board is only built when options.ranking asks
// for it.
void TestAudienceView::rankingAsked() {
    AudienceInput input = inputOf(sheetOf({QStringLiteral("90")}), false);
    input.items = {itemOf(QStringLiteral("甲"), 80.f), itemOf(QStringLiteral("乙"), 90.f)};
    AudienceView view = AudienceModel::build(input);
    // Not asked for: no board.
    QVERIFY(view.ranking.isEmpty());
    input.options.ranking = true;
    view = AudienceModel::build(input);
    // Asking for the ranking switches the whole view to the ranking phase, highest score first,
    // with no judge rows.
    QCOMPARE(view.phase, AudienceView::Phase::Ranking);
    QCOMPARE(view.ranking.size(), 2);
    QCOMPARE(view.ranking.first().name, QStringLiteral("乙"));
    QVERIFY(view.judges.isEmpty());
}

// Three judges, the first marked highest and the second lowest, with a markup-like item name, go
// through build and toJson.
void TestAudienceView::jsonCarriesEveryText() {
    ScoreSheet sheet = sheetOf({QStringLiteral("95"), QStringLiteral("80"), QStringLiteral("85")},
                               QStringLiteral("HL."));
    sheet.itemName = QStringLiteral("<img src=x onerror=alert(1)>");
    sheet.highest = QStringLiteral("95");
    sheet.average = QStringLiteral("85");
    sheet.finalScore = QStringLiteral("85");
    const QJsonObject json = AudienceModel::build(inputOf(sheet, true)).toJson();
    // The phase goes out as a lowercase word.
    QCOMPARE(json.value(QStringLiteral("phase")).toString(), QStringLiteral("revealed"));
    // Texts travel as they stand; the page shows them as text.
    QCOMPARE(json.value(QStringLiteral("name")).toString(),
             QStringLiteral("<img src=x onerror=alert(1)>"));
    QCOMPARE(json.value(QStringLiteral("position")).toString(), QStringLiteral("3/27"));
    QCOMPARE(json.value(QStringLiteral("final")).toString(), QStringLiteral("85"));
    // Every judge gets an entry. "dropped" holds "highest" or "lowest", and the key is absent when
    // nothing was dropped.
    const QJsonArray judges = json.value(QStringLiteral("judges")).toArray();
    QCOMPARE(judges.size(), 3);
    QCOMPARE(judges[0].toObject().value(QStringLiteral("dropped")).toString(),
             QStringLiteral("highest"));
    QCOMPARE(judges[1].toObject().value(QStringLiteral("dropped")).toString(),
             QStringLiteral("lowest"));
    QVERIFY(!judges[2].toObject().contains(QStringLiteral("dropped")));
}

QTEST_GUILESS_MAIN(TestAudienceView)
#include "tst_audienceview.moc"
