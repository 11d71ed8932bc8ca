/*
 * Implements TableRowSet, a cursor over one table. It keeps the table's rowids in ascending order
 * in m_rowIds and a position m_pos into them, where -1 is before the first row and size() is after
 * the last. Positioned calls go through ensureFresh(), which compares the connection's version for
 * the table with m_version and reloads the rowid list when it differs; this row set's own writes
 * use changed() to raise that version and adopt it. Values are read lazily into m_row by
 * loadCurrentRow(), and every written or searched value first passes convertValue(), which shapes
 * a QVariant to the field's Jet type or refuses it. Single edits follow addNew() or edit(), then
 * setValue() into m_buffer, then update(). forEachRow() reads without the cursor, and addRows()
 * inserts many rows sharing one prepared statement per set of named fields.
 */
#include "shared/db/tablerowset.h"

#include "shared/db/dbconnection.h"
#include "shared/db/statementguard.h"

#include <sqlite3.h>

#include <QDateTime>
#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// Dates are stored as local-time text in this form. A time with no date therefore reads back as
// 1899-12-30T08:30:00.
const QString dateFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss");

// Jet's day zero: a time without a date is stored on it.
QDate jetZeroDate() {
    return QDate(1899, 12, 30);
}

QVariant fromColumn(sqlite3_stmt *statement, int column, FieldType type) {
    // The stored SQLite type decides only null and, for Date, text versus number. Otherwise the
    // field's type picks the sqlite3_column_* call, and that call converts whatever is stored.
    const int stored = sqlite3_column_type(statement, column);
    if (stored == SQLITE_NULL)
        return QVariant();
    switch (type) {
        case FieldType::Text:
        case FieldType::Memo:
            return columnText(statement, column);
        case FieldType::Single:
            // Single is narrowed to float, so a stored 0.1 comes back as the float nearest to 0.1.
            return QVariant(float(sqlite3_column_double(statement, column)));
        case FieldType::Double:
            return QVariant(sqlite3_column_double(statement, column));
        case FieldType::Byte:
        case FieldType::Integer:
        case FieldType::Long:
            return QVariant(int(sqlite3_column_int64(statement, column)));
        case FieldType::YesNo:
            // Any non-zero number, including Jet's -1, reads as true.
            return QVariant(sqlite3_column_int64(statement, column) != 0);
        case FieldType::Date:
            if (stored == SQLITE_TEXT) {
                // Text that does not parse as an ISO date and time reads as null instead of
                // failing.
                QDateTime when = QDateTime::fromString(columnText(statement, column), Qt::ISODate);
                return when.isValid() ? QVariant(when) : QVariant();
            } else {
                // A day count as Jet keeps it.
                const double days = sqlite3_column_double(statement, column);
                // The day count is turned into whole milliseconds after day zero. For example, 1.5
                // days is 129600000 ms, giving 1899-12-31 12:00.
                return QDateTime(jetZeroDate(), QTime(0, 0))
                    .addMSecs(qint64(std::llround(days * 86400000.0)));
            }
    }
    return QVariant();
}

// Values of these types are parsed as text by convertValue instead of being converted by QVariant.
bool isTextual(const QVariant &value) {
    return value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray ||
           value.typeId() == QMetaType::QChar;
}

}  // namespace

