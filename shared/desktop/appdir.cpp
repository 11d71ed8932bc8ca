#include "appdir.h"

#include <QCoreApplication>

QString AppDir() {
    return withTrailingSlash(QCoreApplication::applicationDirPath());
}

QString withTrailingSlash(const QString &folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}
