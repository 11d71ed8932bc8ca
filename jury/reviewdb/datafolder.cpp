#include "jury/reviewdb/modjury.h"

#include "shared/desktop/appdir.h"

#include <QStandardPaths>

namespace ModJury {

QString DataFolderFor(const QString &appDir) {
    const QString folder = withTrailingSlash(appDir);
    // A program folder the user cannot write to (a system-wide install) keeps the data in the
    // user's documents instead.
    const QString data = folder + QStringLiteral("Data/");
    if (isFolderWritable(folder) || isFolderWritable(data))
        return data;
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        documents = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    return withTrailingSlash(documents) + QStringLiteral("晷衡评审数据/");
}

QString DataFolder() {
    return DataFolderFor(AppDir());
}

}  // namespace ModJury
