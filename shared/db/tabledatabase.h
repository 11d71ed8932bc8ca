#pragma once

#include "shared/db/dberror.h"
#include "shared/db/tablerowset.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

struct DbConnection;

// A database file of the suite: an SQLite file carrying the suite's marker, holding tables created
// from Jet "create table" texts. Writes are immediate and durable; a transaction spans at most the
// writes of one user action.
class TableDatabase {
public:
    // Marker stored in the file header (PRAGMA application_id) of every file the suite creates.
    static constexpr qint32 ApplicationId = 0x47484A54;  // "GHJT"

    ~TableDatabase();
    TableDatabase(const TableDatabase &) = delete;
    TableDatabase &operator=(const TableDatabase &) = delete;

    // Creates a new, empty database file; an existing file is refused (AlreadyExists).
    static std::unique_ptr<TableDatabase> create(const QString &path, DbError *error);
    // Creates a new file to be filled in one transaction: tables and first rows go in between,
    // and commitCreation() writes the suite's marker in that same transaction. A file left
    // behind half-built (a failure, a killed program) never carries the marker.
    static std::unique_ptr<TableDatabase> beginCreation(const QString &path, DbError *error);
    bool commitCreation();

    // One user action as one transaction: its writes land together or not at all. A rollback
    // makes every row set read its table afresh.
    bool beginTransaction();
    bool commitTransaction();
    void rollbackTransaction();
    // Opens an existing file for reading and writing. A file that is not an SQLite database or
    // lacks the marker is refused without being written to.
    static std::unique_ptr<TableDatabase> open(const QString &path, DbError *error);

    // Executes one Jet "create table" text.
    bool execute(const QString &createTable);
    std::optional<QStringList> tableNames();
    bool hasTable(const QString &name);
    // An updatable row set over the whole table in table order; null with TableMissing when the
    // table does not exist.
    std::unique_ptr<TableRowSet> openTable(const QString &name);
    // Runs work as one transaction: its writes are kept together when it returns true and they
    // could be committed, and none of them is kept otherwise (then false, with the error when the
    // engine gave one). For many writes of one user action, such as an import.
    bool inTransaction(const std::function<bool()> &work);
    // Releases the file; row sets still open report Closed afterwards.
    void close();

    bool isOpen() const;
    // True when the file could only be opened for reading (write-protected, or on a read-only
    // file system); every write would fail.
    bool isReadOnly() const;
    QString path() const;
    const DbError &lastError() const { return m_error; }

private:
    explicit TableDatabase(std::shared_ptr<DbConnection> connection);
    static std::unique_ptr<TableDatabase> createFile(const QString &path, bool marked,
                                                     DbError *error);
    bool fail(const DbError &error);

    std::shared_ptr<DbConnection> m_conn;
    DbError m_error;
};
