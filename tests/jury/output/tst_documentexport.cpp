/*
 * Tests the export of review results to a workbook and a Word document, and how the file names are
 * picked. freshDocumentPath builds a name from an ExportPlace's folder and timestamp. ExcelExport
 * and WordExport write to that name, report through the opener, the progress callback and the
 * message boxes, and then hand the file to the opener. Each finished file is read back by an
 * external Python checker into JSON, so cells, fonts, borders and paragraph order can be compared
 * without linking a reader. The opener and message boxes record what they were asked to do, so the
 * tests can assert on those calls directly.
 */
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "jury/output/documentexport.h"
#include "jury/output/rankinggrid.h"
#include "mock/fakedocumentopener.h"
#include "mock/fakemessageboxes.h"
#include "outputfixtures.h"

using namespace OutputFixtures;

namespace {

// What openpyxl or python-docx read from the file.
QJsonObject readBack(const QString &path) {
    // Runs python3 on the checker script named by OUTPUT_CHECKER, waiting at most 60 s. On a
    // timeout or a nonzero exit it logs the checker's stderr and returns an empty object, so every
    // later lookup yields null and the comparisons fail instead of crashing.
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(OUTPUT_CHECKER), path});
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        qWarning("reader failed: %s", python.readAllStandardError().constData());
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// Turns a 1-based column number into its single letter: 1 gives A, 12 gives L, 13 gives M. It only
// covers one-letter columns, which is all the table uses.
QString column(int c) {
    return QString(QChar(u'A' + c - 1));
}

// The fixed moment gives every expected name the same stamp: 15 Dec 2026 09:05:07 becomes
// 20261215-090507, with the hour, minutes and seconds zero-padded.
const QDateTime kNow(QDate(2026, 12, 15), QTime(9, 5, 7));

// The second item has no 初审分 (std::nullopt), so its row, row 6, must leave column D empty. Only
// the first item gets an id, weights, extremes and a mode marker; the other two keep their
// defaults.
QVector<ReviewItem> threeItems() {
    QVector<ReviewItem> items{
        item(QStringLiteral("春天"), QStringLiteral("李四"), 85.5f, -1.0f, 84.0f, 84.6f),
        item(QStringLiteral("夏夜"), QStringLiteral("王五"), std::nullopt, 0.0f, 90.0f, 88.2f),
        item(QStringLiteral("秋思"), QStringLiteral("赵六"), 70.0f, 2.5f, 75.5f, 76.3f)};
    items[0].itemId = QStringLiteral("1");
    items[0].priorWeight = 0.4f;
    items[0].finalWeight = 0.6f;
    items[0].highestScore = 95.0f;
    items[0].lowestScore = 70.0f;
    items[0].modeMarker = QStringLiteral("去高低");
    return items;
}

// The course name carries blanks on both sides, and documentTable expects it trimmed in the table.
// The numeric fields are passed as the texts to print, not as numbers.
WordResultInput wordInput(const QString &theme, const QString &highest, const QString &lowest) {
    return {theme,
            QStringLiteral("  人工智能导论 "),
            QStringLiteral("张三"),
            highest,
            lowest,
            QStringLiteral("85"),
            QStringLiteral("88"),
            QStringLiteral("-1"),
            QStringLiteral("85.2")};
}

}  // namespace

class TestDocumentExport : public QObject {
    Q_OBJECT
private slots:
    // The name is the stamp plus the extension. Once a file holds that name, the same extension
    // gets -2. The docx name is still free, because only the full name is checked.
    void freshNames() {
        QTemporaryDir dir;
        const ExportPlace place{dir.path(), kNow};
        const QString first = freshDocumentPath(place, QStringLiteral("xlsx"));
        QCOMPARE(first, dir.filePath(QStringLiteral("评审结果-20261215-090507.xlsx")));
        QFile taken(first);
        QVERIFY(taken.open(QIODevice::WriteOnly));
        taken.close();
        QCOMPARE(freshDocumentPath(place, QStringLiteral("xlsx")),
                 dir.filePath(QStringLiteral("评审结果-20261215-090507-2.xlsx")));
        QCOMPARE(freshDocumentPath(place, QStringLiteral("docx")),
                 dir.filePath(QStringLiteral("评审结果-20261215-090507.docx")));
    }

