/*
 * Turns the raw cells that the workbook readers produce into named, typed tables and serves them
 * through MemorySpreadsheet. open() checks the path's extension, existence and size, then reads
 * the whole file. It passes the bytes to readByName(), which picks a reader by extension, and runs
 * buildTable() on each raw sheet. buildTable() takes row 0 as column names, trims trailing empty
 * rows and cells, and asks guessColumnType() for each column's type; that function counts kinds
 * from kindOf() over at most GuessRows data rows. SheetBuilder::set() fills a RawSheet within the
 * size limits, and serialDate() and the format tests turn stored numbers and number formats into
 * cell values.
 */
#include "spreadsheetsource.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTime>
#include <array>
#include <cmath>

#include "jury/conversion/workbookreaders.h"

namespace ColumnType {

// Maps a type code to its display name; a code outside the listed cases gives an empty string,
// which is the unknown-code result the header promises.
QString typeName(int code) {
    switch (code) {
        case 2:
            return QStringLiteral("整型");
        case 3:
            return QStringLiteral("长整型");
        case 4:
            return QStringLiteral("单精度型");
        case 5:
            return QStringLiteral("双精度型");
        case 6:
            return QStringLiteral("货币型");
        case 7:
            return QStringLiteral("日期型");
        case 11:
            return QStringLiteral("逻辑型");
        case 17:
            return QStringLiteral("字节型");
        case 72:
            return QStringLiteral("自动编号");
        case 131:
            return QStringLiteral("小数型");
        case 202:
            return QStringLiteral("字符型");
        case 203:
            return QStringLiteral("备注型");
        case 204:
            return QStringLiteral("二进制");
        case 205:
            return QStringLiteral("OLE 对象");
        default:
            return QString();
    }
}

// Only Text and Boolean have sizes of their own; every other code, Number and Date included,
// reports 8, so an unlisted code also gets 8 rather than an error.
int definedSize(int code) {
    switch (code) {
        case Text:
            return 255;
        case Boolean:
            return 2;
        default:
            return 8;
    }
}

}  // namespace ColumnType

namespace {

// Kinds counted when guessing a column type; KindCount sizes both the count array and the code
// table in guessColumnType, so a new kind must come before it and be added to both.
enum Kind { KText, KNumber, KDate, KBoolean, KindCount };

// Classifies by the stored QVariant type: int, long long and double all count as numbers, any date
// or time type as a date, and everything else, null and strings included, as text.
int kindOf(const QVariant &value) {
    switch (value.typeId()) {
        case QMetaType::Double:
        case QMetaType::Int:
        case QMetaType::LongLong:
            return KNumber;
        case QMetaType::QDate:
        case QMetaType::QDateTime:
        case QMetaType::QTime:
            return KDate;
        case QMetaType::Bool:
            return KBoolean;
        default:
            return KText;
    }
}

// A string of spaces is not empty and counts as a filled cell.
bool isEmptyCell(const QVariant &value) {
    return value.isNull() || (value.typeId() == QMetaType::QString && value.toString().isEmpty());
}

// Numbers go through double with 15 significant digits, so 0.1 gives "0.1" and 1e20 gives "1e+20".
QString headerTextOf(const QVariant &value) {
    switch (kindOf(value)) {
        case KNumber:
            return QString::number(value.toDouble(), 'g', 15);
        case KDate:
            if (value.typeId() == QMetaType::QDate)
                return value.toDate().toString(Qt::ISODate);
            if (value.typeId() == QMetaType::QTime)
                return value.toTime().toString(Qt::ISODate);
            return value.toDateTime().toString(Qt::ISODate);
        case KBoolean:
            return value.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        default:
            return value.toString();
    }
}

}  // namespace

// buildTable also uses this for header names, so a column named by a number cell gets the same
// text a data cell would show.
QString cellText(const QVariant &value) {
    return headerTextOf(value);
}

namespace {

// Counts cells up to the last filled one, so trailing empty cells do not widen the table; a row of
// only empty cells gives 0.
int usedWidth(const QVector<QVariant> &row) {
    int width = row.size();
    while (width > 0 && isEmptyCell(row[width - 1]))
        --width;
    return width;
}

}  // namespace

// Exact, case-sensitive linear search; the first column with that name wins, and -1 means none.
int SheetTable::columnIndex(const QString &columnName) const {
    for (int i = 0; i < columns.size(); ++i) {
        if (columns[i].name == columnName)
            return i;
    }
    return -1;
}

