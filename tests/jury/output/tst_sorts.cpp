/*
 * Qt Test cases for the Sorts ranking window. Each test builds its own review database in a fresh
 * QTemporaryDir and opens Sorts over it with a fake printer target and fake message boxes, so no
 * state carries from one test to the next. The helpers drive the shown table with real mouse and
 * key events and read the result back through window.grid(), where row 0 holds the headings and
 * rows 1 to n hold the data. The tests cover the layout, sorting by clicks, Enter and drags,
 * printing to PDF, the preview, renumbering on activation, an empty database and column resizing.
 */
#include <QApplication>
#include <QHeaderView>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "jury/output/sorts.h"
#include "mock/fakemessageboxes.h"
#include "mock/fakeprintertarget.h"
#include "mock/filedigest.h"
#include "outputfixtures.h"

using namespace OutputFixtures;

namespace {

// Four items whose final scores, averages and publishers all differ in order.
QVector<ReviewItem> fourItems() {
    // Final scores (last argument) are 90, 75.5, 100 and 9.5, so ascending by number gives
    // 丁,乙,甲,丙. As text the order would put "100" first and "9.5" last, which would make the tests
    // fail.
    return {item(QStringLiteral("甲"), QStringLiteral("丁"), 80, 0, 85, 90),
            item(QStringLiteral("乙"), QStringLiteral("丙"), 70, 0, 95, 75.5),
            item(QStringLiteral("丙"), QStringLiteral("乙"), 90, 0, 75, 100),
            item(QStringLiteral("丁"), QStringLiteral("甲"), 60, 0, 65, 9.5)};
}

// Point in the header viewport at the middle of the section, in the coordinates QTest mouse events
// on that viewport expect.
QPoint headingCentre(QTableView *view, int column) {
    QHeaderView *header = view->horizontalHeader();
    return QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                  header->height() / 2);
}

// Column of the heading text in the grid.
int columnOf(const Sorts &window, const QString &heading) {
    // Returns -1 when no heading in row 0 has this text, so a misspelt heading makes the later
    // index invalid.
    return window.grid().rowTexts(0).indexOf(heading);
}

// The names (项目名称) of the rows top to bottom.
QString names(const Sorts &window) {
    // Skips row 0, which holds the headings, and joins the remaining cells with commas, e.g.
    // "甲,乙,丙,丁".
    QStringList texts;
    const int c = columnOf(window, QStringLiteral("项目名称"));
    for (int r = 1; r < window.grid().rowCount(); ++r)
        texts.append(window.grid().text(r, c));
    return texts.join(QLatin1Char(','));
}

// A click as the user makes it: on a heading ("h:最终分"), on a data cell of the first row under
// a heading ("c:最终分"), or a heading dragged onto another ("d:发布者>最终分"); or Enter on the
// grid with the current cell in the first row under a heading ("k:最终分"); or a press on a cell
// of the first row dragged out beyond the grid's left edge ("x:项目名称").
void act(Sorts &window, const QString &action) {
    QTableView *view = window.view();
    // The two-character prefix selects the kind of action; the rest is a heading, or for drags two
    // headings joined by '>'.
    const QString what = action.mid(2);
    if (action.startsWith(QStringLiteral("h:"))) {
        QTest::mouseClick(view->horizontalHeader()->viewport(), Qt::LeftButton, {},
                          headingCentre(view, columnOf(window, what)));
    } else if (action.startsWith(QStringLiteral("x:"))) {
        const QModelIndex cell = view->model()->index(0, columnOf(window, what));
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
        // The release lands at x = -30, left of the viewport, so the press and release fall in
        // different places.
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, QPoint(-30, 10));
    } else if (action.startsWith(QStringLiteral("k:"))) {
        view->setCurrentIndex(view->model()->index(0, columnOf(window, what)));
        QTest::keyClick(view, Qt::Key_Return);
    } else if (action.startsWith(QStringLiteral("c:"))) {
        const QModelIndex cell = view->model()->index(0, columnOf(window, what));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
    } else {
        // Every prefix other than h:, x:, k: and c: is handled as a drag and must contain '>';
        // otherwise ends[1] is out of range.
        const QStringList ends = what.split(QLatin1Char('>'));
        QWidget *headings = view->horizontalHeader()->viewport();
        const QPoint from = headingCentre(view, columnOf(window, ends[0]));
        const QPoint to = headingCentre(view, columnOf(window, ends[1]));
        QTest::mousePress(headings, Qt::LeftButton, {}, from);
        // The move between press and release lets the header see a drag rather than a click, which
        // is what moves a section.
        QTest::mouseMove(headings, to);
        QTest::mouseRelease(headings, Qt::LeftButton, {}, to);
    }
}

}  // namespace

