/*
 * Drives the prints dialog through its four output options, with fakes in place of the printer,
 * message boxes, document opener and clock, and checks what each path leaves behind. Each test
 * builds a Bench, which owns a temporary directory, a review database of numbered items, the fakes
 * and the dialog. Options are picked by clicking the radio buttons Option1_0 to Option1_3 and
 * carried out through Command1. The fakes record print requests, ended jobs, opened files and
 * shown boxes, and the assertions read those records, the PDF the fake printer wrote and the
 * database's current item.
 */
#include <QAccessible>
#include <QApplication>
#include <QGroupBox>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "jury/output/prints.h"
#include "mock/fakeclock.h"
#include "mock/fakedocumentopener.h"
#include "mock/fakemessageboxes.h"
#include "mock/fakeprintertarget.h"
#include "outputfixtures.h"
#include "shared/audio/wallclock.h"

using namespace OutputFixtures;

namespace {

// Returns one constant instant, so the file names the dialog builds from the clock can be matched
// exactly in choiceIsRemembered and excelFailureKeepsTheDialogOpen.
class FixedWallClock : public WallClock {
public:
    QDateTime now() const override { return QDateTime(QDate(2026, 12, 15), QTime(10, 0, 0)); }
};

// The dialog over a database of count items, with the boxes of a scored item.
struct Bench {
    // dir is declared before db and printer, so the temporary directory already exists when the
    // initializer list builds the database in it and names the PDF path.
    explicit Bench(int count)
        : db(database(dir.path(), numberedItems(count))),
          printer(dir.filePath(QStringLiteral("out.pdf"))) {
        source.db = db.get();
        source.themeLabel = QStringLiteral("【歌手大赛】");
        source.itemCount = count;
        // The position stays below count: 45 or 3 items give 2, the third item, which matches the
        // 项目3 name; 1 item gives 0.
        source.position = count > 2 ? 2 : 0;
        source.itemName = QStringLiteral("项目3");
        source.publisher = QStringLiteral("作者3");
        source.highest = QStringLiteral("95");
        source.lowest = QStringLiteral("70");
        source.average = QStringLiteral("85");
        source.prior = QStringLiteral("88");
        source.additional = QStringLiteral("-1");
        source.finalScore = QStringLiteral("85.2");
        PrintServices services{&printer, &boxes, &opener, &clock,
                               dir.filePath(QStringLiteral("文档"))};
        // The lambda returns a fresh copy of source on each call, so a test that edits
        // bench.source after construction changes what the dialog receives.
        dialog = std::make_unique<prints>([this] { return source; }, services);
    }
    QRadioButton *option(int i) const {
        return dialog->findChild<QRadioButton *>(QStringLiteral("Option1_%1").arg(i));
    }
    // A real mouse event, unlike the accessibility toggle in checkedOptionIsCarriedOut, which
    // checks a button without any click.
    void choose(int i) { QTest::mouseClick(option(i), Qt::LeftButton); }
    void confirm() { dialog->findChild<QPushButton *>(QStringLiteral("Command1"))->click(); }

    // Declared first, so it is built before and destroyed after every member that keeps files in
    // it.
    QTemporaryDir dir;
    std::unique_ptr<ReviewDatabase> db;
    FakePrinterTarget printer;
    FakeMessageBoxes boxes;
    FakeDocumentOpener opener;
    FixedWallClock clock;
    PrintSource source;
    // Declared last, so the dialog is destroyed before the fakes and the database it points at.
    std::unique_ptr<prints> dialog;
};

}  // namespace