// Rows may be shorter than the column list, so a column past a row's end reads as null instead of
// going out of range.
QVariant SheetTable::value(int row, int column) const {
    if (row < 0 || row >= rows.size() || column < 0 || column >= rows[row].size())
        return QVariant();
    return rows[row][column];
}

// Works in four passes: find the last data row, find the widest used row up to it, name the
// columns from row 0, then copy and trim the data rows and guess each column's type from them.
SheetTable buildTable(const RawSheet &raw) {
    SheetTable table;
    table.name = raw.name;
    const int rowCount = raw.cells.size();
    // Trailing rows without any filled cell are not data rows.
    int lastRow = rowCount;
    // The loop stops at 1, so the heading row stays even when it is blank; with rows 0 to 4 where
    // rows 3 and 4 are empty, lastRow ends at 3 and rows 1 and 2 become data.
    while (lastRow > 1 && usedWidth(raw.cells[lastRow - 1]) == 0)
        --lastRow;
    int width = 0;
    // The width includes the heading row, so a heading wider than every data row still gives named
    // columns.
    for (int r = 0; r < lastRow; ++r)
        width = std::max(width, usedWidth(raw.cells[r]));

    const QVector<QVariant> heading = rowCount > 0 ? raw.cells[0] : QVector<QVariant>();
    QSet<QString> taken;
    for (int c = 0; c < width; ++c) {
        SheetColumn column;
        const QVariant cell = c < heading.size() ? heading[c] : QVariant();
        // A missing or empty heading cell is named F plus its 1-based position, so column index 2
        // becomes F3.
        column.name = isEmptyCell(cell) ? QStringLiteral("F%1").arg(c + 1) : cellText(cell);
        // A repeated name gets its 1-based position appended: headings "Name", "Name" give "Name"
        // and "Name2".
        if (taken.contains(column.name))
            column.name += QString::number(c + 1);
        taken.insert(column.name);
        table.columns.append(column);
    }

    // lastRow is 0 for a sheet with no rows at all, which would make the reserve count -1; hence
    // the clamp.
    table.rows.reserve(std::max(0, lastRow - 1));
    for (int r = 1; r < lastRow; ++r) {
        QVector<QVariant> row = raw.cells[r];
        // Rows are cut to the table width but never padded; a shorter row stays short and reads as
        // null past its end.
        if (row.size() > width)
            row.resize(width);
        table.rows.append(std::move(row));
    }

    for (int c = 0; c < width; ++c) {
        // Guessing starts at index 0 of table.rows, which is already the first data row because
        // the heading was left out above.
        table.columns[c].typeCode = WorkbookReaders::guessColumnType(table.rows, 0, c);
        table.columns[c].definedSize = ColumnType::definedSize(table.columns[c].typeCode);
    }
    return table;
}

QStringList MemorySpreadsheet::sheetNames() const {
    QStringList names;
    for (const SheetTable &table : m_sheets)
        names.append(table.name);
    return names;
}

const SheetTable *MemorySpreadsheet::sheet(const QString &name) const {
    for (const SheetTable &table : m_sheets) {
        if (table.name == name)
            return &table;
    }
    return nullptr;
}

