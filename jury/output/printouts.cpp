/*
 * Sends the results to a printer as laid-out PrintDocuments and reports every failure in a
 * critical error box. Each printout first gathers ResultRow values from one of three places: the
 * review database in table order, the ranking grid through a temporary database copy, or the boxes
 * of the scoring window. It then hands the layout to printDocument, which asks the PrinterTarget
 * for a printer, renders through PrintRenderer and tells the target when the document has ended.
 */
#include "printouts.h"

#include <QDir>
#include <QTemporaryDir>

#include "jury/output/printertarget.h"
#include "jury/output/printrenderer.h"
#include "jury/output/rankinggrid.h"
#include "jury/reviewdb/reviewdatabase.h"
#include "jury/scoring/numberrules.h"
#include "shared/db/tabledatabase.h"
#include "shared/desktop/messageboxes.h"

namespace {

const QString kCopyName = QStringLiteral("sorts.mdb");
const QString kCopyTable = QStringLiteral("评审项目");

void reportError(MessageBoxes &boxes, const QString &text) {
    boxes.show(MessageBoxes::Icon::Critical, QString(), text);
}

QString scoreText(const QVariant &value) {
    // A null field prints nothing. Any other value passes through printedScore's rounding to three
    // decimals.
    if (value.isNull())
        return QString();
    return PrintLayout::printedScore(value.toFloat());
}

}  // namespace

bool printDocument(const PrintDocument &document, PrinterTarget &target, MessageBoxes &boxes) {
    // Nothing to print counts as success, and the target is never asked for a printer.
    if (document.pages.isEmpty())
        return true;
    QString error;
    QPrinter *printer = target.printer(&error);
    if (!printer) {
        // An empty error means the user chose not to print. That is not reported, but the call
        // still returns false.
        if (!error.isEmpty())
            reportError(boxes, error);
        return false;
    }
    const bool ok = PrintRenderer::print(document, *printer,
                                         [&](const QString &text) { reportError(boxes, text); });
    // The target hears the outcome only when it has supplied a printer.
    target.documentEnded(ok);
    return ok;
}

bool ResultsTablePrintout(const QVector<ResultRow> &rows, const QString &title,
                          PrinterTarget &target, MessageBoxes &boxes) {
    return printDocument(PrintLayout::resultsTable(rows, title), target, boxes);
}

std::optional<QVector<ResultRow>> rankingRows(const RankingGrid &grid, QString *error) {
    // The copy lives in a folder of its own that nobody else writes to, and goes with it.
    QTemporaryDir folder;
    if (!folder.isValid()) {
        *error = QStringLiteral("无法建立排序打印所用的临时文件夹：") + folder.errorString();
        return std::nullopt;
    }
    DbError dbError;
    std::unique_ptr<TableDatabase> copy =
        TableDatabase::create(QDir(folder.path()).filePath(kCopyName), &dbError);
    if (!copy) {
        *error = dbError.text;
        return std::nullopt;
    }
    // The numeric columns are single, so the row number and every score are stored and read back
    // as float.
    if (!copy->execute(
            QStringLiteral(
                "create table[评审项目]([序号]single,[项目名称]text(60),[发布者]TEXT(60),") +
            QStringLiteral("[初审分]single,[附加分]single,[平均分]single,[最终分]single)"))) {
        *error = copy->lastError().text;
        return std::nullopt;
    }
    std::unique_ptr<TableRowSet> table = copy->openTable(kCopyTable);
    if (!table) {
        *error = copy->lastError().text;
        return std::nullopt;
    }

    const QStringList fields{QStringLiteral("序号"),   QStringLiteral("项目名称"),
                             QStringLiteral("发布者"), QStringLiteral("初审分"),
                             QStringLiteral("附加分"), QStringLiteral("平均分"),
                             QStringLiteral("最终分")};
    // Found by heading: the user may have moved the columns.
    QVector<int> columns;
    // Looked up once, then used for every row.
    for (const QString &field : fields)
        columns.append(grid.columnOf(field));
    // NumberRules::textValue reads an empty text as 0. So an empty score cell is stored as 0 and
    // prints as " 0", not blank.
    auto number = [](const QString &text) { return QVariant(float(NumberRules::textValue(text))); };
    // Grid row 0 is never copied; the other rows go in the order the grid shows them.
    for (int r = 1; r < grid.rowCount(); ++r) {
        const TableRowSet::FieldValues values{
            {fields[0], number(grid.text(r, columns[0]))},
            {fields[1], grid.text(r, columns[1])},
            {fields[2], grid.text(r, columns[2])},
            {fields[3], number(grid.text(r, columns[3]))},
            {fields[4], number(grid.text(r, columns[4]))},
            {fields[5], number(grid.text(r, columns[5]))},
            {fields[6], number(grid.text(r, columns[6]))},
        };
        if (!table->addRow(values)) {
            *error = table->lastError().text;
            return std::nullopt;
        }
    }

    QVector<ResultRow> rows;
    rows.reserve(grid.rowCount());
    // Positions 0 to 6 in the reader follow the order of fields.
    const bool read = table->forEachRow(fields, [&](const RowReader &row) {
        ResultRow result;
        // The row number goes through printedNumber directly, without the three-decimal rounding
        // the scores get: 3 prints as " 3".
        result.number =
            row.isNull(0) ? QString() : PrintLayout::printedNumber(row.value(0).toFloat());
        result.name = row.text(1);
        result.publisher = row.text(2);
        result.prior = scoreText(row.value(3));
        result.additional = scoreText(row.value(4));
        result.average = scoreText(row.value(5));
        result.finalScore = scoreText(row.value(6));
        rows.append(result);
    });
    if (!read) {
        *error = table->lastError().text;
        return std::nullopt;
    }
    // The row set is released before its database is closed.
    table.reset();
    copy->close();
    return rows;
}