    // With a theme, the sheet title wraps it in 【】. An empty theme leaves only the plain title.
    void workbookCells_data() {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("title");
        QTest::newRow("theme") << "歌手大赛"
                               << "【歌手大赛】评审结果";
        QTest::newRow("no theme") << ""
                                  << "评审结果";
    }
    void workbookCells() {
        QFETCH(QString, theme);
        QFETCH(QString, title);
        QTemporaryDir dir;
        const QVector<ReviewItem> items = threeItems();
        auto db = database(dir.path(), items, theme);
        QVERIFY(db);
        FakeDocumentOpener opener;
        QString error, written;
        // The label is built the way the title expects it; an empty theme passes a null label.
        const QString label =
            theme.isEmpty() ? QString() : QStringLiteral("【") + theme + QStringLiteral("】");
        QList<QPair<int, int>> progress;
        QVERIFY2(ExcelExport(*db, label, {dir.filePath(QStringLiteral("文档")), kNow}, opener,
                             &error, &written,
                             [&](int done, int total) {
                                 progress.append({done, total});
                             }),
                 qPrintable(error));
        // The test never creates the 文档 subfolder, so the export must create it before writing.
        QCOMPARE(written, dir.filePath(QStringLiteral("文档/评审结果-20261215-090507.xlsx")));
        // The progress runs from the first row to all rows; the finished workbook is the only
        // file in the folder, nothing is left under the name it was built under.
        QCOMPARE(progress.first(), qMakePair(0, int(items.size())));
        QCOMPARE(progress.last(), qMakePair(int(items.size()), int(items.size())));
        // Hidden files are listed too, so a dot-named file left over from building the workbook
        // would make this comparison fail.
        QCOMPARE(QDir(dir.filePath(QStringLiteral("文档")))
                     .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("评审结果-20261215-090507.xlsx")});
        QCOMPARE(opener.opened, QList<QUrl>{QUrl::fromLocalFile(written)});

        const QJsonObject book = readBack(written);
        // The checker reports sheet names in order; the one data sheet keeps its default name.
        QCOMPARE(book.value(QStringLiteral("sheets")).toArray().first().toString(),
                 QStringLiteral("Sheet1"));
        const QJsonObject cells = book.value(QStringLiteral("cells")).toObject();
        const QJsonObject c2 = cells.value(QStringLiteral("C2")).toObject();
        QCOMPARE(c2.value(QStringLiteral("value")).toString(), title);
        QCOMPARE(c2.value(QStringLiteral("font")).toString(), QStringLiteral("黑体"));
        QCOMPARE(c2.value(QStringLiteral("size")).toDouble(), 18.0);

        // Row 4: 序号 and the field names without 项目ID, in 黑体, lined; M4 in 黑体 without lines.
        const QStringList headings =
            QStringList{QStringLiteral("序号")} + RankingGrid::fieldHeadings().mid(1);
        // Four thin borders, in the order of sides in which the checker lists them.
        const QJsonArray lined{QStringLiteral("thin"), QStringLiteral("thin"),
                               QStringLiteral("thin"), QStringLiteral("thin")};
        for (int c = 1; c <= 12; ++c) {
            const QJsonObject cell = cells.value(column(c) + QStringLiteral("4")).toObject();
            QCOMPARE(cell.value(QStringLiteral("value")).toString(), headings[c - 1]);
            QCOMPARE(cell.value(QStringLiteral("font")).toString(), QStringLiteral("黑体"));
            QCOMPARE(cell.value(QStringLiteral("borders")).toArray(), lined);
        }
        const QJsonObject m4 = cells.value(QStringLiteral("M4")).toObject();
        QCOMPARE(m4.value(QStringLiteral("font")).toString(), QStringLiteral("黑体"));
        QVERIFY(m4.value(QStringLiteral("value")).isNull());
        // M4 is styled with the heading font but has no value and no border; the first border
        // entry reads as null.
        QVERIFY(m4.value(QStringLiteral("borders")).toArray().first().isNull());