bool RowReader::isNull(int column) const {
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

QVariant RowReader::value(int column) const {
    // m_types is filled by forEachRow and lines up with the selected columns, not with the table's
    // fields.
    return fromColumn(m_statement, column, m_types[column]);
}

QString RowReader::text(int column) const {
    // A null column gives a null QString. Otherwise this is columnText of the raw column, whatever
    // the field's type.
    if (isNull(column))
        return QString();
    return columnText(m_statement, column);
}

TableRowSet::TableRowSet(std::shared_ptr<DbConnection> connection, const QString &table,
                         QVector<FieldInfo> fields)
    : m_conn(std::move(connection)),
      m_table(table),
      m_quotedTable(quoteIdentifier(table)),
      m_fields(std::move(fields)) {
    // Position 0 on an empty list counts as both bof and eof. When the first reload keeps no row,
    // the clamp leaves it at 0, the first row.
    m_pos = 0;
}

TableRowSet::~TableRowSet() = default;

QStringList TableRowSet::fieldNames() const {
    QStringList names;
    for (const FieldInfo &field : m_fields)
        names << field.name;
    return names;
}

// Field names match case-insensitively, and the first match wins.
int TableRowSet::fieldIndex(const QString &name) const {
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool TableRowSet::fail(const DbError &error) {
    m_error = error;
    return false;
}

void TableRowSet::changed() {
    // The bump makes other row sets of the connection reload. Taking the new version as this row
    // set's own avoids a needless reload here. The cached row is dropped because the write may
    // have changed it.
    m_conn->bump(m_table);
    m_version = m_conn->version(m_table);
    m_rowLoaded = false;
}

// The ids are read into a new vector and swapped in only on success, so a failed read leaves the
// old list and position in place.
bool TableRowSet::reloadRowIds() {
    sqlite3_stmt *statement = m_conn->prepare(
        QStringLiteral("select rowid from %1 order by rowid").arg(m_quotedTable), &m_error);
    if (!statement)
        return false;
    StatementGuard guard(statement);
    std::vector<qint64> ids;
    ids.reserve(m_rowIds.size());
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
        ids.push_back(sqlite3_column_int64(statement, 0));
    if (rc != SQLITE_DONE)
        return fail(m_conn->engineError(rc));
    m_rowIds.swap(ids);
    return true;
}

bool TableRowSet::checkOpen() {
    // The last error is cleared first, so a call that succeeds leaves no stale error behind.
    m_error = DbError();
    if (!m_conn->isOpen())
        return fail(m_conn->closedError());
    return m_conn->checkFileInPlace(&m_error);
}

// Picks up changes made through other row sets of this connection, keeping the current row when
// it still exists.
bool TableRowSet::ensureFresh() {
    if (!checkOpen())
        return false;
    if (!m_conn->checkOtherWriters(&m_error))
        return false;
    const quint64 version = m_conn->version(m_table);
    // When the version is unchanged, the list and position stand as they are.
    if (version == m_version)
        return true;
    // A row counts as current only when the list was loaded before (m_version is not all ones) and
    // m_pos points into it.
    const bool hadRow = m_version != ~quint64(0) && m_pos >= 0 && m_pos < int(m_rowIds.size());
    const qint64 currentId = hadRow ? m_rowIds[size_t(m_pos)] : 0;
    if (!reloadRowIds())
        return false;
    m_version = version;
    m_rowLoaded = false;
    if (hadRow) {
        // lower_bound puts the cursor on the same rowid if it survived, else on the next higher
        // one. For example, with ids 3,5,9 and 5 current, a new list 3,9 gives position 1 on rowid
        // 9. If 9 was current and is gone, the position becomes 2, which is eof.
        auto it = std::lower_bound(m_rowIds.begin(), m_rowIds.end(), currentId);
        m_pos = int(it - m_rowIds.begin());
    }
    // The clamp keeps the position within -1..size when the table shrank; position 7 in a list now
    // 4 long becomes 4, which is eof.
    m_pos = std::clamp(m_pos, -1, int(m_rowIds.size()));
    return true;
}

int TableRowSet::rowCount() {
    // -1 means the check failed, and m_error holds why.
    if (!ensureFresh())
        return -1;
    return int(m_rowIds.size());
}

bool TableRowSet::bof() const {
    // bof and eof read only the cached list without refreshing, so they reflect the list as of the
    // last call that refreshed it.
    return m_rowIds.empty() || m_pos < 0;
}
bool TableRowSet::eof() const {
    return m_rowIds.empty() || m_pos >= int(m_rowIds.size());
}

bool TableRowSet::requireCurrent() {
    if (!ensureFresh())
        return false;
    if (m_pos < 0 || m_pos >= int(m_rowIds.size()))
        return fail(
            {DbErrorKind::NoCurrentRow, QStringLiteral("表“%1”中没有当前记录。").arg(m_table)});
    return true;
}

bool TableRowSet::moveFirst() {
    // moveFirst relies on move() for the refresh and for the empty-table error.
    return move(0);
}

bool TableRowSet::moveLast() {
    if (!ensureFresh())
        return false;
    // On an empty table this asks move() for row -1, which it refuses with NoCurrentRow.
    return move(int(m_rowIds.size()) - 1);
}

bool TableRowSet::moveNext() {
    if (!ensureFresh())
        return false;
    // A step from the last row reaches size(), the eof position, without error; only a step from
    // eof itself fails.
    if (eof())
        return fail({DbErrorKind::NoCurrentRow,
                     QStringLiteral("表“%1”已经到达最后一条记录之后。").arg(m_table)});
    ++m_pos;
    m_rowLoaded = false;
    return true;
}

bool TableRowSet::movePrevious() {
    if (!ensureFresh())
        return false;
    if (bof())
        return fail({DbErrorKind::NoCurrentRow,
                     QStringLiteral("表“%1”已经到达第一条记录之前。").arg(m_table)});
    // A step back from row 0 gives -1, the bof position.
    --m_pos;
    m_rowLoaded = false;
    return true;
}

bool TableRowSet::move(int n) {
    if (!ensureFresh())
        return false;
    // Any pending add or edit is dropped, even when n is then refused.
    cancelUpdate();
    // n counts from 0 and the message counts from 1, so move(5) on 5 rows reports record 6 of 5.
    if (n < 0 || n >= int(m_rowIds.size()))
        return fail(
            {DbErrorKind::NoCurrentRow, QStringLiteral("表“%1”中没有第 %2 条记录（共 %3 条）。")
                                            .arg(m_table)
                                            .arg(n + 1)
                                            .arg(m_rowIds.size())});
    m_pos = n;
    m_rowLoaded = false;
    return true;
}

bool TableRowSet::loadCurrentRow() {
    if (!requireCurrent())
        return false;
    // The cached row stays valid until a move, a write or a reload clears m_rowLoaded.
    if (m_rowLoaded)
        return true;
    QStringList columns;
    for (const FieldInfo &field : std::as_const(m_fields))
        columns << quoteIdentifier(field.name);
    // Columns are listed in m_fields order, so result column i is field i.
    sqlite3_stmt *statement =
        m_conn->prepare(QStringLiteral("select %1 from %2 where rowid=?")
                            .arg(columns.join(QLatin1Char(',')), m_quotedTable),
                        &m_error);
    if (!statement)
        return false;
    StatementGuard guard(statement);
    sqlite3_bind_int64(statement, 1, m_rowIds[size_t(m_pos)]);
    const int rc = sqlite3_step(statement);
    // DONE means the listed rowid is gone although no version change was seen.
    if (rc == SQLITE_DONE)
        return fail(
            {DbErrorKind::NoCurrentRow, QStringLiteral("表“%1”的当前记录已被删除。").arg(m_table)});
    if (rc != SQLITE_ROW)
        return fail(m_conn->engineError(rc));
    m_row.resize(m_fields.size());
    for (int i = 0; i < m_fields.size(); ++i)
        m_row[i] = fromColumn(statement, i, m_fields.at(i).type);
    m_rowLoaded = true;
    return true;
}

std::optional<QVariant> TableRowSet::value(const QString &field) {
    const int index = fieldIndex(field);
    if (index < 0) {
        fail({DbErrorKind::FieldMissing,
              QStringLiteral("表“%1”中没有字段“%2”。").arg(m_table, field)});
        return std::nullopt;
    }
    return value(index);
}

std::optional<QVariant> TableRowSet::value(int index) {
    // The index is checked before the row is loaded, so a bad index never touches the database.
    if (index < 0 || index >= m_fields.size()) {
        fail({DbErrorKind::FieldMissing,
              QStringLiteral("表“%1”中没有第 %2 个字段。").arg(m_table).arg(index + 1)});
        return std::nullopt;
    }
    if (!loadCurrentRow())
        return std::nullopt;
    return m_row.at(index);
}

std::optional<QVector<QVariant>> TableRowSet::values() {
    if (!loadCurrentRow())
        return std::nullopt;
    // Returns a copy of the whole cached row in field order.
    return m_row;
}

std::optional<QVector<QVector<QVariant>>> TableRowSet::readRows(const QStringList &fields,
                                                                const QString &filterField,
                                                                const QVariant &filterValue) {
    QVector<QVector<QVariant>> rows;
    // reader.value(i) uses the types of the requested fields, so each row follows the order of
    // fields.
    const int count = int(fields.size());
    const bool ok = forEachRow(
        fields,
        [&](const RowReader &reader) {
            QVector<QVariant> row(count);
            for (int i = 0; i < count; ++i)
                row[i] = reader.value(i);
            rows.append(std::move(row));
        },
        filterField, filterValue);
    if (!ok)
        return std::nullopt;
    return rows;
}

bool TableRowSet::forEachRow(const QStringList &fields,
                             const std::function<void(const RowReader &)> &visit,
                             const QString &filterField, const QVariant &filterValue) {
    // Only checkOpen is called here, not ensureFresh: the query reads the table directly and
    // neither uses nor moves the cursor's list.
    if (!checkOpen())
        return false;
    QVector<FieldType> types;
    QStringList columns;
    // Names resolve case-insensitively, and the stored spelling is quoted into the SQL. A name
    // given twice is selected twice.
    for (const QString &name : fields) {
        const int index = fieldIndex(name);
        if (index < 0)
            return fail({DbErrorKind::FieldMissing,
                         QStringLiteral("表“%1”中没有字段“%2”。").arg(m_table, name)});
        types << m_fields.at(index).type;
        columns << quoteIdentifier(m_fields.at(index).name);
    }
    QString sql =
        QStringLiteral("select %1 from %2").arg(columns.join(QLatin1Char(',')), m_quotedTable);
    std::optional<QVariant> key;
    if (!filterField.isEmpty()) {
        const int filterIndex = fieldIndex(filterField);
        if (filterIndex < 0)
            return fail({DbErrorKind::FieldMissing,
                         QStringLiteral("表“%1”中没有字段“%2”。").arg(m_table, filterField)});
        // The filter uses "=" against the value converted as for a write, so the text "12" on a
        // Long field matches a stored 12.
        sql += QStringLiteral(" where %1=?").arg(quoteIdentifier(m_fields.at(filterIndex).name));
        // A null filter value converts to a null key, and SQL's "=" never matches null, so such a
        // filter yields no rows.
        key = convertValue(filterIndex, filterValue);
        if (!key) {
            // A value the field cannot hold matches no row.
            m_error = DbError();
            return true;
        }
    }
    sql += QStringLiteral(" order by rowid");
    sqlite3_stmt *statement = m_conn->prepare(sql, &m_error);
    if (!statement)
        return false;
    StatementGuard guard(statement);
    if (key)
        bindVariant(statement, 1, *key);
    // types.constData() points into the local vector, which lives until the loop ends.
    const RowReader reader(statement, types.constData());
    int rc;
    // visit runs while the statement is mid-read. The guard resets the statement afterwards, also
    // when rc is an error.
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
        visit(reader);
    if (rc != SQLITE_DONE)
        return fail(m_conn->engineError(rc));
    return true;
}

std::optional<int> TableRowSet::findFirst(const QString &field, const QVariant &value) {
    if (!ensureFresh())
        return std::nullopt;
    const int index = fieldIndex(field);
    if (index < 0) {
        fail({DbErrorKind::FieldMissing,
              QStringLiteral("表“%1”中没有字段“%2”。").arg(m_table, field)});
        return std::nullopt;
    }
    const std::optional<QVariant> key = convertValue(index, value);
    // A refused value cannot match any row, so the result is -1 with no error, as for a search
    // that found nothing.
    if (!key) {
        m_error = DbError();
        return -1;
    }
    sqlite3_stmt *statement =
        m_conn->prepare(QStringLiteral("select rowid from %1 where %2=? order by rowid limit 1")
                            .arg(m_quotedTable, quoteIdentifier(m_fields.at(index).name)),
                        &m_error);
    if (!statement)
        return std::nullopt;
    StatementGuard guard(statement);
    bindVariant(statement, 1, *key);
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_DONE)
        return -1;
    if (rc != SQLITE_ROW) {
        fail(m_conn->engineError(rc));
        return std::nullopt;
    }
    const qint64 rowId = sqlite3_column_int64(statement, 0);
    // The rowid is mapped to its position in the cached list.
    auto it = std::lower_bound(m_rowIds.begin(), m_rowIds.end(), rowId);
    if (it == m_rowIds.end() || *it != rowId) {
        // Written by another program since the last look: take the table afresh.
        if (!reloadRowIds())
            return std::nullopt;
        it = std::lower_bound(m_rowIds.begin(), m_rowIds.end(), rowId);
    }
    // A successful find drops any pending edit and makes the found row current. The return value
    // is its 0-based position.
    cancelUpdate();
    m_pos = int(it - m_rowIds.begin());
    m_rowLoaded = false;
    return m_pos;
}

std::optional<QVariant> TableRowSet::convertValue(int index, const QVariant &value) {
    const FieldInfo &field = m_fields.at(index);
    // An invalid or null QVariant becomes a null value for every field type, with no size or type
    // check.
    if (!value.isValid() || value.isNull())
        return QVariant();
    auto refuse = [&](DbErrorKind kind, const QString &text) -> std::optional<QVariant> {
        fail({kind, text});
        return std::nullopt;
    };
    // A bool maps to Jet's -1 or 0. Text is trimmed and then parsed, so " 12.5 " gives 12.5. NaN
    // and infinities are refused.
    auto number = [&](double *out) {
        if (value.typeId() == QMetaType::Bool) {
            *out = value.toBool() ? -1.0 : 0.0;  // Jet's true is -1
            return true;
        }
        bool ok = false;
        *out = isTextual(value) ? value.toString().trimmed().toDouble(&ok) : value.toDouble(&ok);
        return ok && std::isfinite(*out);
    };
    switch (field.type) {
        case FieldType::Text:
        case FieldType::Memo: {
            // A float is printed with 7 significant digits, so 0.1f becomes "0.1" and not the
            // digits of its widening to double.
            QString text = value.typeId() == QMetaType::Float
                               ? QString::number(value.toFloat(), 'g', 7)
                               : value.toString();
            // Only Text counts characters, by fieldTextLength. Memo uses 0, so the test passes
            // whenever its size is 0 or more.
            const int length = field.type == FieldType::Text ? fieldTextLength(text) : 0;
            if (length > field.size)
                return refuse(DbErrorKind::TextTooLong,
                              QStringLiteral("字段“%1”最多只能保存 %2 个字符，要写入的文本有 %3 "
                                             "个字符：“%4”。")
                                  .arg(field.name)
                                  .arg(field.size)
                                  .arg(length)
                                  .arg(text));
            return text;
        }
        case FieldType::Single:
        case FieldType::Double: {
            double d = 0;
            if (!number(&d))
                return refuse(DbErrorKind::WrongType,
                              QStringLiteral("字段“%1”只能保存数值，“%2”不是数值。")
                                  .arg(field.name, value.toString()));
            if (field.type == FieldType::Single) {
                // A magnitude beyond FLT_MAX (about 3.4e38) is refused instead of becoming
                // infinity in the float cast.
                if (std::fabs(d) > double(FLT_MAX))
                    return refuse(DbErrorKind::OutOfRange,
                                  QStringLiteral("字段“%1”的数值 %2 超出了单精度数的范围。")
                                      .arg(field.name)
                                      .arg(d));
                // The value is rounded to float precision and then stored as double, so what is
                // stored equals what fromColumn reads back as float.
                return QVariant(double(float(d)));
            }
            return QVariant(d);
        }
        case FieldType::Byte:
        case FieldType::Integer:
        case FieldType::Long: {
            double d = 0;
            if (!number(&d))
                return refuse(DbErrorKind::WrongType,
                              QStringLiteral("字段“%1”只能保存整数，“%2”不是数值。")
                                  .arg(field.name, value.toString()));
            // For example, 2.5 rounds to 2 and 3.5 to 4. On a Byte field, 255.4 rounds to 255 and
            // fits, while 255.5 rounds to 256 and is refused.
            const double rounded = std::nearbyint(d);  // halves to even, as Jet rounds
            const double low = field.type == FieldType::Byte      ? 0
                               : field.type == FieldType::Integer ? -32768
                                                                  : -2147483648.0;
            const double high = field.type == FieldType::Byte      ? 255
                                : field.type == FieldType::Integer ? 32767
                                                                   : 2147483647.0;
            if (rounded < low || rounded > high)
                return refuse(
                    DbErrorKind::OutOfRange,
                    QStringLiteral("字段“%1”只能保存 %2 到 %3 之间的整数，%4 超出了范围。")
                        .arg(field.name)
                        .arg(qint64(low))
                        .arg(qint64(high))
                        .arg(value.toString()));
            // The integer is stored as qint64 for all three widths; the range test above is what
            // sets the width.
            return QVariant(qint64(rounded));
        }
        case FieldType::YesNo: {
            // Numeric text is tried first, so "0" is false and "-1" or "2" are true. Then the
            // words are checked, case-insensitively for the English ones.
            if (isTextual(value)) {
                const QString text = value.toString().trimmed();
                bool ok = false;
                const double d = text.toDouble(&ok);
                if (ok)
                    return QVariant(d != 0);
                if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
                    text.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0 ||
                    text == QStringLiteral("是"))
                    return QVariant(true);
                if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 ||
                    text.compare(QLatin1String("no"), Qt::CaseInsensitive) == 0 ||
                    text == QStringLiteral("否"))
                    return QVariant(false);
                return refuse(DbErrorKind::WrongType,
                              QStringLiteral("字段“%1”只能保存“是”或“否”，“%2”不合要求。")
                                  .arg(field.name, text));
            }
            // A value that is not text uses QVariant::toBool, so a number is true when it is
            // non-zero.
            return QVariant(value.toBool());
        }
        case FieldType::Date: {
            QDateTime when;
            switch (value.typeId()) {
                case QMetaType::QDateTime:
                    when = value.toDateTime();
                    break;
                case QMetaType::QDate:
                    // A date alone gets midnight. A time alone lands on Jet's day zero, the same
                    // day fromColumn counts from.
                    when = QDateTime(value.toDate(), QTime(0, 0));
                    break;
                case QMetaType::QTime:
                    when = QDateTime(jetZeroDate(), value.toTime());
                    break;
                default:
                    if (isTextual(value))
                        when = QDateTime::fromString(value.toString().trimmed(), Qt::ISODate);
                    break;
            }
            if (!when.isValid())
                return refuse(DbErrorKind::WrongType,
                              QStringLiteral("字段“%1”只能保存日期和时间，“%2”不合要求。")
                                  .arg(field.name, value.toString()));
            // The value is converted to local time and stored without a zone. Qt::ISODate reads
            // such text back as local time.
            return when.toLocalTime().toString(dateFormat);
        }
    }
    return QVariant();
}