class TestSorts : public QObject {
    Q_OBJECT
private slots:
    // Checks the window without showing it: fixed size, modal, no minimize or maximize buttons,
    // and the grid's texts, flags and widths.
    void opensFilled() {
        QTemporaryDir dir;
        auto db = database(dir.path(), fourItems());
        QVERIFY(db);
        FakePrinterTarget printer;
        FakeMessageBoxes boxes;
        Sorts window(*db, QString(), printer, boxes);
        QCOMPARE(window.objectName(), QStringLiteral("Sorts"));
        QCOMPARE(window.windowTitle(), QStringLiteral("评审结果排序"));
        QCOMPARE(window.size(), QSize(634, 388));
        QVERIFY(window.isModal());
        QVERIFY(!(window.windowFlags() &
                  (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        // Starts descending; the first heading click in sortsByClicks yields ascending order, and
        // each later click flips this one shared direction.
        QCOMPARE(window.sortDirection(), SortDirection::Descending);

        QTableView *grid = window.findChild<QTableView *>(QStringLiteral("MSFlexGrid1"));
        QVERIFY(grid);
        QCOMPARE(grid->toolTip(),
                 QStringLiteral("点击表头上的字段名，将对相应表头内容按升序排列，再次点击则降序排列"
                                "，还可伸缩或拖放相应列到新的位置。"));
        QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(grid->model()->rowCount(), 4);
        QCOMPARE(grid->model()->columnCount(), 13);
        QCOMPARE(grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("序号"));
        QCOMPARE(grid->model()->headerData(12, Qt::Horizontal).toString(),
                 QStringLiteral("最终分"));
        // Row numbers carry a leading space, " 1" to " 4".
        QCOMPARE(grid->model()->index(0, 0).data().toString(), QStringLiteral(" 1"));
        QCOMPARE(grid->model()->index(3, 0).data().toString(), QStringLiteral(" 4"));
        QCOMPARE(grid->model()->index(1, 12).data().toString(), QStringLiteral("75.5"));
        QVERIFY(!(grid->model()->flags(grid->model()->index(0, 2)) & Qt::ItemIsEditable));
        // Widths from the default width w: w/2, hidden, 1.5w, w, six of 3/4 w, three of w.
        const int w = Sorts::DefaultColumnWidth;
        // Integer division rounds down for an odd default width. The zero entry marks column 1,
        // which is checked as hidden rather than by width.
        const QList<int> widths{w / 2,     0,         w * 3 / 2, w, w * 3 / 4, w * 3 / 4, w * 3 / 4,
                                w * 3 / 4, w * 3 / 4, w * 3 / 4, w, w,         w};
        for (int c = 0; c < 13; ++c) {
            if (widths[c] == 0)
                QVERIFY(grid->isColumnHidden(c));
            else
                QCOMPARE(grid->columnWidth(c), widths[c]);
        }

        auto *print = window.findChild<QPushButton *>(QStringLiteral("Command1"));
        auto *back = window.findChild<QPushButton *>(QStringLiteral("Command2"));
        QVERIFY(print && back);
        QCOMPARE(print->text(), QStringLiteral("打  印"));
        QCOMPARE(back->text(), QStringLiteral("返  回"));
        QCOMPARE(print->toolTip(),
                 QStringLiteral("打印时以最近点击表头上的字段名为准，将对相应表头内容按序排列打印，"
                                "取三位小数（多余的四舍五入）。"));
        QCOMPARE(back->toolTip(),
                 QStringLiteral("点击表头上的字段名,将对相应表头内容按升序排列,再次点击则降序排列,"
                                "如此反复;还可伸缩或拖放相应列到新的位置。"));
        QVERIFY(print->x() < back->x());
        QCOMPARE(print->size(), QSize(77, 57));
        QVERIFY(boxes.shown.isEmpty());
    }

    // Each row gives the actions to replay, the expected names from top to bottom, and the heading
    // expected in grid column 12 afterwards.
    void sortsByClicks_data() {
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("headingAtFinal");

        // Ascending by final score: 9.5, 75.5, 90, 100.
        QTest::newRow("first click ascending") << QStringList{"h:最终分"} << "丁,乙,甲,丙"
                                               << "最终分";
        QTest::newRow("second click descending")
            << QStringList{"h:最终分", "h:最终分"} << "丙,甲,乙,丁"
            << "最终分";
        // The click on 平均分 flips the shared direction to descending, so 95, 85, 75, 65 gives
        // 乙,甲,丙,丁.
        QTest::newRow("one direction for all headings")
            << QStringList{"h:最终分", "h:平均分"} << "乙,甲,丙,丁"
            << "最终分";
        // 初审分 values 60, 70, 80, 90 give ascending 丁,乙,甲,丙, while 最终分 stays in column 12.
        QTest::newRow("a cell sorts by its column and moves nothing")
            << QStringList{"c:初审分"} << "丁,乙,甲,丙"
            << "最终分";
        // Texts as texts: the publishers 丁 丙 乙 甲 in code order are 4E01 4E19 4E59 7532.
        QTest::newRow("texts") << QStringList{"h:发布者"} << "甲,乙,丙,丁"
                               << "最终分";
        // After the ascending sort 丁,乙,甲,丙, the 序号 heading reverses it to 丙,甲,乙,丁.
        QTest::newRow("corner after an ascending sort reverses")
            << QStringList{"h:最终分", "h:序号"} << "丙,甲,乙,丁"
            << "最终分";
        QTest::newRow("corner as the first click keeps the order")
            << QStringList{"h:序号"} << "甲,乙,丙,丁"
            << "最终分";
        // Two Enters sort ascending, then descending: 100, 90, 75.5, 9.5.
        QTest::newRow("Enter sorts by the current cell's column")
            << QStringList{"k:最终分", "k:最终分"} << "丙,甲,乙,丁"
            << "最终分";
        // Ending the drag past the left edge acts like the 序号 heading and reverses the ascending
        // order.
        QTest::newRow("a drag out beyond the left edge ends on the number column")
            << QStringList{"h:最终分", "x:项目名称"} << "丙,甲,乙,丁"
            << "最终分";
        // 发布者 ends in column 12, and the rows come out in the same order as the ascending
        // final-score sort.
        QTest::newRow("heading dragged onto another moves it")
            << QStringList{"d:发布者>最终分"} << "丁,乙,甲,丙"
            << "发布者";
        // Column 0 holds the numbers: it neither moves nor takes a moved column.
        QTest::newRow("heading dragged onto 序号 moves nothing")
            << QStringList{"d:发布者>序号"} << "甲,乙,丙,丁"
            << "最终分";
        QTest::newRow("序号 dragged onto another heading moves nothing")
            << QStringList{"d:序号>最终分"} << "丁,乙,甲,丙"
            << "最终分";
    }
    // The window is shown and exposed first, because the mouse helpers need real section and cell
    // geometry.
    void sortsByClicks() {
        QFETCH(QStringList, actions);
        QFETCH(QString, order);
        QFETCH(QString, headingAtFinal);
        QTemporaryDir dir;
        auto db = database(dir.path(), fourItems());
        QVERIFY(db);
        FakePrinterTarget printer;
        FakeMessageBoxes boxes;
        Sorts window(*db, QString(), printer, boxes);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (const QString &action : actions)
            act(window, action);
        QCOMPARE(names(window), order);
        QCOMPARE(window.grid().text(0, 12), headingAtFinal);
        // Every field keeps its column; the numbers were written over none of them.
        QStringList headings;
        for (int c = 0; c < window.grid().columnCount(); ++c)
            headings.append(window.grid().text(0, c));
        QCOMPARE(headings.first(), QStringLiteral("序号"));
        // Sorting both lists compares only which headings are present. Any heading replaced by a
        // row number, or duplicated by a move, would show up as a mismatch.
        QStringList expected = RankingGrid::fieldHeadings();
        expected.prepend(QStringLiteral("序号"));
        headings.sort();
        expected.sort();
        QCOMPARE(headings, expected);
        // Numbers read 1 … n from the top after every sort.
        for (int r = 1; r <= 4; ++r)
            QCOMPARE(window.grid().text(r, 0), QStringLiteral(" %1").arg(r));
        // The selection runs to the last column.
        const QModelIndexList selected = window.view()->selectionModel()->selectedIndexes();
        QVERIFY(!selected.isEmpty());
        // At least one selected index lies in column 12, the last column.
        QVERIFY(std::any_of(selected.begin(), selected.end(),
                            [](const QModelIndex &i) { return i.column() == 12; }));
        QVERIFY(boxes.shown.isEmpty());
    }

    void movedColumnsPrintUnderTheirHeadings() {
        QTemporaryDir dir;
        auto db = database(dir.path(), fourItems(), QStringLiteral("歌手大赛"));
        QVERIFY(db);
        const QString dbPath = db->fullPath();
        // The file digest taken before any action is compared at the end, once the database has
        // been released.
        const QByteArray digest = fileDigest(dbPath);
        const QString pdf = dir.filePath(QStringLiteral("ranking.pdf"));
        FakePrinterTarget printer(pdf);
        FakeMessageBoxes boxes;
        // The theme label text passed here is the 【歌手大赛】 title looked for in the PDF.
        Sorts window(*db, db->themeLabelText(), printer, boxes);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        act(window, QStringLiteral("d:发布者>最终分"));
        act(window, QStringLiteral("h:项目名称"));
        window.findChild<QPushButton *>(QStringLiteral("Command1"))->click();
        QVERIFY(boxes.shown.isEmpty());
        QCOMPARE(printer.ended, 1);
        const QStringList lines = pdfPageText(pdf, 1).split(QLatin1Char('\n'));
        QStringList rows;
        // Keeps only lines that start with a digit, the numbered data rows. simplified() collapses
        // the padding, so " 1" becomes "1".
        for (const QString &line : lines) {
            const QString simple = line.simplified();
            if (!simple.isEmpty() && simple.at(0).isDigit())
                rows.append(simple);
        }
        // Descending by name (甲 乙 丙 丁 are 7532 4E59 4E19 4E01), the publisher after the name.
        QCOMPARE(rows, (QStringList{QStringLiteral("1 甲 丁 80 0 85 90"),
                                    QStringLiteral("2 乙 丙 70 0 95 75.5"),
                                    QStringLiteral("3 丙 乙 90 0 75 100"),
                                    QStringLiteral("4 丁 甲 60 0 65 9.5")}));
        QVERIFY(pdfPageText(pdf, 1).contains(QStringLiteral("【歌手大赛】")));
        // The review database was only read. (The window goes first: it refers to the database.)
        window.close();
        // Lets the events queued by close() run before the database object is destroyed.
        QApplication::processEvents();
        db.reset();
        QCOMPARE(fileDigest(dbPath), digest);
    }

    void previewShowsTheRanking() {
        QTemporaryDir dir;
        auto db = database(dir.path(), fourItems());
        QVERIFY(db);
        FakePrinterTarget printer;
        FakeMessageBoxes boxes;
        Sorts window(*db, QString(), printer, boxes);
        window.show();
        QString seen;
        int pages = -1;
        // The preview is modal: look at it from inside its own event loop, then close it.
        QTimer::singleShot(200, [&] {
            auto *preview = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget());
            if (!preview)
                return;
            seen = preview->windowTitle();
            if (auto *widget = preview->findChild<QPrintPreviewWidget *>())
                pages = widget->pageCount();
            // Rejecting the dialog ends its event loop, so click() returns.
            preview->reject();
        });
        window.findChild<QPushButton *>(QStringLiteral("PreviewButton"))->click();
        QCOMPARE(seen, QStringLiteral("打印预览"));
        QCOMPARE(pages, 1);
        // Previewing must not ask the printer target for a printer.
        QCOMPARE(printer.requested, 0);
        QVERIFY(boxes.shown.isEmpty());
    }

    void renumbersOnActivation() {
        QTemporaryDir dir;
        auto db = database(dir.path(), fourItems());
        QVERIFY(db);
        FakePrinterTarget printer;
        FakeMessageBoxes boxes;
        Sorts window(*db, QString(), printer, boxes);
        // The item is added after the grid was filled, so only the activation event below can
        // bring it in.
        QVERIFY(db->insertItem(QStringLiteral("戊"), QStringLiteral("戊")));
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(&window, &activate);
        // Six rows: the heading row plus five items, the new last one numbered " 5".
        QCOMPARE(window.grid().rowCount(), 6);
        QCOMPARE(window.grid().text(5, 0), QStringLiteral(" 5"));
    }

    void emptyDatabasePrintsNothing() {
        QTemporaryDir dir;
        auto db = database(dir.path(), {});
        QVERIFY(db);
        const QString cwd = QDir::currentPath();
        // Running in the temporary directory means any file written relative to the current
        // directory, such as sorts.mdb, would land where the checks look.
        QVERIFY(QDir::setCurrent(dir.path()));
        FakePrinterTarget printer(dir.filePath(QStringLiteral("none.pdf")));
        FakeMessageBoxes boxes;
        Sorts window(*db, QString(), printer, boxes);
        // With no items the model has no rows but still carries its headings.
        QCOMPARE(window.view()->model()->rowCount(), 0);
        QCOMPARE(window.view()->model()->headerData(0, Qt::Horizontal).toString(),
                 QStringLiteral("序号"));
        window.printRanking();
        // The previous directory is restored before any check, because a failing QCOMPARE returns
        // at once.
        QDir::setCurrent(cwd);
        QCOMPARE(printer.requested, 0);
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("sorts.mdb"))));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("none.pdf"))));
        QVERIFY(boxes.shown.isEmpty());
    }

    void resizingAColumnSortsNothing() {
        QTemporaryDir dir;
        auto db = database(dir.path(), fourItems());
        QVERIFY(db);
        FakePrinterTarget printer;
        FakeMessageBoxes boxes;
        Sorts window(*db, QString(), printer, boxes);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QHeaderView *header = window.view()->horizontalHeader();
        const int final = columnOf(window, QStringLiteral("平均分"));
        // Grab the right border of 平均分 and pull it 30 pixels to the right.
        const QPoint border(header->sectionViewportPosition(final) + header->sectionSize(final) - 1,
                            header->height() / 2);
        // Pressing one pixel inside the right border of the section starts a resize, not a click,
        // so the 30-pixel drag widens the column.
        QTest::mousePress(header->viewport(), Qt::LeftButton, {}, border);
        QTest::mouseMove(header->viewport(), border + QPoint(30, 0));
        QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, border + QPoint(30, 0));
        QCOMPARE(header->sectionSize(final), Sorts::DefaultColumnWidth + 30);
        // The rows keep their initial order and 最终分 stays in column 12, so the resize triggered no
        // sort.
        QCOMPARE(names(window), QStringLiteral("甲,乙,丙,丁"));
        QCOMPARE(window.grid().text(0, 12), QStringLiteral("最终分"));
    }
};

// QTEST_MAIN builds a QApplication, which these widget tests need.
QTEST_MAIN(TestSorts)
#include "tst_sorts.moc"
