#pragma once

#include "shared/db/dberror.h"
#include "shared/db/fieldinfo.h"

#include <QString>
#include <QVector>

// A "create table" statement in Jet syntax, e.g.
//   create table[评审项目]([项目ID]TEXT(5),[项目名称]text(50),[初审分]single)
// Names are bracketed or plain words; keywords and types are case-insensitive; blanks optional.
struct JetCreateTable {
    QString table;
    QVector<FieldInfo> fields;
};

// Reads one create table text; on failure returns false with a Syntax error naming the place.
bool parseJetCreateTable(const QString &statement, JetCreateTable *out, DbError *error);
