#pragma once

#include <QString>

// The first line "pragma integrity_check" gives for the SQLite file at path ("ok" when sound),
// or an empty text when the file cannot be opened or checked.
QString sqliteIntegrityCheck(const QString &path);