bool TableRowSet::addNew() {
    if (!ensureFresh())
        return false;
    // addNew needs no current row; it only empties the buffer and sets the mode.
    m_buffer.clear();
    m_editMode = EditMode::AddNew;
    return true;
}

bool TableRowSet::edit() {
    // An edit needs a current row, which requireCurrent checks after refreshing.
    if (!requireCurrent())
        return false;
    m_buffer.clear();
    m_editMode = EditMode::Edit;
    return true;
}

void TableRowSet::cancelUpdate() {
    m_buffer.clear();
    m_editMode = EditMode::None;
}

bool TableRowSet::setValue(const QString &field, const QVariant &value) {
    m_error = DbError();
    const int index = fieldIndex(field);
    if (index < 0)
        return fail({DbErrorKind::FieldMissing,
                     QStringLiteral("表“%1”中没有字段“%2”。").arg(m_table, field)});
    // The field name is checked before the edit mode, so an unknown field is reported as
    // FieldMissing even outside an edit.
    if (m_editMode == EditMode::None)
        return fail({DbErrorKind::NoCurrentRow,
                     QStringLiteral("写入字段“%1”之前没有开始添加或修改记录。").arg(field)});
    // Conversion happens here, so a refused value fails at setValue and never reaches update.
    const std::optional<QVariant> stored = convertValue(index, value);
    if (!stored)
        return false;
    // Setting the same field twice keeps one entry, at the first entry's place, holding the later
    // value.
    for (auto &entry : m_buffer) {
        if (entry.first == index) {
            entry.second = *stored;
            return true;
        }
    }
    m_buffer.emplace_back(index, *stored);
    return true;
}

