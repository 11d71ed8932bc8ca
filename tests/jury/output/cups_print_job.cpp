// Prints the all-results table of 21 items to the default printer, as 打印报分 does, and the same
// table to the PDF file named by the first argument for comparison. Used by cups_print.sh, which
// makes a private CUPS queue the default printer first.
#include <QApplication>
#include <QTemporaryDir>

#include "jury/output/printouts.h"
#include "jury/output/systemprintertarget.h"
#include "mock/fakedocumentopener.h"
#include "mock/fakemessageboxes.h"
#include "mock/fakeprintertarget.h"
#include "outputfixtures.h"

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QTemporaryDir dir;
    QVector<ReviewItem> items = OutputFixtures::numberedItems(21);
    for (ReviewItem &entry : items) {
        entry.priorScore = 85.33334f;
        entry.additionalScore = -2.0005f;
        entry.finalScore = 90.0005f;
    }
    auto db = OutputFixtures::database(dir.path(), items);
    if (!db)
        return 2;
    FakeMessageBoxes boxes;
    boxes.defaultAnswer = false;  // no PDF file instead of the printer
    FakeDocumentOpener opener;
    SystemPrinterTarget printer(boxes, opener, [] { return QString(); });
    const bool printed = AllResultsPrintout(*db, 0, db->themeLabelText(), printer, boxes);
    FakePrinterTarget reference(QString::fromLocal8Bit(argc > 1 ? argv[1] : "reference.pdf"));
    AllResultsPrintout(*db, 0, db->themeLabelText(), reference, boxes);
    for (const FakeMessageBoxes::Shown &box : boxes.shown)
        qWarning("box: %s", qPrintable(box.text));
    return printed && boxes.shown.isEmpty() ? 0 : 1;
}
