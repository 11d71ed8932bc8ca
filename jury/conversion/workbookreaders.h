#pragma once

// The file readers behind SpreadsheetSource. Each returns the worksheets of a file in file order,
// or an empty optional with a Chinese error text. The byte-array forms read a file's contents
// already in memory (the tests and the fuzzing targets use them).

#include <QByteArray>
#include <QString>
#include <QVector>
#include <optional>

#include "jury/conversion/spreadsheetsource.h"

namespace WorkbookReaders {

using Sheets = QVector<RawSheet>;

// Limits that keep a hostile or broken file from exhausting memory: cells beyond the last
// column a table can hold are ignored, rows beyond the last worksheet row and more filled cells
// than a worksheet can sensibly hold are refused.
constexpr int MaxColumns = 255;
constexpr int MaxRows = 1048576;
constexpr qint64 MaxCells = 4'000'000;
// Largest file read at all, and largest part of a zip package unpacked.
constexpr qint64 MaxFileBytes = 256LL * 1024 * 1024;
constexpr qint64 MaxPartBytes = 200LL * 1024 * 1024;

// .xls workbooks (Excel 97-2003 and 5.0/95), from the compound file or a bare record stream.
std::optional<Sheets> readXls(const QByteArray &contents, QString *error);
std::optional<Sheets> readXlsx(const QByteArray &contents, QString *error);
std::optional<Sheets> readOds(const QByteArray &contents, QString *error);
// sheetName: the file's name without its extension.
std::optional<Sheets> readCsv(const QByteArray &contents, const QString &sheetName, QString *error);
// The reader of the file's kind by its extension (.xls, .xlsx, .ods; any other is read as .csv).
std::optional<Sheets> readByName(const QByteArray &contents, const QString &fileName,
                                 QString *error);

// Collects the cells of one worksheet within the limits above.
class SheetBuilder {
public:
    explicit SheetBuilder(const QString &name) { m_sheet.name = name; }
    // Row and column are 0-based. False (with the error text set) once the sheet is too large;
    // a column beyond MaxColumns is ignored.
    bool set(qint64 row, qint64 column, const QVariant &value);
    QString error() const { return m_error; }
    RawSheet take() { return std::move(m_sheet); }
    RawSheet &sheet() { return m_sheet; }

private:
    RawSheet m_sheet;
    qint64 m_cells = 0;
    qsizetype m_width = 0;  // widest row so far, to size new rows at once
    QString m_error;
};

// The type code of a column guessed from its cells in rows firstRow to firstRow + 7: the kind
// most cells have; text when no cell is filled or when two kinds are equally frequent.
int guessColumnType(const QVector<QVector<QVariant>> &rows, qsizetype firstRow, int column);

// Error texts shared by the readers.
QString tooLargeText();
QString damagedText(const QString &detail);

// Date and time from a spreadsheet serial number (days since 1899-12-30, or since 1904-01-01 in
// the 1904 date system). A value without a fraction gives a QDate, a value below one a QTime,
// otherwise a QDateTime. Null for a value outside the years 100 to 9999.
QVariant serialDate(double serial, bool system1904);

// Whether text is a spreadsheet error value as a worksheet shows it (#DIV/0!, #N/A, ...). Error
// values read as empty cells in every format.
bool isErrorText(QStringView text);

// Whether a number format shows a date or a time: a built-in format by its index (14-22, 27-36,
// 45-47, 50-58), a custom one by its code.
bool isBuiltInDateFormat(int id);
bool isDateFormatCode(QString code);

}  // namespace WorkbookReaders
