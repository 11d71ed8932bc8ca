#pragma once

#include <QString>

// What went wrong in the table store; callers show text and test kind.
enum class DbErrorKind {
    None,
    FileMissing,      // the file does not exist
    AlreadyExists,    // creating over an existing file
    NotADatabase,     // not an SQLite file, or a damaged one
    ForeignDatabase,  // an SQLite file of another program (no suite marker)
    CannotOpen,       // folder missing, no permission, a directory
    Locked,           // another program holds a lock
    ReadOnly,         // the file cannot be written
    TableMissing,     // the named table does not exist
    TableExists,      // creating a table that exists
    FieldMissing,     // the named field does not exist
    TextTooLong,      // a text longer than its TEXT(n) field
    OutOfRange,       // a number outside its field's range
    WrongType,        // a value that cannot be converted to the field's type
    NoCurrentRow,     // no current row (empty table, before first or after last)
    Syntax,           // a create table text that cannot be read
    Closed,           // the database was closed
    DiskFull,
    Io,
    Other,
};

struct DbError {
    DbErrorKind kind = DbErrorKind::None;
    QString text;  // Chinese, names the file or field

    bool isError() const { return kind != DbErrorKind::None; }
};
