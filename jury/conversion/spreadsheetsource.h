#pragma once

// Reading a list of review items from a spreadsheet file: .xls workbooks, .xlsx workbooks, .ods
// spreadsheets and .csv text files. Every worksheet is seen as a table: its first row names the
// columns, every further row is a data row. Each column gets a type code and a defined size
// guessed from its first data rows, the way the Jet Excel driver does, so that the conversion
// dialog lists and checks the columns as users of that driver know them.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <memory>

// Type codes of a column (OLE DB / ADO data types) and their defined sizes.
namespace ColumnType {
constexpr int Text = 202;    // 字符型, size 255
constexpr int Number = 5;    // 双精度型, size 8
constexpr int Date = 7;      // 日期型, size 8
constexpr int Boolean = 11;  // 逻辑型, size 2
// How many data rows decide a column's type.
constexpr int GuessRows = 8;
// The type name shown for a code ("字符型", "双精度型", ...); empty for an unknown code.
QString typeName(int code);
// The defined size reported for the four guessed types.
int definedSize(int code);
}  // namespace ColumnType

struct SheetColumn {
    QString name;
    int typeCode = ColumnType::Text;
    int definedSize = 255;
};

// One worksheet read as a table. Values are QString (text), double (number), QDate / QDateTime /
// QTime (date and time), bool (boolean) or null (empty cell). A cell keeps its own kind even
// where the column's guessed type differs, so that no value is lost.
struct SheetTable {
    QString name;
    QVector<SheetColumn> columns;
    QVector<QVector<QVariant>> rows;  // each row as wide as columns, or shorter (missing = null)

    int columnIndex(const QString &columnName) const;
    QVariant value(int row, int column) const;
};

// The cells of one worksheet as the file holds them, before the first row is taken as names.
struct RawSheet {
    QString name;
    QVector<QVector<QVariant>> cells;
};

// Turns raw cells into a table: names from the first row (an empty name becomes F1, F2, ... by
// position, a repeated name gets the column's position added), the data rows without the trailing
// empty ones, each column's type guessed from its first eight data rows (the type most cells
// have; text when no cell is filled or when two types are equally frequent).
SheetTable buildTable(const RawSheet &raw);

// A workbook opened for the conversion: its worksheet names in file order and each worksheet's
// table.
class SpreadsheetSource {
public:
    virtual ~SpreadsheetSource() = default;
    virtual QStringList sheetNames() const = 0;
    // The worksheet of that name, or null when there is none.
    virtual const SheetTable *sheet(const QString &name) const = 0;

    // Reads the file at path by its extension (.xls, .xlsx, .ods, .csv, in any letter case).
    // Returns null with a Chinese *errorText when the file cannot be read, is not what its name
    // says, is password-protected, truncated or malformed. The file is only read, never changed.
    static std::unique_ptr<SpreadsheetSource> open(const QString &path, QString *errorText);
};

// Source of a workbook already read into memory (also what open() returns).
class MemorySpreadsheet : public SpreadsheetSource {
public:
    explicit MemorySpreadsheet(QVector<SheetTable> sheets) : m_sheets(std::move(sheets)) {}
    QStringList sheetNames() const override;
    const SheetTable *sheet(const QString &name) const override;

private:
    QVector<SheetTable> m_sheets;
};

// The text of a cell as a worksheet shows it: numbers with up to fifteen significant digits,
// dates as yyyy-MM-dd (with the time when it has one), booleans as TRUE or FALSE.
QString cellText(const QVariant &value);