class TestPrints : public QObject {
    Q_OBJECT
private slots:
    void controls() {
        Bench bench(3);
        prints &dialog = *bench.dialog;
        QCOMPARE(dialog.objectName(), QStringLiteral("prints"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("打印评审结果"));
        QCOMPARE(dialog.size(), QSize(341, 212));
        QVERIFY(!(dialog.windowFlags() & Qt::WindowMaximizeButtonHint));
        auto *frame = dialog.findChild<QGroupBox *>(QStringLiteral("Frame1"));
        QVERIFY(frame);
        QCOMPARE(frame->title(), QStringLiteral("打印选项"));
        const QStringList texts{
            QStringLiteral("输出单项结果至打印机"), QStringLiteral("输出全部结果至打印机"),
            QStringLiteral("输出单项结果至WORD文档"), QStringLiteral("输出全部结果至EXCEL文档")};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(bench.option(i)->text(), texts[i]);
            // Only the last option starts checked, which is why PrintChoice() is 3 before any
            // click.
            QCOMPARE(bench.option(i)->isChecked(), i == 3);
            if (i > 0)
                QVERIFY(bench.option(i)->y() > bench.option(i - 1)->y());
        }
        QCOMPARE(dialog.PrintChoice(), 3);
        auto *ok = dialog.findChild<QPushButton *>(QStringLiteral("Command1"));
        auto *cancel = dialog.findChild<QPushButton *>(QStringLiteral("Command2"));
        QCOMPARE(ok->text(), QStringLiteral("确 定"));
        QCOMPARE(cancel->text(), QStringLiteral("取 消"));
        QVERIFY(ok->y() < cancel->y());
        QVERIFY(ok->x() > frame->x() + frame->width());
    }

    void escapeHidesAndPrintsNothing() {
        Bench bench(3);
        bench.dialog->show();
        // Waiting for exposure makes sure the Escape key reaches a shown window.
        QVERIFY(QTest::qWaitForWindowExposed(bench.dialog.get()));
        bench.choose(1);
        QTest::keyClick(bench.dialog.get(), Qt::Key_Escape);
        QVERIFY(!bench.dialog->isVisible());
        QCOMPARE(bench.printer.requested, 0);
        QCOMPARE(bench.opener.opened.size(), 0);
        // The choice stays.
        QCOMPARE(bench.dialog->PrintChoice(), 1);
    }

    void choiceIsRemembered() {
        Bench bench(3);
        bench.dialog->show();
        // Option 2 writes a .docx named from the fixed clock and opens it; showing the dialog
        // again must keep option 2 checked, not reset it to the default.
        bench.choose(2);
        bench.confirm();
        QVERIFY(!bench.dialog->isVisible());
        QCOMPARE(bench.opener.opened.size(), 1);
        QVERIFY(bench.opener.opened.first().toLocalFile().endsWith(
            QStringLiteral("评审结果-20261215-100000.docx")));
        bench.dialog->show();
        QVERIFY(bench.option(2)->isChecked());
        QCOMPARE(bench.dialog->PrintChoice(), 2);
    }

    // A screen reader toggles an option without clicking it; 确 定 carries out the option that
    // is checked, not the one last clicked.
    void checkedOptionIsCarriedOut_data() {
        QTest::addColumn<int>("clicked");
        QTest::addColumn<int>("toggled");
        QTest::newRow("Excel clicked, printer toggled") << 3 << 1;
        QTest::newRow("printer clicked, Excel toggled") << 0 << 3;
    }
    void checkedOptionIsCarriedOut() {
        QFETCH(int, clicked);
        QFETCH(int, toggled);
        Bench bench(3);
        bench.dialog->show();
        bench.choose(clicked);
        QAccessibleInterface *option = QAccessible::queryAccessibleInterface(bench.option(toggled));
        QVERIFY(option && option->actionInterface());
        // The toggle checks the radio button without a click, so the dialog must read which button
        // is checked when 确 定 is pressed.
        option->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QVERIFY(bench.option(toggled)->isChecked());
        QCOMPARE(bench.dialog->PrintChoice(), toggled);
        bench.confirm();
        // Options 0 and 1 go to the printer, and 2 and 3 open a document. For example, toggled 1
        // expects one ended job and no opened file, and toggled 3 expects the reverse.
        const bool printed = toggled < 2;
        QCOMPARE(bench.printer.ended, printed ? 1 : 0);
        QCOMPARE(bench.opener.opened.size(), printed ? 0 : 1);
    }

