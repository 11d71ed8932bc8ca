#pragma once

#include <QString>

// The folder of the running executable, always ending in '/'.
QString AppDir();
// Adds the trailing '/' unless the folder text already ends in one.
QString withTrailingSlash(const QString &folder);
