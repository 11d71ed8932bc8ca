#pragma once

#include <functional>

#include <QDate>
#include <QDateTime>
#include <QString>

#include "curfew/scheduler/taskform.h"
#include "shared/db/dberror.h"

class TableRowSet;

// The task store Curfew.mdb: one row per ticked task in table 定时任务, read into the task tab at
// start-up and written anew by "存储设置". A new store is always written beside the old one and
// put in its place by one rename, so a store that fails half-way leaves the previous one whole.
class TaskStore {
public:
    static const QString kTable;
    static const QString kCreateTable;

    struct OpenResult {
        bool firstRun = false;  // the store was (re)created with its default rows
        bool loaded = false;    // the rows were read into the form
        DbError error;          // what went wrong, shown to the user
        QString keptAside;      // where an unreadable file was moved, when one was
    };

    TaskStore(const QString &storePath, const QString &appDir);

    // Opens the store, recreating it with the default rows when the file, its table or one of
    // its columns is missing, and reads every row into the form. A file that is not a store of
    // this program is kept aside as <store>.bad-yyyymmdd-hhmmss and a new one is made.
    OpenResult OpenTaskStore(TaskFormState &form, const QDateTime &now);
    // Writes a new store with the five default rows.
    DbError CreateTaskStore(const QDate &today);
    // Writes one row for each ticked task of the form.
    DbError SaveTaskStore(const TaskFormState &form, const QDate &today);

    QString storePath() const { return m_storePath; }
    // The file a store is written into before it replaces the old one.
    QString pendingPath() const { return m_storePath + QStringLiteral(".saving"); }

    // Called after each row written to the pending file (row count so far); lets a test stop the
    // program in the middle of a store.
    void setRowWrittenHook(std::function<void(int)> hook) { m_rowWritten = std::move(hook); }

    // Reads the rows of an open table into the form, as start-up does after opening the store.
    static void loadRows(TableRowSet &rows, TaskFormState &form);

private:
    using RowWriter = std::function<bool(TableRowSet &, DbError *)>;
    DbError writeStore(const RowWriter &writeRows);
    QString keepAside(const QDateTime &now, QString *error);

    QString m_storePath;
    QString m_appDir;
    std::function<void(int)> m_rowWritten;
};