bool RankingPrintout(const RankingGrid &grid, const QString &title, PrinterTarget &target,
                     MessageBoxes &boxes) {
    QString error;
    const std::optional<QVector<ResultRow>> rows = rankingRows(grid, &error);
    if (!rows) {
        reportError(boxes, error);
        return false;
    }
    return ResultsTablePrintout(*rows, title, target, boxes);
}

std::optional<QVector<ResultRow>> allResultsRows(ReviewDatabase &db, QString *error) {
    const std::optional<QVector<ReviewItem>> items = db.allItems();
    if (!items) {
        *error = db.lastError();
        return std::nullopt;
    }
    QVector<ResultRow> rows;
    rows.reserve(items->size());
    int number = 0;
    for (const ReviewItem &item : *items) {
        ResultRow row;
        // Numbers count from 1 in stored order and print like numbers elsewhere, so the first item
        // shows " 1".
        row.number = PrintLayout::printedNumber(++number);
        row.name = item.name.value_or(QString());
        row.publisher = item.publisher.value_or(QString());
        row.prior = PrintLayout::printedScore(item.priorScore);
        row.additional = PrintLayout::printedScore(item.additionalScore);
        row.average = PrintLayout::printedScore(item.averageScore);
        row.finalScore = PrintLayout::printedScore(item.finalScore);
        rows.append(row);
    }
    return rows;
}

bool AllResultsPrintout(ReviewDatabase &db, int position, const QString &title,
                        PrinterTarget &target, MessageBoxes &boxes) {
    QString error;
    const std::optional<QVector<ResultRow>> rows = allResultsRows(db, &error);
    bool printed = false;
    if (!rows)
        reportError(boxes, error);
    else
        printed = ResultsTablePrintout(*rows, title, target, boxes);
    // The scoring window goes on with the item it shows.
    if (!db.goToItem(position))
        reportError(boxes, db.lastError());
    return printed;
}

bool SingleResultPrintout(const PrintLayout::SingleResultInput &input, PrinterTarget &target,
                          MessageBoxes &boxes) {
    QString error;
    const std::optional<PrintDocument> document = PrintLayout::singleResult(input, &error);
    // A box that holds no number stops the printout before any printer is asked for.
    if (!document) {
        reportError(boxes, error);
        return false;
    }
    return printDocument(*document, target, boxes);
}