// Checks run from cheapest to costliest: extension, existence and readability, size, then the read
// itself, so a file over MaxFileBytes is refused without being loaded.
std::unique_ptr<SpreadsheetSource> SpreadsheetSource::open(const QString &path,
                                                           QString *errorText) {
    const QFileInfo info(path);
    const QString suffix = info.suffix().toLower();
    auto fail = [&](const QString &detail) -> std::unique_ptr<SpreadsheetSource> {
        if (errorText)
            *errorText = QStringLiteral("无法打开文件“%1”。\n\n%2").arg(info.fileName(), detail);
        return nullptr;
    };
    // Only these four suffixes pass, so readByName's fallback to CSV only ever sees .csv files
    // when called from here.
    if (suffix != QLatin1String("xls") && suffix != QLatin1String("xlsx") &&
        suffix != QLatin1String("ods") && suffix != QLatin1String("csv"))
        return fail(
            QStringLiteral("只能转换Excel工作簿（.xls、.xlsx）、OpenDocument电子表格（."
                           "ods）和CSV文本文件（.csv）。"));
    if (!info.isFile() || !info.isReadable())
        return fail(QStringLiteral("文件不存在，或没有读取它的权限。"));
    if (info.size() > WorkbookReaders::MaxFileBytes)
        return fail(WorkbookReaders::tooLargeText());

    QString error;
    std::optional<WorkbookReaders::Sheets> sheets;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("文件不存在，或没有读取它的权限。"));
    const QByteArray contents = file.readAll();
    // readAll() does not report failure itself; the device error checked afterwards tells a failed
    // read from an empty file.
    if (file.error() != QFileDevice::NoError)
        return fail(QStringLiteral("读取文件时出错：%1").arg(file.errorString()));
    sheets = WorkbookReaders::readByName(contents, info.fileName(), &error);
    if (!sheets)
        return fail(error);
    // A reader may succeed with zero sheets; that is refused here, so a returned source always
    // holds at least one table.
    if (sheets->isEmpty())
        return fail(QStringLiteral("文件中没有工作表。"));
    QVector<SheetTable> tables;
    tables.reserve(sheets->size());
    for (const RawSheet &raw : *sheets)
        tables.append(buildTable(raw));
    return std::make_unique<MemorySpreadsheet>(std::move(tables));
}

namespace WorkbookReaders {

// Counts the kinds of filled cells in at most GuessRows rows from firstRow, skipping empty cells
// and rows too short to reach the column, then picks the most frequent kind.
int guessColumnType(const QVector<QVector<QVariant>> &rows, qsizetype firstRow, int column) {
    std::array<int, KindCount> counts{};
    for (qsizetype r = firstRow; r < rows.size() && r < firstRow + ColumnType::GuessRows; ++r) {
        if (column < rows[r].size() && !isEmptyCell(rows[r][column]))
            ++counts[kindOf(rows[r][column])];
    }
    int best = KText;
    int bestCount = 0;
    bool tied = false;
    // A tie only counts against the current leader: counts text 2, number 2, date 4 end with date
    // because date's larger count clears the flag, while text 3, number 3 end with text.
    for (int k = 0; k < KindCount; ++k) {
        if (counts[k] > bestCount) {
            best = k;
            bestCount = counts[k];
            tied = false;
        } else if (counts[k] == bestCount && bestCount > 0) {
            tied = true;
        }
    }
    if (tied || bestCount == 0)
        best = KText;
    // Indexed by Kind, so its order must match the enum.
    static const int codes[KindCount] = {ColumnType::Text, ColumnType::Number, ColumnType::Date,
                                         ColumnType::Boolean};
    return codes[best];
}

bool SheetBuilder::set(qint64 row, qint64 column, const QVariant &value) {
    // The error is sticky: once it is set, every later call fails at once, so a reader can keep
    // calling and check error() at the end.
    if (!m_error.isEmpty())
        return false;
    // Negative positions and rows from MaxRows up are refused as too large, while columns from
    // MaxColumns up and null values are dropped without counting toward MaxCells.
    if (row < 0 || column < 0 || row >= MaxRows) {
        m_error = tooLargeText();
        return false;
    }
    if (column >= MaxColumns || value.isNull())
        return true;
    // The count grows before the check, so the call that would make it MaxCells + 1 is the one
    // refused.
    if (++m_cells > MaxCells) {
        m_error = tooLargeText();
        return false;
    }
    auto &rows = m_sheet.cells;
    if (rows.size() <= row)
        rows.resize(row + 1);
    QVector<QVariant> &cells = rows[row];
    // A new row is reserved to the widest width seen so far, so later cells in it usually do not
    // reallocate.
    if (cells.isEmpty())
        cells.reserve(std::max<qsizetype>(m_width, column + 1));
    if (cells.size() <= column)
        cells.resize(column + 1);
    m_width = std::max<qsizetype>(m_width, cells.size());
    cells[column] = value;
    return true;
}

QString tooLargeText() {
    return QStringLiteral("文件中的工作表过大，超出了本系统能够读取的范围。");
}

QString damagedText(const QString &detail) {
    return QStringLiteral("文件已损坏或不完整，无法读取（%1）。").arg(detail);
}

// Takes the code by value because it strips parts from its own copy. The elapsed-time test runs
// first because the bracket removal below would delete [h], [mm] and [ss].
bool isDateFormatCode(QString code) {
    static const QRegularExpression quoted(QStringLiteral("\"[^\"]*\"|\\\\.|_.|\\*."));
    static const QRegularExpression bracket(QStringLiteral("\\[[^\\]]*\\]"));
    static const QRegularExpression elapsed(QStringLiteral("\\[(h+|m+|s+)\\]"),
                                            QRegularExpression::CaseInsensitiveOption);
    if (elapsed.match(code).hasMatch())
        return true;
    // Quoted literals, backslash escapes and the characters after _ and * are removed first, so a
    // literal d in quotes or after a backslash is not taken as a date letter. Then the brackets
    // go, then the word General, whose e would otherwise match.
    code.remove(quoted);
    code.remove(bracket);
    code.remove(QStringLiteral("General"), Qt::CaseInsensitive);
    // Any remaining d, m, y, h or s in either case marks a date: "yyyy-mm-dd" is true, "0.00E+00"
    // is false because its E is followed by +, and "[Red]0.00" is false once the bracket is gone.
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar next = i + 1 < code.size() ? code[i + 1] : QChar();
        switch (code[i].toLower().unicode()) {
            case 'd':
            case 'm':
            case 'y':
            case 'h':
            case 's':
                return true;
            case 'e':
                // E+ and E- are a scientific number's exponent; e alone is the era year.
                if (next != QLatin1Char('+') && next != QLatin1Char('-'))
                    return true;
                break;
            default:
                break;
        }
    }
    return false;
}

