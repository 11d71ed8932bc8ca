#include "appdir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

QString AppDir() {
    return withTrailingSlash(QCoreApplication::applicationDirPath());
}

QString withTrailingSlash(const QString &folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

bool isFolderWritable(const QString &folder) {
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    // access() also answers for a file system mounted read-only, which permission bits do not.
    return ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

QString UserDataFolder() {
    // GenericDataLocation follows $XDG_DATA_HOME and falls back to ~/.local/share.
    return withTrailingSlash(
               QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)) +
           QStringLiteral("guiheng/");
}

QString WritableFolderFor(const QString &appDir) {
    const QString folder = withTrailingSlash(appDir);
    if (isFolderWritable(folder))
        return folder;
    const QString user = UserDataFolder();
    QDir().mkpath(user);  // a failure shows up when the file is written
    return user;
}

QString WritableFolder() {
    return WritableFolderFor(AppDir());
}
