/*
 * Tests the printed results: PrintLayout turns rows or one item's scores into a PrintDocument of
 * pages, each a list of text, line and rectangle steps with coordinates. The printout functions
 * (all results, ranking, results table, single result) send such a document to a printer target
 * and report failures in a message box. Layout tests compare steps as "text@x,y" strings. PDF
 * tests print through a printer target that writes a PDF and read it back with pdftotext and
 * pdfinfo. Table layouts use page units with 20 rows per page, while the single-result page is
 * laid out in characters.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "jury/output/printouts.h"
#include "jury/output/rankinggrid.h"
#include "mock/fakemessageboxes.h"
#include "mock/fakeprintertarget.h"
#include "outputfixtures.h"

using namespace OutputFixtures;
using Step = PrintStep;

namespace {

// The texts of a page with their positions, "text@x,y".
QStringList textsOf(const PrintPage &page) {
    // Joins each text with its coordinates, so one contains() check covers both what was printed
    // and where.
    QStringList texts;
    for (const PrintStep &step : page.steps) {
        if (step.kind == Step::Kind::Text)
            texts.append(QStringLiteral("%1@%2,%3").arg(step.text).arg(step.x).arg(step.y));
    }
    return texts;
}

int countSteps(const PrintPage &page, Step::Kind kind) {
    int n = 0;
    for (const PrintStep &step : page.steps)
        n += step.kind == kind ? 1 : 0;
    return n;
}

// Builds count rows whose number and final score come from PrintLayout::printedNumber, while the
// other scores are given already formatted, with the leading blank of a non-negative value.
QVector<ResultRow> rows(int count) {
    QVector<ResultRow> result;
    for (int i = 1; i <= count; ++i)
        result.append({PrintLayout::printedNumber(i), QStringLiteral("项目%1").arg(i),
                       QStringLiteral("作者%1").arg(i), QStringLiteral(" 80"), QStringLiteral(" 1"),
                       QStringLiteral(" 70"), PrintLayout::printedNumber(60 + i)});
    return result;
}

// The names 项目n found on a page's text.
QList<int> itemsOnPage(const QString &text) {
    // Returns the numbers in the order the names appear, so the PDF tests can check both which
    // rows are on a page and their order.
    QList<int> found;
    const QRegularExpression name(QStringLiteral("项目(\\d+)"));
    auto it = name.globalMatch(text);
    while (it.hasNext())
        found.append(it.next().captured(1).toInt());
    return found;
}

}  // namespace

class TestPrintouts : public QObject {
    Q_OBJECT
private slots:
    // printedScore rounds to three decimals and drops trailing zeros, with a leading blank for
    // values that are not negative. The float nearest 2.0005 lies just below it, so it prints -2.
    // The float nearest 90.0005 lies just above it, so it prints 90.001.
    void roundsScores_data() {
        QTest::addColumn<float>("value");
        QTest::addColumn<QString>("printed");
        QTest::newRow("85.33334") << 85.33334f << " 85.333";
        QTest::newRow("-2.0005") << -2.0005f << "-2";
        QTest::newRow("90.0005") << 90.0005f << " 90.001";
        QTest::newRow("100") << 100.0f << " 100";
        QTest::newRow("0") << 0.0f << " 0";
        QTest::newRow("-0.25") << -0.25f << "-0.25";
    }
    void roundsScores() {
        QFETCH(float, value);
        QFETCH(QString, printed);
        QCOMPARE(PrintLayout::printedScore(value), printed);
        QCOMPARE(PrintLayout::printedScore(std::nullopt), QString());
    }

    // Twenty rows fit on a page. 21 rows make a second page with one row, and no rows make no page
    // at all.
    void tablePages_data() {
        QTest::addColumn<int>("rowCount");
        QTest::addColumn<QList<int>>("rowsPerPage");
        QTest::newRow("none") << 0 << QList<int>{};
        QTest::newRow("one") << 1 << QList<int>{1};
        QTest::newRow("twenty") << 20 << QList<int>{20};
        QTest::newRow("twenty-one") << 21 << QList<int>{20, 1};
        QTest::newRow("forty-five") << 45 << QList<int>{20, 20, 5};
    }
    void tablePages() {
        QFETCH(int, rowCount);
        QFETCH(QList<int>, rowsPerPage);
        const PrintDocument document = PrintLayout::resultsTable(rows(rowCount), QString());
        QCOMPARE(document.units, PrintDocument::Units::TablePage);
        QCOMPARE(document.pages.size(), rowsPerPage.size());
        int first = 1;
        for (int p = 0; p < rowsPerPage.size(); ++p) {
            const QStringList texts = textsOf(document.pages[p]);
            // Every page has its own title, frame, rules and headings.
            QVERIFY(texts.contains(QStringLiteral("评 审 结 果@56.5,51")));
            QVERIFY(texts.contains(QStringLiteral("序号@6,62")));
            QVERIFY(texts.contains(QStringLiteral("总评分@117,62")));
            // 26 lines: 6 vertical rules between columns plus 20 horizontal rules under the
            // heading and the rows.
            QCOMPARE(countSteps(document.pages[p], Step::Kind::Rectangle), 1);
            QCOMPARE(countSteps(document.pages[p], Step::Kind::Line), 26);
            // Its rows, in order, from y = 72 down in steps of 10.
            for (int k = 1; k <= rowsPerPage[p]; ++k) {
                const int n = first + k - 1;
                // Row k of a page sits at y = 62 + 10k, so the first row is at 72 and the
                // twentieth at 262.
                QVERIFY2(texts.contains(QStringLiteral("项目%1@12,%2").arg(n).arg(62 + 10 * k)),
                         qPrintable(QString::number(n)));
            }
            // Counting every 项目n on the page makes sure no row from another page is repeated here.
            QCOMPARE(itemsOnPage(texts.join(QLatin1Char(' '))).size(), rowsPerPage[p]);
            first += rowsPerPage[p];
        }
    }

    void tableHeaderAndCells() {
        ResultRow row{QStringLiteral(" 7"),      QStringLiteral("名"), QStringLiteral("者"),
                      QStringLiteral(" 85.333"), QStringLiteral("-2"), QString(),
                      QStringLiteral(" 90.001")};
        const QString title = QStringLiteral("【歌手大赛】");
        const PrintDocument document = PrintLayout::resultsTable({row}, title);
        const QStringList texts = textsOf(document.pages.first());
        const QStringList expected{
            // (120 − 6) / 2 = 57, one unit below 50.
            QStringLiteral("【歌手大赛】@57,51"),
            QStringLiteral("           项   目   名   称@16,62"),
            QStringLiteral("   发  布  者@66,62"),
            QStringLiteral("初审分@87,62"),
            QStringLiteral("附加分@97,62"),
            QStringLiteral("评审分@107,62"),
            QStringLiteral(" 7@6,72"),
            QStringLiteral("名@12,72"),
            QStringLiteral("者@62,72"),
            // Centred in 8 without the sign blank: 85 + (8 − 6) / 2.
            QStringLiteral(" 85.333@86,72"),
            QStringLiteral("-2@98,72"),
            QStringLiteral(" 90.001@116,72"),
        };
        // The same centring gives "-2": two characters in the column from 95 gives 95 + (8 − 2) /
        // 2 = 98. " 90.001" in the column from 115 lands at 116.
        for (const QString &text : expected)
            QVERIFY2(texts.contains(text),
                     qPrintable(text + QStringLiteral(" in ") + texts.join(QLatin1Char('|'))));
        // The empty 平均分 prints nothing.
        for (const QString &text : texts)
            QVERIFY(!text.endsWith(QStringLiteral("@106,72")) &&
                    !text.endsWith(QStringLiteral("@105,72")));
        // Frame and rules.
        const PrintPage &page = document.pages.first();
        // The frame runs from y 60 to 270: a 10-high heading row plus 20 rows of 10.
        QVERIFY(std::any_of(page.steps.begin(), page.steps.end(), [](const PrintStep &s) {
            return s.kind == Step::Kind::Rectangle && s.x == 5 && s.y == 60 && s.x2 == 125 &&
                   s.y2 == 270;
        }));
        // The vertical rules are the column boundaries matched by the text positions above (12,
        // 62, 86 and so on); each runs the full height of the frame.
        for (double x : {11, 61, 85, 95, 105, 115})
            QVERIFY(std::any_of(page.steps.begin(), page.steps.end(), [x](const PrintStep &s) {
                return s.kind == Step::Kind::Line && s.x == x && s.x2 == x && s.y == 60 &&
                       s.y2 == 270;
            }));
        for (int i = 1; i <= 20; ++i)
            QVERIFY(std::any_of(page.steps.begin(), page.steps.end(), [i](const PrintStep &s) {
                return s.kind == Step::Kind::Line && s.x == 5 && s.x2 == 125 &&
                       s.y == 60 + 10 * i && s.y2 == s.y;
            }));
    }

    // Numbers lose trailing zeros ("85.50" prints 85.5, "000.00" prints 0), and an empty average
    // prints 0. A non-negative number keeps its sign blank, which gives two spaces after the
    // colon, while 否 gets one. A title of blanks counts as no title, and a title too long to
    // centre starts at column 6.
    void singleResultPage_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("highest");
        QTest::addColumn<QString>("lowest");
        QTest::addColumn<QString>("average");
        QTest::addColumn<QString>("finalScore");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("dropped extremes")
            << QStringLiteral("【歌手大赛】") << "95"
            << "70"
            << "85.50"
            << "85.2"
            << QStringList{QStringLiteral("【歌手大赛】@26,7"),
                           QStringLiteral("去掉一个最高分：  95@23,16"),
                           QStringLiteral("去掉一个最低分：  70@23,18"),
                           QStringLiteral("本次计算平均分：  85.5@23,20"),
                           QStringLiteral("本项目最终得分：  85.2@23,26")};
        QTest::newRow("plain average") << QString() << "否"
                                       << "否"
                                       << "84"
                                       << "84.6"
                                       << QStringList{QStringLiteral("评 审 结 果@25.5,7"),
                                                      QStringLiteral("去掉一个最高分： 否@23,16"),
                                                      QStringLiteral("去掉一个最低分： 否@23,18")};
        QTest::newRow("start-up texts")
            << QStringLiteral("   ") << "100.00"
            << "000.00"
            << ""
            << "100.00"
            << QStringList{QStringLiteral("评 审 结 果@25.5,7"),
                           QStringLiteral("去掉一个最高分：  100@23,16"),
                           QStringLiteral("去掉一个最低分：  0@23,18"),
                           QStringLiteral("本次计算平均分：  0@23,20"),
                           QStringLiteral("本项目最终得分：  100@23,26")};
        QTest::newRow("long title from 6")
            << QStringLiteral("【第十二届全国青年歌手电视大奖赛总决赛上海赛区】") << "1"
            << "1"
            << "1"
            << "1"
            << QStringList{QStringLiteral("【第十二届全国青年歌手电视大奖赛总决赛上海赛区】@6,7")};
    }
    void singleResultPage() {
        QFETCH(QString, title);
        QFETCH(QString, highest);
        QFETCH(QString, lowest);
        QFETCH(QString, average);
        QFETCH(QString, finalScore);
        QFETCH(QStringList, expected);
        PrintLayout::SingleResultInput input{
            title,   QStringLiteral("人工智能导论"), QStringLiteral("张三"), highest,   lowest,
            average, QStringLiteral("88"),           QStringLiteral("-1"),   finalScore};
        QString error;
        const std::optional<PrintDocument> document = PrintLayout::singleResult(input, &error);
        QVERIFY2(document, qPrintable(error));
        QCOMPARE(document->units, PrintDocument::Units::Characters);
        QCOMPARE(document->pages.size(), 1);
        const QStringList texts = textsOf(document->pages.first());
        for (const QString &text : expected)
            QVERIFY2(texts.contains(text),
                     qPrintable(text + QStringLiteral(" in ") + texts.join(QLatin1Char('|'))));
        // Name and publisher centred in 60 below the first rule; prior and additional lines.
        QVERIFY(texts.contains(QStringLiteral("人工智能导论@26,11")));
        QVERIFY(texts.contains(QStringLiteral("张三@28,13")));
        QVERIFY(texts.contains(QStringLiteral("加上前次初审分：  88@23,22")));
        QVERIFY(texts.contains(QStringLiteral("加上项目附加分： -1@23,24")));
        const PrintPage &page = document->pages.first();
        QVERIFY(std::any_of(page.steps.begin(), page.steps.end(), [](const PrintStep &s) {
            return s.kind == Step::Kind::Rectangle && s.x == 5 && s.y == 5 && s.x2 == 60 &&
                   s.y2 == 28;
        }));
        // The single-result page has exactly two rules inside its frame.
        QCOMPARE(countSteps(page, Step::Kind::Line), 2);
    }

    // A value that is not a number fails the layout with a message that names both the value and
    // its label. The printout shows that same message in one critical box and never asks the
    // printer for a page.
    void singleResultRefusesLetters() {
        PrintLayout::SingleResultInput input;
        input.prior = QStringLiteral("abc");
        QString error;
        QVERIFY(!PrintLayout::singleResult(input, &error));
        QVERIFY(error.contains(QStringLiteral("abc")));
        QVERIFY(error.contains(QStringLiteral("加上前次初审分")));

        QTemporaryDir dir;
        FakePrinterTarget printer(dir.filePath(QStringLiteral("single.pdf")));
        FakeMessageBoxes boxes;
        QVERIFY(!SingleResultPrintout(input, printer, boxes));
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown.first().icon, MessageBoxes::Icon::Critical);
        QCOMPARE(boxes.shown.first().text, error);
        QCOMPARE(printer.requested, 0);
    }

    void tableReachesPdf_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("rowsPerPage");
        QTest::newRow("20 items") << 20 << QList<int>{20};
        QTest::newRow("21 items") << 21 << QList<int>{20, 1};
        QTest::newRow("45 items") << 45 << QList<int>{20, 20, 5};
    }
    // The printout walks the database's items, yet the current item afterwards is the one passed
    // in, and the printer job ends exactly once.
    void tableReachesPdf() {
        QFETCH(int, count);
        QFETCH(QList<int>, rowsPerPage);
        QTemporaryDir dir;
        auto db = database(dir.path(), numberedItems(count));
        QVERIFY(db);
        const QString pdf = dir.filePath(QStringLiteral("all.pdf"));
        FakePrinterTarget printer(pdf);
        FakeMessageBoxes boxes;
        QVERIFY(db->goToItem(2));
        QVERIFY(AllResultsPrintout(*db, 2, QStringLiteral("【歌手大赛】"), printer, boxes));
        QVERIFY(boxes.shown.isEmpty());
        // The scoring window's item is the current one again.
        QCOMPARE(db->currentItemPosition(), 2);
        QCOMPARE(printer.ended, 1);
        QCOMPARE(pdfPageCount(pdf), rowsPerPage.size());
        // A4 lying on its side.
        QVERIFY(runTool(QStringLiteral("pdfinfo"), {pdf})
                    .contains(QStringLiteral("842 x 595 pts (A4)")));
        int first = 1;
        for (int p = 0; p < rowsPerPage.size(); ++p) {
            const QString text = pdfPageText(pdf, p + 1);
            QVERIFY(text.contains(QStringLiteral("【歌手大赛】")));
            QVERIFY(text.contains(QStringLiteral("总评分")));
            QList<int> expected;
            for (int n = first; n < first + rowsPerPage[p]; ++n)
                expected.append(n);
            QCOMPARE(itemsOnPage(text), expected);
            first += rowsPerPage[p];
        }
        // Row 21 carries its number and its rounded scores.
        if (count >= 21) {
            const QString second = pdfPageText(pdf, 2);
            // Columns are matched across any whitespace, since pdftotext spaces the table's cells
            // as it finds them.
            QVERIFY(second.contains(QRegularExpression(
                QStringLiteral("21\\s+项目21\\s+作者21\\s+80\\s+1\\s+72.1\\s+81"))));
        }
    }

    // 甲 has no average and 乙 has no 初审分, so each printed line is missing one value.
    void roundingReachesPdf() {
        QTemporaryDir dir;
        auto db = database(dir.path(), {item(QStringLiteral("甲"), QStringLiteral("张三"),
                                             85.33334f, -2.0005f, std::nullopt, 90.0005f),
                                        item(QStringLiteral("乙"), QStringLiteral("李四"),
                                             std::nullopt, 0.0f, 77.0f, 77.0f)});
        QVERIFY(db);
        const QString pdf = dir.filePath(QStringLiteral("round.pdf"));
        FakePrinterTarget printer(pdf);
        FakeMessageBoxes boxes;
        QVERIFY(AllResultsPrintout(*db, 0, QString(), printer, boxes));
        const QStringList lines = pdfPageText(pdf, 1).split(QLatin1Char('\n'));
        auto lineOf = [&](const QString &name) {
            for (const QString &line : lines)
                if (line.contains(name))
                    return line.simplified();
            return QString();
        };
        QCOMPARE(lineOf(QStringLiteral("甲")), QStringLiteral("1 甲 张三 85.333 -2 90.001"));
        // No 初审分 prints nothing in the all-results table.
        QCOMPARE(lineOf(QStringLiteral("乙")), QStringLiteral("2 乙 李四 0 77 77"));
        // The spaced title is found by removing all blanks, whatever spacing the extractor keeps.
        QVERIFY(pdfPageText(pdf, 1).remove(QLatin1Char(' ')).contains(QStringLiteral("评审结果")));
    }

    // With no rows, nothing is printed: the printout reports success, makes no request to the
    // printer and creates no PDF.
    void nothingPrintedForNoRows() {
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("none.pdf"));
        FakePrinterTarget printer(pdf);
        FakeMessageBoxes boxes;
        QVERIFY(ResultsTablePrintout({}, QString(), printer, boxes));
        QCOMPARE(printer.requested, 0);
        QVERIFY(!QFile::exists(pdf));
        QVERIFY(boxes.shown.isEmpty());
    }

    void noPrinterIsReported() {
        FakePrinterTarget printer;
        printer.absent = true;
        FakeMessageBoxes boxes;
        // An absent printer fails the printout with one critical box, untitled, that shows the
        // printer's own absent text.
        QVERIFY(!ResultsTablePrintout(rows(3), QString(), printer, boxes));
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown.first().icon, MessageBoxes::Icon::Critical);
        QCOMPARE(boxes.shown.first().title, QString());
        QCOMPARE(boxes.shown.first().text, printer.absentText);
    }

    void printerThatCannotBeginIsReported() {
        QTemporaryDir dir;
        // The PDF's folder does not exist, so the printer cannot begin and the failure is reported
        // in a message box.
        FakePrinterTarget printer(dir.filePath(QStringLiteral("missing/folder/x.pdf")));
        FakeMessageBoxes boxes;
        QVERIFY(!ResultsTablePrintout(rows(3), QString(), printer, boxes));
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown.first().icon, MessageBoxes::Icon::Critical);
        QVERIFY(!printer.lastOk);
    }

    // The PDF's text layer gives exactly the characters printed: a viewer's search and copy and
    // pdftotext find 项目, 黄, 广 and 高, not the radicals that share their glyphs.
    void pdfTextIsThePrintedText_data() {
        QTest::addColumn<QString>("printout");
        QTest::newRow("single result") << "single";
        QTest::newRow("all results") << "all";
        QTest::newRow("ranking") << "ranking";
        QTest::newRow("results table") << "table";
    }
    // Sorting the non-space characters of both texts makes the comparison ignore order and
    // spacing, while any extra, missing or substituted character still fails it.
    void pdfTextIsThePrintedText() {
        QFETCH(QString, printout);
        QTemporaryDir dir;
        const QString title = QStringLiteral("【黄广高项目】");
        const QVector<ReviewItem> items{
            item(QStringLiteral("项目黄"), QStringLiteral("广高"), 80.0f, 1.0f, 85.5f, 86.5f),
            item(QStringLiteral("高广项目"), QStringLiteral("黄"), 70.0f, 0.0f, 90.0f, 90.0f)};
        auto db = database(dir.path(), items);
        QVERIFY(db);
        RankingGrid grid;
        // The grid is filled and numbered before the ranking printout reads its rows.
        grid.fill(items);
        grid.renumber(items.size());
        const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
        FakePrinterTarget printer(pdf);
        FakeMessageBoxes boxes;
        QString error;
        std::optional<PrintDocument> document;
        if (printout == QLatin1String("single")) {
            const PrintLayout::SingleResultInput input{title,
                                                       QStringLiteral("项目黄"),
                                                       QStringLiteral("广高"),
                                                       QStringLiteral("95"),
                                                       QStringLiteral("70"),
                                                       QStringLiteral("85.5"),
                                                       QStringLiteral("80"),
                                                       QStringLiteral("1"),
                                                       QStringLiteral("86.5")};
            document = PrintLayout::singleResult(input, &error);
            QVERIFY(SingleResultPrintout(input, printer, boxes));
        } else if (printout == QLatin1String("all")) {
            document = PrintLayout::resultsTable(*allResultsRows(*db, &error), title);
            QVERIFY(AllResultsPrintout(*db, 0, title, printer, boxes));
        } else if (printout == QLatin1String("ranking")) {
            document = PrintLayout::resultsTable(*rankingRows(grid, &error), title);
            QVERIFY(RankingPrintout(grid, title, printer, boxes));
        } else {
            const QVector<ResultRow> table{{QStringLiteral(" 1"), QStringLiteral("项目黄"),
                                            QStringLiteral("广高"), QStringLiteral(" 80"),
                                            QStringLiteral(" 1"), QStringLiteral(" 85.5"),
                                            QStringLiteral(" 86.5")}};
            document = PrintLayout::resultsTable(table, title);
            QVERIFY(ResultsTablePrintout(table, title, printer, boxes));
        }
        QVERIFY2(document, qPrintable(error));
        QVERIFY(boxes.shown.isEmpty());
        // Every character printed, and nothing else, in the text as pdftotext gives it.
        const auto characters = [](const QString &text) {
            QList<char32_t> list;
            for (const char32_t c : text.toUcs4()) {
                if (!QChar::isSpace(c))
                    list.append(c);
            }
            std::sort(list.begin(), list.end());
            return QString::fromUcs4(list.constData(), list.size());
        };
        QString printed;
        for (const PrintPage &page : document->pages) {
            for (const PrintStep &step : page.steps)
                printed += step.text;
        }
        const QString extracted = runTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        QCOMPARE(characters(extracted), characters(printed));
        QVERIFY(extracted.contains(QStringLiteral("项目黄")));
        QVERIFY(extracted.contains(QStringLiteral("广高")));
    }

    // The working folder and TMPDIR are redirected to two empty folders, so anything the ranking
    // copy leaves behind would show up.
    void rankingCopyLeavesNothingBehind() {
        // The copy goes to a private folder under the temporary folder, never the working folder.
        QTemporaryDir work;
        QTemporaryDir temp;
        const QString oldCwd = QDir::currentPath();
        const QByteArray oldTmp = qgetenv("TMPDIR");
        QVERIFY(QDir::setCurrent(work.path()));
        qputenv("TMPDIR", temp.path().toLocal8Bit());
        // A file of that name in the working folder is someone else's and stays.
        QFile leftover(work.filePath(QStringLiteral("sorts.mdb")));
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.write("not ours");
        leftover.close();

        RankingGrid grid;
        grid.fill(numberedItems(3));
        grid.renumber(3);
        // Sorting on column 12, descending, then renumbering, puts the items in the order 3, 2, 1
        // with fresh numbers 1 to 3.
        grid.sort(12, SortDirection::Descending);
        grid.renumber(3);
        const QString pdf = work.filePath(QStringLiteral("ranking.pdf"));
        FakePrinterTarget printer(pdf);
        FakeMessageBoxes boxes;
        const bool printed = RankingPrintout(grid, QString(), printer, boxes);

        // The folder and TMPDIR are restored before any QVERIFY, so a failing check cannot return
        // early and leave the process changed.
        QDir::setCurrent(oldCwd);
        qputenv("TMPDIR", oldTmp);
        QVERIFY(printed);
        QVERIFY(boxes.shown.isEmpty());
        // The temporary folder must be empty, hidden entries included.
        QCOMPARE(
            QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList());
        QFile kept(work.filePath(QStringLiteral("sorts.mdb")));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("not ours"));
        // Printed in the sorted order with the numbers of column 0.
        const QString text = pdfPageText(pdf, 1);
        QCOMPARE(itemsOnPage(text), (QList<int>{3, 2, 1}));
        QVERIFY(text.contains(
            QRegularExpression(QStringLiteral("1\\s+项目3\\s+作者3\\s+80\\s+1\\s+70.3\\s+63"))));
    }

    void rankingCopyReadsCellsByHeading() {
        ReviewItem first =
            item(QStringLiteral("甲"), QStringLiteral("张三"), std::nullopt, 1.5f, 80.0f, 81.5f);
        RankingGrid grid;
        grid.fill({first});
        grid.renumber(1);
        // 发布者 dragged onto 最终分: the copy still finds each value under its heading.
        grid.moveColumn(3, 12);
        QString error;
        const std::optional<QVector<ResultRow>> rows = rankingRows(grid, &error);
        QVERIFY2(rows, qPrintable(error));
        QCOMPARE(rows->size(), 1);
        const ResultRow &row = rows->first();
        QCOMPARE(row.number, QStringLiteral(" 1"));
        QCOMPARE(row.name, QStringLiteral("甲"));
        QCOMPARE(row.publisher, QStringLiteral("张三"));
        // An empty 初审分 cell prints 0 here.
        QCOMPARE(row.prior, QStringLiteral(" 0"));
        QCOMPARE(row.additional, QStringLiteral(" 1.5"));
        QCOMPARE(row.average, QStringLiteral(" 80"));
        QCOMPARE(row.finalScore, QStringLiteral(" 81.5"));
    }
};

QTEST_MAIN(TestPrintouts)
#include "tst_printouts.moc"