// Exact, case-sensitive match against the listed texts; "#n/a" or a text with surrounding spaces
// is not an error.
bool isErrorText(QStringView text) {
    static const char *const errors[] = {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!",
                                         "#NAME?", "#NUM!",   "#N/A"};
    for (const char *error : errors) {
        if (text == QLatin1StringView(error))
            return true;
    }
    return false;
}

// Inclusive index ranges; any other index, custom formats included, gives false here and is judged
// by its code instead.
bool isBuiltInDateFormat(int id) {
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
           (id >= 50 && id <= 58);
}

QVariant serialDate(double serial, bool system1904) {
    // NaN, infinity and day counts far outside the supported years are rejected before any date
    // arithmetic is attempted.
    if (!std::isfinite(serial))
        return QVariant();
    const QDate epoch = system1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    double days = std::floor(serial);
    if (days < -1e6 || days > 4e6)
        return QVariant();
    // Milliseconds of the day, rounded so that 0.5 is 12:00:00 exactly.
    qint64 ms = qint64(std::llround((serial - days) * 86400000.0));
    // Rounding can reach a full day, as with 1.9999999999: the time wraps to 0 and the day moves
    // on, so that value and 2.0 give the same date.
    if (ms >= 86400000) {
        ms -= 86400000;
        days += 1;
    }
    // The 1900 date system counts a 29 February 1900 that never was: serials 1 to 59 lie one day
    // later than the days since 1899-12-30.
    const bool beforeLeapDay = !system1904 && days >= 1 && days < 60;
    const QDate date = epoch.addDays(qint64(days) + (beforeLeapDay ? 1 : 0));
    if (!date.isValid() || date.year() < 100 || date.year() > 9999)
        return QVariant();
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(ms));
    // In the 1900 system a serial below one is a time alone, so 0.25 gives 06:00. In the 1904
    // system it stays a datetime on 1904-01-01, and a serial of exactly 0 gives the bare epoch
    // date.
    if (days == 0 && ms > 0 && !system1904)
        return time;
    if (ms == 0)
        return date;
    return QDateTime(date, time);
}

}  // namespace WorkbookReaders

// Dispatches by lower-cased suffix; anything other than xls, xlsx and ods is read as CSV. The CSV
// sheet is named by completeBaseName, so "a.b.csv" gives a sheet called "a.b".
std::optional<WorkbookReaders::Sheets> WorkbookReaders::readByName(const QByteArray &contents,
                                                                   const QString &fileName,
                                                                   QString *error) {
    const QFileInfo info(fileName);
    const QString suffix = info.suffix().toLower();
    if (suffix == QLatin1String("xls"))
        return readXls(contents, error);
    if (suffix == QLatin1String("xlsx"))
        return readXlsx(contents, error);
    if (suffix == QLatin1String("ods"))
        return readOds(contents, error);
    return readCsv(contents, info.completeBaseName(), error);
}
