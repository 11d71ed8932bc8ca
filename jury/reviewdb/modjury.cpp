#include "jury/reviewdb/modjury.h"

#include "shared/desktop/messageboxes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cstdio>

namespace ModJury {

const QString DatabaseOpenErrorTitle = QStringLiteral("数据库打开错误！");
const QString StructureMismatchText =
    QStringLiteral("打开的数据库结构不符合本系统要求，请另选其它文件或建立新的评审数据。");

namespace {

const QString ReplaceTitle = QStringLiteral("建立评审数据");

// A name beside target that no file has, for building the new database before it takes target's
// place.
QString siblingTemporaryPath(const QString &target) {
    const QFileInfo info(target);
    for (;;) {
        const QString candidate = info.absoluteDir().filePath(
            QStringLiteral(".%1.%2.new")
                .arg(info.fileName())
                .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

}  // namespace

QString ProposeDatabaseName(const QString &dataFolder, const QDate &date) {
    QDir().mkpath(dataFolder);  // a failure shows up later, when the database is created
    const QDir folder(dataFolder);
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
                                                     MessageBoxes &boxes, bool *cancelled) {
    if (cancelled)
        *cancelled = false;
    const QFileInfo target(path);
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
    const QString building = siblingTemporaryPath(path);
    QString error;
    std::unique_ptr<ReviewDatabase> db = ReviewDatabase::create(building, theme, &error);
    if (!db) {
        QFile::remove(building);
        error.replace(QDir::toNativeSeparators(building), QDir::toNativeSeparators(path));
        boxes.show(MessageBoxes::Icon::Critical, DatabaseOpenErrorTitle, error);
        return nullptr;
    }
    db.reset();
    if (std::rename(QFile::encodeName(building).constData(), QFile::encodeName(path).constData()) !=
        0) {
        QFile::remove(building);
        boxes.show(MessageBoxes::Icon::Critical, DatabaseOpenErrorTitle,
                   QStringLiteral("无法建立数据库文件“%1”：没有写入权限。")
                       .arg(QDir::toNativeSeparators(path)));
        return nullptr;
    }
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
