/*
 * Implements the shared SQLite connection. close finalizes the cached statements before releasing
 * the handle, and prepare hands out statements cached by their SQL text. Two checks notice commits
 * by other connections and a moved file. Engine result codes become DbError values with Chinese
 * text naming the file. Free helpers quote identifiers, read column text and bind QVariant values.
 */
#include "shared/db/dbconnection.h"

#include <sqlite3.h>

#include <QDir>

DbConnection::~DbConnection() {
    close();
}

void DbConnection::close() {
    // Statements are finalized first; sqlite3_close_v2 would otherwise keep the connection alive
    // until they were.
    for (sqlite3_stmt *statement : std::as_const(statements))
        sqlite3_finalize(statement);
    statements.clear();
    if (db) {
        sqlite3_close_v2(db);
        // Clearing the pointer makes isOpen false and a second close (as from the destructor) do
        // nothing.
        db = nullptr;
    }
}

sqlite3_stmt *DbConnection::prepare(const QString &sql, DbError *error) {
    // error is written without a null test, so callers must pass one.
    if (!db) {
        *error = closedError();
        return nullptr;
    }
    // Each caller of the same SQL text gets the same statement object, so this reset also resets
    // it for any earlier holder.
    auto found = statements.constFind(sql);
    if (found != statements.constEnd()) {
        sqlite3_reset(*found);
        sqlite3_clear_bindings(*found);
        return *found;
    }
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *statement = nullptr;
    // SQLITE_PREPARE_PERSISTENT tells SQLite the statement will be kept and reused; passing the
    // byte length means no terminating NUL is needed.
    const int rc = sqlite3_prepare_v3(db, text.constData(), int(text.size()),
                                      SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    if (rc != SQLITE_OK) {
        *error = engineError(rc);
        // The statement is finalized on failure even though it is usually null then; finalizing a
        // null statement is a no-op.
        sqlite3_finalize(statement);
        return nullptr;
    }
    statements.insert(sql, statement);
    return statement;
}

bool DbConnection::checkOtherWriters(DbError *error) {
    sqlite3_stmt *statement = prepare(QStringLiteral("PRAGMA data_version"), error);
    if (!statement)
        return false;
    const int rc = sqlite3_step(statement);
    const qint64 current = rc == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
    // Resetting ends the statement's read so it holds no transaction open.
    sqlite3_reset(statement);
    if (rc != SQLITE_ROW) {
        *error = engineError(rc);
        return false;
    }
    // Stored 5 and now 6: epoch goes up by one, so every table's version rises by one.
    if (dataVersion >= 0 && current != dataVersion)
        ++epoch;
    dataVersion = current;
    return true;
}

bool DbConnection::checkFileInPlace(DbError *error) const {
    // A closed connection counts as in place; closedError is reported elsewhere.
    if (!db)
        return true;
    int moved = 0;
    // If the file control call itself fails, the file is treated as still in place.
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved) {
        *error = fileGoneError();
        return false;
    }
    return true;
}

DbError DbConnection::fileGoneError() const {
    return {DbErrorKind::FileMissing,
            QStringLiteral("数据库文件“%1”已被删除、改名或移走，无法继续读写。请重新打开数据库。")
                .arg(QDir::toNativeSeparators(path))};
}

DbError DbConnection::closedError() const {
    return {DbErrorKind::Closed,
            QStringLiteral("数据库“%1”已经关闭。").arg(QDir::toNativeSeparators(path))};
}

DbError DbConnection::engineError(int code) const {
    const QString file = QDir::toNativeSeparators(path);
    // Tested before masking, because the low byte of SQLITE_READONLY_DBMOVED is SQLITE_READONLY
    // and would otherwise give the read-only message.
    if (code == SQLITE_READONLY_DBMOVED)
        return fileGoneError();
    // Extended codes fold to their primary code: SQLITE_IOERR_WRITE becomes SQLITE_IOERR.
    switch (code & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return {DbErrorKind::Locked,
                    QStringLiteral("数据库“%1”正被其他程序使用（已锁定），请稍后再试。").arg(file)};
        case SQLITE_READONLY:
        case SQLITE_PERM:
            return {DbErrorKind::ReadOnly,
                    QStringLiteral("数据库“%1”是只读的，无法写入。").arg(file)};
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
            return {DbErrorKind::NotADatabase,
                    QStringLiteral("“%1”不是可以识别的数据库文件，或者文件已损坏。").arg(file)};
        case SQLITE_FULL:
            return {DbErrorKind::DiskFull,
                    QStringLiteral("磁盘已满，无法写入数据库“%1”。").arg(file)};
        case SQLITE_IOERR:
            return {DbErrorKind::Io, QStringLiteral("读写数据库“%1”时发生磁盘错误。").arg(file)};
        case SQLITE_CANTOPEN:
            return {
                DbErrorKind::CannotOpen,
                QStringLiteral("无法打开数据库文件“%1”：文件夹不存在或没有访问权限。").arg(file)};
        default:
            break;
    }
    // SQLite's own message is added only while a handle exists to ask.
    const QString detail = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString();
    return {
        DbErrorKind::Other,
        QStringLiteral("数据库“%1”操作失败（错误代码 %2：%3）。").arg(file).arg(code).arg(detail)};
}

// Doubling each quote lets any name be used: a"b becomes "a""b".
QString quoteIdentifier(const QString &name) {
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// The length comes from sqlite3_column_bytes, so text with an embedded NUL is not cut short.
QString columnText(sqlite3_stmt *statement, int column) {
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, column)),
                             sqlite3_column_bytes(statement, column));
}

int bindVariant(sqlite3_stmt *statement, int index, const QVariant &value, QByteArray *keep) {
    // An invalid QVariant and a null one both bind SQL NULL.
    if (!value.isValid() || value.isNull())
        return sqlite3_bind_null(statement, index);
    switch (value.typeId()) {
        case QMetaType::Bool:
            return sqlite3_bind_int(statement, index, value.toBool() ? 1 : 0);
        case QMetaType::Int:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::UInt:
        case QMetaType::LongLong:
            // Every listed integral type is bound as a 64-bit integer; any type not listed here
            // goes to the text branch through toString().
            return sqlite3_bind_int64(statement, index, value.toLongLong());
        case QMetaType::Float:
        case QMetaType::Double:
            return sqlite3_bind_double(statement, index, value.toDouble());
        default: {
            if (keep) {
                *keep = value.toString().toUtf8();
                return sqlite3_bind_text(statement, index, keep->constData(), int(keep->size()),
                                         SQLITE_STATIC);
            }
            // Without keep, SQLITE_TRANSIENT makes SQLite copy this local buffer before it goes
            // out of scope.
            const QByteArray text = value.toString().toUtf8();
            return sqlite3_bind_text(statement, index, text.constData(), int(text.size()),
                                     SQLITE_TRANSIENT);
        }
    }
}
