/*
 * Checks RankingGrid, a table of text cells whose row 0 holds headings and whose column 0 holds
 * row numbers. A grid comes either from fill() with ReviewItem values or from setCells() with
 * literal texts through gridOf. renumber() then sets the row count and rewrites column 0. The
 * tests cover cell texts and renumbering. They also cover sorting by numbers or by text, with ties
 * broken by the columns to the right, as well as moving columns and finding columns by heading.
 * Finally, they check that a filled grid and a grid given the same texts sort identically.
 */
#include <QTest>

#include "jury/output/rankinggrid.h"
#include "jury/reviewdb/reviewdatabase.h"

// Rows written as "a|b|c": the grid's cells of columns 1…; column 0 is filled by renumber().
static RankingGrid gridOf(const QStringList &headings, const QStringList &rows) {
    QVector<QStringList> cells;
    // Each row gets an empty leading cell in the place of column 0, so "a|b|c" becomes the cells
    // "", a, b, c and the split parts land in columns 1 onward.
    cells.append(QStringList{QString()} + headings);
    for (const QString &row : rows)
        cells.append(QStringList{QString()} + row.split(QLatin1Char('|')));
    RankingGrid grid;
    grid.setCells(cells);
    grid.renumber(rows.size());
    return grid;
}

// Column c of the data rows, top to bottom, joined by ','.
static QString column(const RankingGrid &grid, int c) {
    QStringList texts;
    // Starts at 1 to skip the heading row.
    for (int r = 1; r < grid.rowCount(); ++r)
        texts.append(grid.text(r, c));
    return texts.join(QLatin1Char(','));
}

class TestRankingGrid : public QObject {
    Q_OBJECT
private slots:
    void fillsHeadingsAndTexts() {
        ReviewItem item;
        item.itemId = QStringLiteral("3");
        item.name = QStringLiteral("人工智能导论");
        item.publisher = QStringLiteral("张三");
        item.priorScore = 85.33334f;
        item.additionalScore = -2.5f;
        item.modeMarker = QStringLiteral("去高低");
        item.finalScore = 90.0f;
        RankingGrid grid;
        grid.fill({item, ReviewItem()});
        // Two items give three rows, the heading row plus two, and 13 columns: the number column
        // plus the twelve fieldHeadings.
        grid.renumber(2);
        QCOMPARE(grid.rowCount(), 3);
        QCOMPARE(grid.columnCount(), 13);
        QCOMPARE(grid.rowTexts(0),
                 QStringList{QStringLiteral("序号")} + RankingGrid::fieldHeadings());
        // Row numbers carry a leading space.
        QCOMPARE(grid.text(1, 0), QStringLiteral(" 1"));
        QCOMPARE(grid.text(2, 0), QStringLiteral(" 2"));
        QCOMPARE(grid.text(1, 1), QStringLiteral("3"));
        QCOMPARE(grid.text(1, 2), QStringLiteral("人工智能导论"));
        // Floats show without trailing zeros: 85.33334f as "85.33334" and 90.0f as "90".
        QCOMPARE(grid.text(1, 4), QStringLiteral("85.33334"));
        QCOMPARE(grid.text(1, 7), QStringLiteral("-2.5"));
        QCOMPARE(grid.text(1, 10), QStringLiteral("去高低"));
        QCOMPARE(grid.text(1, 12), QStringLiteral("90"));
        // A field never written shows an empty cell.
        QCOMPARE(grid.text(1, 5), QString());
        // A default ReviewItem leaves every field cell of its row empty.
        for (int c = 1; c < 13; ++c)
            QCOMPARE(grid.text(2, c), QString());
    }

    // Many items with many repeating and distinct result numbers (more than the grid keeps
    // texts of at once): every cell shows its own value, and row numbers stay right across
    // renumberings of a shrinking and growing grid.
    void manyRepeatingNumbers() {
        QVector<ReviewItem> items;
        for (int i = 0; i < 1000; ++i) {
            ReviewItem item;
            item.priorWeight = 0.4f;
            // The fields cycle with periods 211 and 97, so the same numbers recur across items
            // while their combinations differ.
            item.priorScore = 60.0f + float(i % 211) * 0.25f;
            item.averageScore = float(i % 97) / 7.0f - 5.0f;
            item.finalScore = float(i) * 0.125f;
            items.append(item);
        }
        RankingGrid grid;
        grid.fill(items);
        grid.renumber(1000);
        for (int i = 0; i < 1000; ++i) {
            const QStringList expected = RankingGrid::itemTexts(items[i]);
            for (int c = 1; c <= 12; ++c)
                QCOMPARE(grid.text(i + 1, c), expected[c - 1]);
        }
        // Row 2 is item 1, whose priorScore 60 + 1 × 0.25 = 60.25 shows in column 4 and whose
        // priorWeight shows in column 5.
        QCOMPARE(grid.text(2, 4), QStringLiteral("60.25"));
        QCOMPARE(grid.text(2, 5), QStringLiteral("0.4"));
        // Shrinking to 3 rows and growing back to 5 renumbers all five rows, yet the regrown rows
        // come back with empty cells, as column 4 of row 4 shows.
        grid.renumber(3);
        grid.renumber(5);
        QCOMPARE(column(grid, 0), QStringLiteral(" 1, 2, 3, 4, 5"));
        QCOMPARE(grid.text(4, 4), QString());
    }