bool TableRowSet::update() {
    if (!ensureFresh())
        return false;
    if (m_editMode == EditMode::None)
        return fail({DbErrorKind::NoCurrentRow,
                     QStringLiteral("表“%1”没有正在添加或修改的记录。").arg(m_table)});
    const bool adding = m_editMode == EditMode::AddNew;
    // requireCurrent refreshes again, and an edit whose row has gone from the list fails here.
    if (!adding && !requireCurrent())
        return false;
    QStringList columns;
    for (const auto &entry : m_buffer)
        columns << quoteIdentifier(m_fields.at(entry.first).name);
    QString sql;
    if (adding) {
        // An add with no values set inserts a row of defaults.
        sql =
            columns.isEmpty()
                ? QStringLiteral("insert into %1 default values").arg(m_quotedTable)
                : QStringLiteral("insert into %1 (%2) values (%3)")
                      .arg(m_quotedTable, columns.join(QLatin1Char(',')),
                           QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(',')));
    } else if (!columns.isEmpty()) {
        // Joining with "=?," puts "=?" after every column: columns a and b give "set a=?,b=? where
        // rowid=?".
        sql = QStringLiteral("update %1 set %2=? where rowid=?")
                  .arg(m_quotedTable, columns.join(QLatin1String("=?,")));
    } else {
        // An edit with nothing set writes nothing and succeeds.
        cancelUpdate();
        return true;
    }
    sqlite3_stmt *statement = m_conn->prepare(sql, &m_error);
    if (!statement)
        return false;
    StatementGuard guard(statement);
    int parameter = 1;
    // Parameters are bound in buffer order, matching the column list; the rowid takes the last
    // parameter.
    for (const auto &entry : m_buffer)
        bindVariant(statement, parameter++, entry.second);
    if (!adding)
        sqlite3_bind_int64(statement, parameter, m_rowIds[size_t(m_pos)]);
    const int rc = sqlite3_step(statement);
    if (rc != SQLITE_DONE)
        return fail(m_conn->engineError(rc));
    if (adding) {
        // The new rowid is placed in sorted order and becomes the current row.
        const qint64 rowId = sqlite3_last_insert_rowid(m_conn->db);
        auto it = std::lower_bound(m_rowIds.begin(), m_rowIds.end(), rowId);
        const auto inserted = m_rowIds.insert(it, rowId);
        m_pos = int(inserted - m_rowIds.begin());
    } else if (sqlite3_changes(m_conn->db) == 0) {
        changed();
        cancelUpdate();
        return fail(
            {DbErrorKind::NoCurrentRow, QStringLiteral("表“%1”的当前记录已被删除。").arg(m_table)});
    }
    changed();
    cancelUpdate();
    return true;
}