        // One row per item in stored order, numbered, every cell lined, the grid's texts.
        for (int i = 1; i <= items.size(); ++i) {
            // Dropping the grid's first text lines the rest up with column B: for c = 2 the check
            // reads texts[0].
            const QStringList texts = RankingGrid::itemTexts(items[i - 1]).mid(1);
            // Item i goes on row 4 + i, so the three items fill rows 5 to 7.
            const QString row = QString::number(4 + i);
            QCOMPARE(cells.value(QStringLiteral("A") + row)
                         .toObject()
                         .value(QStringLiteral("value"))
                         .toInt(),
                     i);
            for (int c = 1; c <= 12; ++c) {
                const QJsonObject cell = cells.value(column(c) + row).toObject();
                QCOMPARE(cell.value(QStringLiteral("borders")).toArray(), lined);
                QVERIFY(cell.value(QStringLiteral("font")).toString() != QStringLiteral("黑体"));
                if (c == 1)
                    continue;
                // The checker may return numeric cells as numbers, which are then compared as
                // doubles; for example, the text 85.5 against the value 85.5.
                const QJsonValue value = cell.value(QStringLiteral("value"));
                const QString expected = texts[c - 2];
                if (expected.isEmpty())
                    QVERIFY2(value.isNull(), qPrintable(column(c) + row));
                else if (value.isDouble())
                    QCOMPARE(value.toDouble(), expected.toDouble());
                else
                    QCOMPARE(value.toString(), expected);
            }
            // Data rows have no cell at all in column M, not even a styled empty one.
            QVERIFY(!cells.contains(QStringLiteral("M") + row));
        }
        // An item without 初审分 leaves D empty; nothing below the table.
        QVERIFY(
            cells.value(QStringLiteral("D6")).toObject().value(QStringLiteral("value")).isNull());
        // 7 = the 4 rows above the table plus 3 items.
        QCOMPARE(book.value(QStringLiteral("max_row")).toInt(), 7);
        QVERIFY(!cells.contains(QStringLiteral("A8")));
        // A1 is absent because the title sits in C2 and nothing is written above it.
        QVERIFY(!cells.contains(QStringLiteral("A1")));
    }

    // The opener fails, as when no application opens the workbook. The export then returns false,
    // but the file stays on disk and the message names it.
    void workbookWithoutApplication() {
        QTemporaryDir dir;
        auto db = database(dir.path(), threeItems());
        QVERIFY(db);
        FakeDocumentOpener opener;
        opener.result = false;
        QString error, written;
        QVERIFY(!ExcelExport(*db, QString(), {dir.path(), kNow}, opener, &error, &written));
        // The workbook is kept and the message names it.
        QVERIFY(QFile::exists(written));
        QVERIFY(error.contains(written));
        // A second export at the same second writes a new file.
        QString second;
        // The first file now holds the stamped name, so the second export at the same kNow gets
        // the -2 name.
        ExcelExport(*db, QString(), {dir.path(), kNow}, opener, &error, &second);
        QVERIFY(second != written);
        QVERIFY(QFile::exists(second));
    }

    void documentTable_data() {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("highest");
        QTest::addColumn<QString>("lowest");
        // One row passes the dropped scores as numbers. The other passes 否 for both, as the plain
        // average does, and has no theme.
        QTest::newRow("dropped extremes") << "【歌手大赛】"
                                          << "95"
                                          << "70";
        QTest::newRow("plain average, no theme") << ""
                                                 << "否"
                                                 << "否";
    }
    void documentTable() {
        QFETCH(QString, theme);
        QFETCH(QString, highest);
        QFETCH(QString, lowest);
        QTemporaryDir dir;
        FakeDocumentOpener opener;
        FakeMessageBoxes boxes;
        QString written;
        const WordResultInput input = wordInput(theme, highest, lowest);
        // A successful export shows no message box and passes the written file to the opener.
        QVERIFY(WordExport(input, {dir.path(), kNow}, opener, boxes, &written));
        QVERIFY(boxes.shown.isEmpty());
        QCOMPARE(written, dir.filePath(QStringLiteral("评审结果-20261215-090507.docx")));
        QCOMPARE(opener.opened, QList<QUrl>{QUrl::fromLocalFile(written)});

        const QJsonObject document = readBack(written);
        QVERIFY(!document.isEmpty());
        // Title, the line end after it, the table, the closing paragraph.
        QCOMPARE(document.value(QStringLiteral("order")).toArray(),
                 (QJsonArray{QStringLiteral("p"), QStringLiteral("p"), QStringLiteral("tbl"),
                             QStringLiteral("p"), QStringLiteral("sectPr")}));
        const QJsonObject title =
            document.value(QStringLiteral("paragraphs")).toArray().first().toObject();
        // The theme is joined to the title without a separator; here the theme already carries its
        // 【】.
        QCOMPARE(title.value(QStringLiteral("text")).toString(),
                 theme + QStringLiteral("评审结果"));
        QCOMPARE(title.value(QStringLiteral("alignment")).toString(), QStringLiteral("CENTER (1)"));
        const QJsonObject titleRun =
            title.value(QStringLiteral("runs")).toArray().first().toObject();
        QCOMPARE(titleRun.value(QStringLiteral("name")).toString(), QStringLiteral("黑体"));
        QCOMPARE(titleRun.value(QStringLiteral("eastAsia")).toString(), QStringLiteral("黑体"));
        QCOMPARE(titleRun.value(QStringLiteral("size")).toDouble(), 20.0);
        // The default of true makes a missing bold entry fail, so the run must be explicitly
        // non-bold.
        QCOMPARE(titleRun.value(QStringLiteral("bold")).toBool(true), false);
        // All four page margins are equal, at 71 as the checker reports them.
        QCOMPARE(document.value(QStringLiteral("margins")).toArray(),
                 (QJsonArray{71.0, 71.0, 71.0, 71.0}));

        const QJsonObject table =
            document.value(QStringLiteral("tables")).toArray().first().toObject();
        QCOMPARE(table.value(QStringLiteral("columns")).toInt(), 2);
        const QJsonArray rows = table.value(QStringLiteral("rows")).toArray();
        // 9 rows: 3 merged rows, then 6 rows of a label and a value.
        QCOMPARE(rows.size(), 9);
        // The theme is compared trimmed, which gives an empty first row when there is no theme;
        // the course name comes from wordInput's padded text.
        const QStringList merged{theme.trimmed(), QStringLiteral("人工智能导论"),
                                 QStringLiteral("张三")};
        const QStringList labels{
            QStringLiteral("去掉一个最高分"), QStringLiteral("去掉一个最低分"),
            QStringLiteral("本次计算平均分"), QStringLiteral("加上前次初审分"),
            QStringLiteral("加上项目附加分"), QStringLiteral("本项目最终得分")};
        const QStringList values{highest,
                                 lowest,
                                 QStringLiteral("85"),
                                 QStringLiteral("88"),
                                 QStringLiteral("-1"),
                                 QStringLiteral("85.2")};
        // Every row has the same minimum height. Every cell is centred both ways and printed in
        // 12-point, non-bold 宋体.
        for (int r = 0; r < 9; ++r) {
            const QJsonObject row = rows[r].toObject();
            QCOMPARE(row.value(QStringLiteral("height")).toDouble(), 30.0);
            QCOMPARE(row.value(QStringLiteral("rule")).toString(), QStringLiteral("AT_LEAST (1)"));
            const QJsonArray cells = row.value(QStringLiteral("cells")).toArray();
            QStringList texts;
            for (const QJsonValue &value : cells) {
                const QJsonObject cell = value.toObject();
                texts.append(cell.value(QStringLiteral("text")).toString());
                QCOMPARE(cell.value(QStringLiteral("vAlign")).toString(), QStringLiteral("center"));
                QCOMPARE(cell.value(QStringLiteral("alignments")).toArray(),
                         QJsonArray{QStringLiteral("CENTER (1)")});
                for (const QJsonValue &run : cell.value(QStringLiteral("runs")).toArray()) {
                    QCOMPARE(run.toObject().value(QStringLiteral("eastAsia")).toString(),
                             QStringLiteral("宋体"));
                    QCOMPARE(run.toObject().value(QStringLiteral("size")).toDouble(), 12.0);
                    QCOMPARE(run.toObject().value(QStringLiteral("bold")).toBool(true), false);
                }
            }
            // The first three rows hold the theme, the course and the author, each in one merged
            // cell.
            if (r < 3) {
                // The first three rows are one cell across both columns.
                QCOMPARE(cells.size(), 1);
                QCOMPARE(cells[0].toObject().value(QStringLiteral("span")).toInt(), 2);
                QCOMPARE(texts, QStringList{merged[r]});
            } else {
                QCOMPARE(cells.size(), 2);
                QCOMPARE(texts, (QStringList{labels[r - 3], values[r - 3]}));
            }
        }
    }

    // folderIsAFile puts a plain file where the output folder should be, so nothing can be written
    // there. start is the expected beginning of the message: a blank and an error code.
    void documentFailures_data() {
        QTest::addColumn<bool>("folderIsAFile");
        QTest::addColumn<QString>("start");
        QTest::newRow("no word processor") << false << " 429";
        QTest::newRow("cannot write") << true << " 75";
    }
    void documentFailures() {
        QFETCH(bool, folderIsAFile);
        QFETCH(QString, start);
        QTemporaryDir dir;
        QString folder = dir.filePath(QStringLiteral("文档"));
        // Opening for writing creates an empty file named 文档; it is closed when file leaves the if
        // block.
        if (folderIsAFile) {
            QFile file(folder);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        FakeDocumentOpener opener;
        // In the first row the document is written but cannot be opened, so the failure comes from
        // the opener.
        opener.result = false;
        FakeMessageBoxes boxes;
        QString written;
        QVERIFY(!WordExport(wordInput(QString(), QStringLiteral("1"), QStringLiteral("1")),
                            {folder, kNow}, opener, boxes, &written));
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown.first().icon, MessageBoxes::Icon::Critical);
        QCOMPARE(boxes.shown.first().title, QString());
        const QString text = boxes.shown.first().text;
        // The character after the code must not be a digit, so " 75" does not also match a longer
        // number such as " 750".
        QVERIFY2(text.startsWith(start) && !text.at(start.size()).isDigit(), qPrintable(text));
        // Only when the document was written does the message name it, in native separators.
        if (!folderIsAFile)
            QVERIFY(text.contains(QDir::toNativeSeparators(written)));
    }
};

QTEST_MAIN(TestDocumentExport)
#include "tst_documentexport.moc"
