#pragma once

#include <QString>
#include <QVector>

#include "jury/output/printdocument.h"

class MessageBoxes;
class PrinterTarget;
class RankingGrid;
class ReviewDatabase;

// The printouts of the results. Each reports its failures in an error box with the critical icon
// under the program's title, and returns true when a document reached the printer (or, with
// nothing to print, when nothing had to).

// The results table: A4 landscape, 20 rows a page; nothing at all for no rows.
bool ResultsTablePrintout(const QVector<ResultRow> &rows, const QString &title,
                          PrinterTarget &target, MessageBoxes &boxes);

// The ranking grid in its present order, columns found by their headings, copied through a
// temporary database in a private folder that is removed afterwards, also after a failure.
bool RankingPrintout(const RankingGrid &grid, const QString &title, PrinterTarget &target,
                     MessageBoxes &boxes);
// The rows RankingPrintout prints, read back from its temporary copy; empty with *error set on a
// storage failure.
std::optional<QVector<ResultRow>> rankingRows(const RankingGrid &grid, QString *error);

// Every item in table order, numbered from 1; afterwards the item at position is the current
// item of the database again.
bool AllResultsPrintout(ReviewDatabase &db, int position, const QString &title,
                        PrinterTarget &target, MessageBoxes &boxes);
// The rows AllResultsPrintout prints; empty with *error set on a storage failure.
std::optional<QVector<ResultRow>> allResultsRows(ReviewDatabase &db, QString *error);

// The single-result page of the item on display.
bool SingleResultPrintout(const PrintLayout::SingleResultInput &input, PrinterTarget &target,
                          MessageBoxes &boxes);

// Sends a laid-out document to the target, reporting failures.
bool printDocument(const PrintDocument &document, PrinterTarget &target, MessageBoxes &boxes);