bool TableRowSet::addRow(const FieldValues &values) {
    // addNew refreshes and opens the buffer, then setValuesAndUpdate fills and writes it.
    return addNew() && setValuesAndUpdate(values);
}

bool TableRowSet::addRows(const std::vector<FieldValues> &rows,
                          const std::function<void(size_t, const DbError &)> &refused) {
    // Wraps the vector as an index-to-row function for the general overload.
    return addRows(
        rows.size(), [&](size_t index) -> const FieldValues & { return rows[index]; }, refused);
}

bool TableRowSet::addRows(size_t count, const std::function<const FieldValues &(size_t)> &row,
                          const std::function<void(size_t, const DbError &)> &refused) {
    if (!ensureFresh())
        return false;
    cancelUpdate();
    std::vector<int> columns;
    std::vector<int> lastColumns;
    std::vector<QVariant> values;
    std::vector<QByteArray> texts;  // the bound texts, until the row is written
    // Rows mostly name the same fields in the same order: their positions are looked up once.
    std::vector<std::pair<QString, int>> knownFields;
    sqlite3_stmt *statement = nullptr;
    bool wrote = false;
    bool failed = false;
    // A refused row is reported through refused and skipped. An engine or prepare failure ends the
    // whole loop.
    for (size_t r = 0; r < count && !failed; ++r) {
        columns.clear();
        values.clear();
        bool accepted = true;
        const FieldValues &given = row(r);
        for (size_t i = 0; i < given.size(); ++i) {
            const auto &entry = given[i];
            // The cache is keyed by the entry's position in the row. Comparing the QString data
            // pointers spots the same name cheaply; only otherwise are the texts compared and the
            // field looked up again.
            if (knownFields.size() <= i)
                knownFields.emplace_back(entry.first, fieldIndex(entry.first));
            else if (knownFields[i].first.constData() != entry.first.constData() &&
                     knownFields[i].first != entry.first)
                knownFields[i] = {entry.first, fieldIndex(entry.first)};
            const int index = knownFields[i].second;
            std::optional<QVariant> stored =
                index < 0 ? std::nullopt : convertValue(index, entry.second);
            // An unknown field and a refused value both end the row. For a refused value,
            // convertValue has already set m_error.
            if (!stored) {
                if (index < 0)
                    m_error = {DbErrorKind::FieldMissing,
                               QStringLiteral("表“%1”中没有字段“%2”。").arg(m_table, entry.first)};
                if (refused)
                    refused(r, m_error);
                accepted = false;
                break;
            }
            columns.push_back(index);
            values.push_back(std::move(*stored));
        }
        if (!accepted)
            continue;
        // Rows naming the same fields share one prepared statement.
        if (!statement || columns != lastColumns) {
            QStringList names;
            for (int index : columns)
                names << quoteIdentifier(m_fields.at(index).name);
            const QString sql =
                names.isEmpty() ? QStringLiteral("insert into %1 default values").arg(m_quotedTable)
                                : QStringLiteral("insert into %1 (%2) values (%3)")
                                      .arg(m_quotedTable, names.join(QLatin1Char(',')),
                                           QStringList(names.size(), QStringLiteral("?"))
                                               .join(QLatin1Char(',')));
            if (statement)
                sqlite3_clear_bindings(statement);  // no text of this call stays bound
            statement = m_conn->prepare(sql, &m_error);
            if (!statement) {
                failed = true;
                break;
            }
            lastColumns = columns;
        }
        // Every parameter is bound again for each row.
        if (texts.size() < values.size())
            texts.resize(values.size());
        // texts only grows, so its slots are reused by later rows.
        for (size_t i = 0; i < values.size(); ++i)
            bindVariant(statement, int(i) + 1, values[i], &texts[i]);
        const int rc = sqlite3_step(statement);
        // The reset right after the step lets the statement be bound again for the next row and
        // keeps no read open between rows.
        sqlite3_reset(statement);
        if (rc != SQLITE_DONE) {
            m_error = m_conn->engineError(rc);
            failed = true;
            break;
        }
        wrote = true;
        const qint64 rowId = sqlite3_last_insert_rowid(m_conn->db);
        // When the new id is above every listed one it is appended; otherwise it is inserted in
        // order. The last row written becomes current.
        if (m_rowIds.empty() || rowId > m_rowIds.back()) {
            m_rowIds.push_back(rowId);
            m_pos = int(m_rowIds.size()) - 1;
        } else {
            const auto inserted =
                m_rowIds.insert(std::lower_bound(m_rowIds.begin(), m_rowIds.end(), rowId), rowId);
            m_pos = int(inserted - m_rowIds.begin());
        }
    }
    if (statement)
        sqlite3_clear_bindings(statement);
    // changed() runs once for the whole batch, and only when a row was written, so other row sets
    // reload once.
    if (wrote)
        changed();
    // Refused rows do not make the call fail; only an engine or prepare failure does. Rows written
    // before that failure stay in the table.
    return !failed;
}