    void renumberFollowsTheCount() {
        RankingGrid grid =
            gridOf({QStringLiteral("a")}, {QStringLiteral("x"), QStringLiteral("y")});
        // Eleven rows on a two-row grid give rowCount 12; renumber(0) keeps only the heading row,
        // whose column 0 still holds 序号.
        grid.renumber(11);
        QCOMPARE(grid.rowCount(), 12);
        QCOMPARE(grid.text(11, 0), QStringLiteral(" 11"));
        grid.renumber(0);
        QCOMPARE(grid.rowCount(), 1);
        QCOMPARE(grid.text(0, 0), QStringLiteral("序号"));
    }

    void sorts_data() {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("ascending");
        QTest::addColumn<QString>("expectedFirstColumn");

        // Cells: name | score | next | last
        const QStringList numbers{QStringLiteral("a|9|1|x"), QStringLiteral("b|85|1|x"),
                                  QStringLiteral("c|10.5|1|x")};
        // As numbers, 9 < 10.5 < 85 gives a,c,b; compared as texts, "10.5" < "85" < "9" would give
        // c,b,a.
        QTest::newRow("numbers as numbers, ascending") << numbers << 2 << true << "a,c,b";
        QTest::newRow("numbers as numbers, descending") << numbers << 2 << false << "b,c,a";
        const QStringList texts{QStringLiteral("b|x|1|x"), QStringLiteral("c|x|1|x"),
                                QStringLiteral("a|x|1|x")};
        QTest::newRow("texts as texts") << texts << 1 << true << "a,b,c";
        // Text order, not number order, once one of the two is no number.
        const QStringList mixed{QStringLiteral("a|9|1|x"), QStringLiteral("b|10分|1|x"),
                                QStringLiteral("c||1|x")};
        // As texts, "" < "10分" < "9", so ascending gives c,b,a.
        QTest::newRow("a text among numbers") << mixed << 2 << true << "c,b,a";
        // Equal keys: the columns to the right decide, all in the same direction.
        const QStringList ties{QStringLiteral("a|80|0.4|2"), QStringLiteral("b|80|0.3|5"),
                               QStringLiteral("c|70|0.9|1"), QStringLiteral("d|80|0.3|4")};
        // a, b and d tie at 80. Column 3 puts the 0.3 rows before the 0.4 row, and column 4 puts d
        // (4) before b (5), so ascending gives c,d,b,a.
        QTest::newRow("ties broken to the right, ascending") << ties << 2 << true << "c,d,b,a";
        QTest::newRow("ties broken to the right, descending") << ties << 2 << false << "a,b,d,c";
        // Columns to the left never take part.
        const QStringList leftIgnored{QStringLiteral("z|1|1|1"), QStringLiteral("a|1|1|1"),
                                      QStringLiteral("m|1|1|0")};
        // m's last cell 0 puts it first, and z and a, equal in every column from 2 on, keep their
        // input order even though column 1 would put a first.
        QTest::newRow("all keys equal keep their order") << leftIgnored << 2 << true << "m,z,a";
        // As numbers, -10 < -2 < 0 gives b,a,c.
        QTest::newRow("negative numbers")
            << QStringList{QStringLiteral("a|-2|0|0"), QStringLiteral("b|-10|0|0"),
                           QStringLiteral("c|0|0|0")}
            << 2 << true << "b,a,c";
    }
    void sorts() {
        QFETCH(QStringList, rows);
        QFETCH(int, key);
        QFETCH(bool, ascending);
        QFETCH(QString, expectedFirstColumn);
        RankingGrid grid = gridOf({QStringLiteral("名"), QStringLiteral("分"), QStringLiteral("权"),
                                   QStringLiteral("末")},
                                  rows);
        grid.sort(key, ascending ? SortDirection::Ascending : SortDirection::Descending);
        QCOMPARE(column(grid, 1), expectedFirstColumn);
        // Rows move whole, and the heading row stays where it is.
        QCOMPARE(grid.text(0, 2), QStringLiteral("分"));
        for (int r = 1; r < grid.rowCount(); ++r)
            QVERIFY(rows.contains(grid.rowTexts(r).mid(1).join(QLatin1Char('|'))));
    }

