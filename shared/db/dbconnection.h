#pragma once

#include "shared/db/dberror.h"

#include <QHash>
#include <QString>
#include <QVariant>

struct sqlite3;
struct sqlite3_stmt;

// The open SQLite handle shared by a database and its row sets, with a cache of prepared
// statements and a change counter per table so that row sets notice each other's writes.
struct DbConnection {
    sqlite3 *db = nullptr;
    QString path;
    QHash<QString, sqlite3_stmt *> statements;
    QHash<QString, quint64> tableVersions;

    ~DbConnection();
    void close();
    bool isOpen() const { return db != nullptr; }

    // A prepared statement from the cache, reset and with its bindings cleared; null on error.
    sqlite3_stmt *prepare(const QString &sql, DbError *error);
    // The last engine error as a Chinese text naming the file.
    DbError engineError(int code) const;
    quint64 version(const QString &table) const { return tableVersions.value(table, 0) + epoch; }
    void bump(const QString &table) { ++tableVersions[table]; }
    // Notices writes by other connections to the file (another program, or another open of the
    // same file) and then counts every table as changed.
    bool checkOtherWriters(DbError *error);
    // Fails when the file was deleted, renamed or replaced since it was opened: the open handle
    // would otherwise go on reading a file that no longer exists under its name.
    bool checkFileInPlace(DbError *error) const;
    DbError fileGoneError() const;
    DbError closedError() const;

    quint64 epoch = 0;
    qint64 dataVersion = -1;
};

// Identifier quoted for SQLite ("a""b").
QString quoteIdentifier(const QString &name);
// Binds a QVariant (null, bool, integral, floating, text) to parameter index (1-based). With
// keep, text is converted into *keep and bound without a copy: *keep must then stay unchanged
// until the statement has run.
int bindVariant(sqlite3_stmt *statement, int index, const QVariant &value,
                QByteArray *keep = nullptr);
// A column of the current result row as text (0-based column).
QString columnText(sqlite3_stmt *statement, int column);