bool TableRowSet::updateCurrent(const FieldValues &values) {
    // edit() requires a current row, and then the values are set and written as one update.
    return edit() && setValuesAndUpdate(values);
}

// Fills the buffer opened by addNew() or edit() and writes it; the buffer is dropped when a value
// is refused.
bool TableRowSet::setValuesAndUpdate(const FieldValues &values) {
    // The first refused value stops the loop, drops the whole buffer and writes nothing.
    for (const auto &entry : values) {
        if (!setValue(entry.first, entry.second)) {
            cancelUpdate();
            return false;
        }
    }
    return update();
}

bool TableRowSet::deleteCurrent() {
    if (!requireCurrent())
        return false;
    cancelUpdate();
    sqlite3_stmt *statement = m_conn->prepare(
        QStringLiteral("delete from %1 where rowid=?").arg(m_quotedTable), &m_error);
    if (!statement)
        return false;
    StatementGuard guard(statement);
    sqlite3_bind_int64(statement, 1, m_rowIds[size_t(m_pos)]);
    const int rc = sqlite3_step(statement);
    if (rc != SQLITE_DONE)
        return fail(m_conn->engineError(rc));
    // The id is removed by position, so m_pos now names the row that followed, or eof when the
    // last row was deleted.
    m_rowIds.erase(m_rowIds.begin() + m_pos);
    changed();
    return true;
}