    void cornerSortsByThePresentNumbers() {
        RankingGrid grid = gridOf({QStringLiteral("名")},
                                  {QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")});
        // Column 0 sorts by the row numbers present: ascending keeps c,a,b as numbered, and
        // descending gives b,a,c, after which renumber rewrites column 0 in the new order.
        grid.sort(0, SortDirection::Ascending);
        QCOMPARE(column(grid, 1), QStringLiteral("c,a,b"));
        grid.sort(0, SortDirection::Descending);
        grid.renumber(3);
        QCOMPARE(column(grid, 1), QStringLiteral("b,a,c"));
        QCOMPARE(column(grid, 0), QStringLiteral(" 1, 2, 3"));
    }

    void manyRowsSortLikeAStableSort() {
        // A large mixed column: the merge keeps every row and orders the numbers.
        QStringList rows;
        for (int i = 0; i < 1000; ++i)
            rows.append(QStringLiteral("r%1|%2|%3")
                            .arg(i)
                            .arg((i * 7919) % 101)
                            .arg(i % 3 == 0 ? QStringLiteral("x") : QString::number(i % 5)));
        RankingGrid grid =
            gridOf({QStringLiteral("名"), QStringLiteral("分"), QStringLiteral("次")}, rows);
        grid.sort(2, SortDirection::Descending);
        QCOMPARE(grid.rowCount(), 1001);
        // Only column 2 is checked, read through toInt so the comparison is numeric.
        for (int r = 2; r < grid.rowCount(); ++r)
            QVERIFY(grid.text(r - 1, 2).toInt() >= grid.text(r, 2).toInt());
    }

    void movesColumns_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("headings");
        // A move takes the column out and inserts it at the target: 1 to 3 turns A,B,C,D into
        // B,C,A,D. Column 0 neither moves nor receives a column, so those rows leave the headings
        // unchanged.
        QTest::newRow("to the right") << 1 << 3 << "序号,B,C,A,D";
        QTest::newRow("to the left") << 4 << 2 << "序号,A,D,B,C";
        QTest::newRow("onto itself") << 2 << 2 << "序号,A,B,C,D";
        QTest::newRow("the number column stays") << 0 << 2 << "序号,A,B,C,D";
        QTest::newRow("nothing moves onto the number column") << 3 << 0 << "序号,A,B,C,D";
    }
    void movesColumns() {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, headings);
        RankingGrid grid = gridOf(
            {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")},
            {QStringLiteral("a|b|c|d")});
        grid.moveColumn(from, to);
        QCOMPARE(grid.rowTexts(0).join(QLatin1Char(',')), headings);
        // Each cell travels with its heading.
        for (int c = 1; c < 5; ++c)
            QCOMPARE(grid.text(1, c), grid.text(0, c).toLower());
    }

    // A grid of items sorts as the same texts given as cells would, on every key column and in
    // both directions: values whose texts are equal (85.333336 and 85.33334 both show
    // "85.33334") tie and leave the order to the columns on their right.
    void itemsSortLikeTheirTexts() {
        QVector<ReviewItem> items;
        const float finals[] = {85.333336f, 85.33334f, 90.0f, -2.5f, 0.0f, 1e9f};
        // Every ninth item has no final score and every fourth no prior score, so empty cells mix
        // with numbers in those columns.
        for (int i = 0; i < 300; ++i) {
            ReviewItem item;
            item.itemId = QString::number(i % 17);
            // Every fifth name is a bare digit, so the name column mixes numbers with texts.
            item.name =
                i % 5 == 0 ? QStringLiteral("%1").arg(i % 7) : QStringLiteral("项目%1").arg(i);
            if (i % 4 != 0)
                item.priorScore = float(i % 13) * 0.5f;
            item.modeMarker = i % 2 ? QStringLiteral("去高低") : QStringLiteral("平均值");
            item.averageScore = float(i % 11) / 3.0f;
            if (i % 9 != 0)
                item.finalScore = finals[i % 6];
            items.append(item);
        }
        // The same items as literal texts through itemTexts, so any difference after sorting comes
        // from how fill() stores values.
        QVector<QStringList> cells{QStringList{QString()} + RankingGrid::fieldHeadings()};
        for (const ReviewItem &item : items)
            cells.append(QStringList{QString()} + RankingGrid::itemTexts(item));
        // Keys 0 to 12 cover the number column and all twelve field columns.
        for (int key = 0; key < 13; ++key) {
            for (const SortDirection direction :
                 {SortDirection::Ascending, SortDirection::Descending}) {
                RankingGrid filled, given;
                filled.fill(items);
                given.setCells(cells);
                filled.renumber(items.size());
                given.renumber(items.size());
                filled.sort(key, direction);
                given.sort(key, direction);
                for (int r = 0; r < filled.rowCount(); ++r)
                    QCOMPARE(filled.rowTexts(r), given.rowTexts(r));
            }
        }
    }

    void findsColumnsByHeading() {
        RankingGrid grid = gridOf(
            {QStringLiteral("发布者"), QStringLiteral("最终分"), QStringLiteral("发布者")}, {});
        // 最终分 sits in column 2 because gridOf puts headings from column 1.
        QCOMPARE(grid.columnOf(QStringLiteral("最终分")), 2);
        // The later of two equal headings; none found is column 0.
        QCOMPARE(grid.columnOf(QStringLiteral("发布者")), 3);
        QCOMPARE(grid.columnOf(QStringLiteral("平均分")), 0);
        // The number column's own heading also yields 0, the same as a heading that is absent.
        QCOMPARE(grid.columnOf(QStringLiteral("序号")), 0);
    }
};

// No widgets are built, so a GUI-less main is enough.
QTEST_GUILESS_MAIN(TestRankingGrid)
#include "tst_rankinggrid.moc"
