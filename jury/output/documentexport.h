#pragma once

#include <QDateTime>
#include <QString>
#include <QVector>
#include <functional>

class DocumentOpener;
class MessageBoxes;
class RankingGrid;
class ReviewDatabase;
struct ReviewItem;

// Where exported documents go: a new file in the user's documents folder for every export.
struct ExportPlace {
    QString folder;  // the documents folder
    QDateTime now;   // names the file
};

// The path of a new document: folder/评审结果-yyyymmdd-hhmmss.<suffix>, with -2, -3, … added
// when a file of that name exists already. Never the name of an existing file.
QString freshDocumentPath(const ExportPlace &place, const QString &suffix);

// The Word table's inputs: the boxes of the scoring window as they show their texts.
struct WordResultInput {
    QString themeLabel;
    QString itemName;
    QString publisher;
    QString highest;
    QString lowest;
    QString average;
    QString prior;
    QString additional;
    QString finalScore;
};

// Rows written so far of all rows, now and then during a long export; done == total while the
// finished rows are packed into the file.
using ExportProgress = std::function<void(int done, int total)>;

// Writes the workbook of all results: title in C2, headings in row 4, one row per item with its
// number in column A and its fields as the ranking grid shows them at opening, lines around every
// cell of the table. The file appears under path only when complete, and never replaces a file
// there. False with *error on failure.
bool writeResultsWorkbook(const QString &path, const QVector<ReviewItem> &items,
                          const QString &themeLabel, QString *error,
                          const ExportProgress &progress = {});
// Writes the Word document of the item on display: title paragraph and the 9 × 2 table.
bool writeResultDocument(const QString &path, const WordResultInput &input, QString *error);

// All items in table order to a new workbook, opened with the desktop's spreadsheet program.
// False with the text to show in *error; the path written (if any) in *written.
bool ExcelExport(ReviewDatabase &db, const QString &themeLabel, const ExportPlace &place,
                 DocumentOpener &opener, QString *error, QString *written = nullptr,
                 const ExportProgress &progress = {});
// The item on display to a new document, opened with the desktop's word processor. A failure is
// shown at once as an error box: the error number with a leading blank, then its text.
bool WordExport(const WordResultInput &input, const ExportPlace &place, DocumentOpener &opener,
                MessageBoxes &boxes, QString *written = nullptr);
