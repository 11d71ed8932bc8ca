#include "sqlitecheck.h"

#include <sqlite3.h>

#include <QFile>

QString sqliteIntegrityCheck(const QString &path) {
    sqlite3 *raw = nullptr;
    QString result;
    if (sqlite3_open(QFile::encodeName(path).constData(), &raw) == SQLITE_OK) {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(raw, "pragma integrity_check", -1, &statement, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            result = QString::fromUtf8(
                reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
    }
    // The handle is closed even when opening failed, as SQLite may allocate one then.
    sqlite3_close(raw);
    return result;
}
