#pragma once

#include "jury/reviewdb/reviewdatabase.h"

#include <QDate>
#include <QString>
#include <functional>
#include <memory>

class MessageBoxes;

namespace ModJury {

// Title of every error box of creating or opening a review database.
extern const QString DatabaseOpenErrorTitle;  // "数据库打开错误！"
// Text shown when one of the four tables is missing.
extern const QString StructureMismatchText;

// Default folder of new review databases: AppDir + "Data/" when AppDir is writable, otherwise the
// user's documents folder + "/晷衡评审数据/". Always ends in '/'.
QString DataFolder();
// The same rule for a given program folder (ending in '/' or not).
QString DataFolderFor(const QString &appDir);

// Bare file name proposed for a new database: "评审-" + yyyymmdd + "-" + nn + ".mdb" with the first
// nn from 01 to 99 not present in dataFolder, or 99 when all are. Creates dataFolder when missing
// (a failure is ignored).
QString ProposeDatabaseName(const QString &dataFolder, const QDate &date);

// Fills a new review database while it is still under its hidden building name; false (with
// the reason in *error) gives it up.
using DatabaseFiller = std::function<bool(ReviewDatabase &db, QString *error)>;

// Creates a review database with the theme. When a file already exists at path, asks first
// (question box, No by default); No leaves the file untouched and returns null with *cancelled set.
// The new file is built completely under a hidden name beside path (its tables, its theme and
// whatever fill writes) and takes path's name in one rename only then, so a file the user agreed
// to replace stays until its replacement is whole, and a creation cut short never leaves a file
// under path. Errors are shown in an error box titled "数据库打开错误！" with the engine's text;
// then null is returned and the file at path is as it was.
std::unique_ptr<ReviewDatabase> CreateReviewDatabase(const QString &path, const QString &theme,
                                                     MessageBoxes &boxes, bool *cancelled = nullptr,
                                                     const DatabaseFiller &fill = {});

// Opens a review database. On failure shows the error box titled "数据库打开错误！" (the structure
// text when a table is missing, otherwise the engine's text) and returns null; the caller then
// clears the theme label.
std::unique_ptr<ReviewDatabase> OpenReviewDatabase(const QString &path, MessageBoxes &boxes);

}  // namespace ModJury