    void printerOptions_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("choice");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QString>("marker");
        QTest::newRow("single result") << 3 << 0 << 1 << "去掉一个最高分";
        QTest::newRow("all results, one item") << 1 << 1 << 1 << "去掉一个最高分";
        // With 45 items the all-results printout runs to three pages, the first headed by 总评分
        // rather than the single-result marker.
        QTest::newRow("all results, 45 items") << 45 << 1 << 3 << "总评分";
    }
    void printerOptions() {
        QFETCH(int, count);
        QFETCH(int, choice);
        QFETCH(int, pages);
        QFETCH(QString, marker);
        Bench bench(count);
        bench.dialog->show();
        bench.choose(choice);
        bench.confirm();
        QVERIFY(!bench.dialog->isVisible());
        QVERIFY(bench.boxes.shown.isEmpty());
        QCOMPARE(bench.printer.ended, 1);
        QCOMPARE(pdfPageCount(bench.printer.pdfPath), pages);
        QVERIFY(pdfPageText(bench.printer.pdfPath, 1).contains(marker));
        // The scoring window's item is current again.
        QCOMPARE(bench.db->currentItemPosition(), bench.source.position);
        // Only the 45-item row has a third page; five 作者 matches there mean the last page holds
        // five items.
        if (pages == 3)
            QCOMPARE(pdfPageText(bench.printer.pdfPath, 3).count(QStringLiteral("作者")), 5);
    }

    void previewOfEachOption_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("choice");
        QTest::addColumn<int>("pages");
        QTest::newRow("single result") << 3 << 0 << 1;
        QTest::newRow("all results") << 45 << 1 << 3;
        QTest::newRow("all results, one item") << 1 << 1 << 1;
        QTest::newRow("documents have none") << 3 << 3 << -1;
    }
    void previewOfEachOption() {
        QFETCH(int, count);
        QFETCH(int, choice);
        QFETCH(int, pages);
        Bench bench(count);
        bench.dialog->show();
        bench.choose(choice);
        int seen = -1;
        // The preview is modal, so click() blocks in its event loop. The timer finds the active
        // preview, records its page count and rejects it, which lets click() return. When no
        // preview opens, seen stays -1, the value expected for the document option.
        QTimer::singleShot(200, [&] {
            auto *preview = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget());
            if (!preview)
                return;
            if (auto *widget = preview->findChild<QPrintPreviewWidget *>())
                seen = widget->pageCount();
            preview->reject();
        });
        bench.dialog->findChild<QPushButton *>(QStringLiteral("PreviewButton"))->click();
        QCOMPARE(seen, pages);
        QCOMPARE(bench.printer.requested, 0);
        QVERIFY(bench.dialog->isVisible());
        // Options without a printout say so instead.
        QCOMPARE(bench.boxes.shown.size(), pages < 0 ? 1 : 0);
        // Checked only for printouts with more than two items, the case where the source position
        // is 2.
        if (pages > 0 && count > 2)
            QCOMPARE(bench.db->currentItemPosition(), bench.source.position);
    }

    void singleResultFailureHidesTheDialog() {
        Bench bench(3);
        // A prior score that is no number makes the single-result printout fail: a critical box,
        // nothing sent to the printer, and the dialog still hides.
        bench.source.prior = QStringLiteral("abc");
        bench.dialog->show();
        bench.choose(0);
        bench.confirm();
        QCOMPARE(bench.boxes.shown.size(), 1);
        QCOMPARE(bench.boxes.shown.first().icon, MessageBoxes::Icon::Critical);
        QCOMPARE(bench.printer.requested, 0);
        QVERIFY(!bench.dialog->isVisible());
    }

    void excelFailureKeepsTheDialogOpen() {
        Bench bench(3);
        bench.opener.result = false;
        bench.dialog->show();
        // Excel is the default option, so confirming without a choice carries it out.
        bench.confirm();
        QVERIFY(bench.dialog->isVisible());
        QCOMPARE(bench.boxes.shown.size(), 1);
        QCOMPARE(bench.boxes.shown.first().icon, MessageBoxes::Icon::Critical);
        QVERIFY(bench.boxes.shown.first().text.contains(
            QStringLiteral("评审结果-20261215-100000.xlsx")));
        // After a failure the dialog stays open for a retry; the second confirm succeeds and adds
        // no box.
        bench.opener.result = true;
        bench.confirm();
        QVERIFY(!bench.dialog->isVisible());
        QCOMPARE(bench.boxes.shown.size(), 1);
    }

    void wordFailureHidesTheDialog() {
        Bench bench(3);
        bench.opener.result = false;
        bench.dialog->show();
        bench.choose(2);
        bench.confirm();
        // Unlike Excel, a failed Word open hides the dialog.
        QVERIFY(!bench.dialog->isVisible());
        QCOMPARE(bench.boxes.shown.size(), 1);
        QVERIFY(bench.boxes.shown.first().text.startsWith(QStringLiteral(" 429")));
    }
};

// QTEST_MAIN starts a full QApplication, which the dialog's widgets need.
QTEST_MAIN(TestPrints)
#include "tst_prints.moc"
