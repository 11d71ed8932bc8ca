/*
 * Wraps the creation and opening of a ReviewDatabase with the message boxes the user sees.
 * CreateReviewDatabase confirms any replacement and builds the new file under a temporary sibling
 * name. The optional filler writes into it there, FinishedFile moves it over path, and
 * OpenReviewDatabase reopens it. OpenReviewDatabase maps open failures to the shared error title
 * and texts.
 */
#include "jury/reviewdb/modjury.h"

#include "jury/reviewdb/finishedfile.h"
#include "shared/desktop/messageboxes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ModJury {

const QString DatabaseOpenErrorTitle = QStringLiteral("数据库打开错误！");
const QString StructureMismatchText =
    QStringLiteral("打开的数据库结构不符合本系统要求，请另选其它文件或建立新的评审数据。");

namespace {

const QString ReplaceTitle = QStringLiteral("建立评审数据");

}  // namespace

QString ProposeDatabaseName(const QString &dataFolder, const QDate &date) {
    QDir().mkpath(dataFolder);  // a failure shows up later, when the database is created
    const QDir folder(dataFolder);
    // Names run 评审-<yyyyMMdd>-01.mdb, -02 and so on, with n padded to two digits. The first number
    // with no file in the folder is taken.
    const QString stem =
        QStringLiteral("评审-") + date.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('-');
    for (int n = 1; n <= 99; ++n) {
        const QString name =
            stem + QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')) + QStringLiteral(".mdb");
        if (!QFileInfo::exists(folder.filePath(name)))
            return name;
    }
    return stem + QStringLiteral("99.mdb");
}

std::unique_ptr<ReviewDatabase> CreateReviewDatabase(const QString &path, const QString &theme,
                                                     MessageBoxes &boxes, bool *cancelled,
                                                     const DatabaseFiller &fill) {
    if (cancelled)
        *cancelled = false;
    const QFileInfo target(path);
    // A folder at path is refused before any question about replacing, since no rename could put a
    // file there.
    if (target.isDir()) {
        boxes.show(MessageBoxes::Icon::Critical, DatabaseOpenErrorTitle,
                   QStringLiteral("“%1”是一个文件夹，不能用作数据库文件。")
                       .arg(QDir::toNativeSeparators(path)));
        return nullptr;
    }
    if (target.exists()) {
        // Existing review data is replaced only on the user's word.
        const bool replace =
            boxes.ask(MessageBoxes::Icon::Question, ReplaceTitle,
                      QStringLiteral(
                          "文件“%1”已经存在。\n\n新建评审数据将替换它，其中原有的全部数据都会丢失。"
                          "是否替换？")
                          .arg(QDir::toNativeSeparators(path)),
                      false);
        if (!replace) {
            if (cancelled)
                *cancelled = true;
            return nullptr;
        }
    }
    // The new database is built completely under another name first, so that a failure never
    // costs the file that stood at path.
    const QString building = FinishedFile::temporarySibling(path);
    // Handles every failure after the temporary name is chosen. It removes the temporary file and
    // returns null. Engine messages may quote the temporary name, so that name is replaced by path
    // and the user sees the name they chose.
    const auto giveUp = [&](QString error) {
        QFile::remove(building);
        error.replace(QDir::toNativeSeparators(building), QDir::toNativeSeparators(path));
        boxes.show(MessageBoxes::Icon::Critical, DatabaseOpenErrorTitle, error);
        return nullptr;
    };
    QString error;
    std::unique_ptr<ReviewDatabase> db = ReviewDatabase::create(building, theme, &error);
    if (!db)
        return giveUp(error);
    if (fill && !fill(*db, &error)) {
        // The database is closed before giveUp removes its file.
        db.reset();
        return giveUp(error);
    }
    // Closed before the rename: every row is committed and the engine holds no journal.
    db.reset();
    // replace is true because the user has already agreed above. moveIntoPlace removes the
    // temporary file itself when the rename fails.
    if (!FinishedFile::moveIntoPlace(building, path, true, &error))
        return giveUp(error);
    // Reopened at path so that the returned database's fullPath and fileName name the final file,
    // not the temporary one.
    return OpenReviewDatabase(path, boxes);
}

std::unique_ptr<ReviewDatabase> OpenReviewDatabase(const QString &path, MessageBoxes &boxes) {
    QString error;
    ReviewDatabase::OpenFailure failure = ReviewDatabase::OpenFailure::None;
    std::unique_ptr<ReviewDatabase> db = ReviewDatabase::open(path, &error, &failure);
    if (!db) {
        boxes.show(MessageBoxes::Icon::Critical, DatabaseOpenErrorTitle,
                   failure == ReviewDatabase::OpenFailure::StructureMismatch ? StructureMismatchText
                                                                             : error);
        return nullptr;
    }
    return db;
}

}  // namespace ModJury
