#pragma once

#include "shared/db/dberror.h"
#include "shared/db/fieldinfo.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct DbConnection;
struct sqlite3_stmt;

// The current row of a pass through a table (TableRowSet::forEachRow); columns are numbered in the
// order of the fields asked for.
class RowReader {
public:
    bool isNull(int column) const;
    // Null QVariant for null; typed as TableRowSet::value() reads.
    QVariant value(int column) const;
    // The column as text; a null QString for null.
    QString text(int column) const;

private:
    friend class TableRowSet;
    RowReader(sqlite3_stmt *statement, const FieldType *types)
        : m_statement(statement), m_types(types) {}
    sqlite3_stmt *m_statement;
    const FieldType *m_types;
};

// An updatable view of a whole table in table order (the order rows were added; a delete closes
// the gap). Positions are 0-based. Values read: null QVariant for a field never written; Text and
// Memo as QString, Single as float, Double as double, Byte/Integer/Long as int, YesNo as bool,
// Date as QDateTime. Every write reaches the file before the call returns.
class TableRowSet {
public:
    using FieldValues = std::vector<std::pair<QString, QVariant>>;

    ~TableRowSet();
    TableRowSet(const TableRowSet &) = delete;
    TableRowSet &operator=(const TableRowSet &) = delete;

    QString tableName() const { return m_table; }
    const QVector<FieldInfo> &fields() const { return m_fields; }
    QStringList fieldNames() const;
    int fieldIndex(const QString &name) const;  // -1 when missing

    // --- position ---
    int rowCount();
    int position() const { return m_pos; }  // -1 before the first row, rowCount() after the last
    bool bof() const;
    bool eof() const;
    bool moveFirst();
    bool moveNext();
    bool movePrevious();
    bool moveLast();
    // Moves to the row n places from the first (n = 0 is the first row).
    bool move(int n);

    // --- reading the current row ---
    // Empty optional on error (no current row, unknown field); a null QVariant for null.
    std::optional<QVariant> value(const QString &field);
    std::optional<QVariant> value(int fieldIndex);
    // Every field of the current row, in field order.
    std::optional<QVector<QVariant>> values();

    // --- reading many rows in one pass ---
    // The given fields of every row in table order; with filterField set, only rows whose
    // filterField equals filterValue exactly.
    std::optional<QVector<QVector<QVariant>>> readRows(const QStringList &fields,
                                                       const QString &filterField = QString(),
                                                       const QVariant &filterValue = QVariant());
    // The same, handing each row to visit instead of collecting the rows; visit must not use this
    // row set. The fastest way through a large table.
    bool forEachRow(const QStringList &fields, const std::function<void(const RowReader &)> &visit,
                    const QString &filterField = QString(),
                    const QVariant &filterValue = QVariant());
    // Moves to the first row in table order whose field equals value exactly. Returns its position,
    // -1 when there is none (the position is then unchanged), or empty on error.
    std::optional<int> findFirst(const QString &field, const QVariant &value);

    // --- writing ---
    // Starts a new row (addNew) or a change of the current row (edit); setValue checks each value
    // against its field at once; update() writes the buffer. After update() of a new row that row
    // is current. cancelUpdate() drops the buffer.
    bool addNew();
    bool edit();
    bool setValue(const QString &field, const QVariant &value);
    bool update();
    void cancelUpdate();
    bool editing() const { return m_editMode != EditMode::None; }
    // The same in one call.
    bool addRow(const FieldValues &values);
    bool updateCurrent(const FieldValues &values);
    // Appends many rows, as addRow() each, with the statement prepared once (a bulk import; run
    // it inside TableDatabase::inTransaction). A row with a value its field refuses is passed to
    // refused (its index and the error) and left out. False when the engine fails: the rows
    // written so far are then for the transaction to take back. The last row written is current.
    bool addRows(const std::vector<FieldValues> &rows,
                 const std::function<void(size_t, const DbError &)> &refused);
    // The same for count rows that row(index) gives one at a time (its result is read before
    // the next call), so that a large import needs no second copy of its rows.
    bool addRows(size_t count, const std::function<const FieldValues &(size_t)> &row,
                 const std::function<void(size_t, const DbError &)> &refused);
    // Removes the current row; the next row (if any) becomes current.
    bool deleteCurrent();

    const DbError &lastError() const { return m_error; }

private:
    friend class TableDatabase;
    TableRowSet(std::shared_ptr<DbConnection> connection, const QString &table,
                QVector<FieldInfo> fields);
    enum class EditMode { None, AddNew, Edit };

    bool fail(const DbError &error);
    bool checkOpen();
    bool ensureFresh();
    bool reloadRowIds();
    bool loadCurrentRow();
    bool requireCurrent();
    std::optional<QVariant> convertValue(int fieldIndex, const QVariant &value);
    bool setValuesAndUpdate(const FieldValues &values);
    void changed();

    std::shared_ptr<DbConnection> m_conn;
    QString m_table;
    QString m_quotedTable;
    QVector<FieldInfo> m_fields;
    std::vector<qint64> m_rowIds;
    quint64 m_version = ~quint64(0);
    int m_pos = -1;
    bool m_rowLoaded = false;
    QVector<QVariant> m_row;
    EditMode m_editMode = EditMode::None;
    std::vector<std::pair<int, QVariant>> m_buffer;
    DbError m_error;
};
