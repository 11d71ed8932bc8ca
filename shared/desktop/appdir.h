#pragma once

#include <QString>

// The folder of the running executable, always ending in '/'.
QString AppDir();
// Adds the trailing '/' unless the folder text already ends in one.
QString withTrailingSlash(const QString &folder);

// True when this user may create files in the folder (false on a read-only file system or for a
// system-wide install). A missing folder is not writable.
bool isFolderWritable(const QString &folder);

// The folder for a program's own writable files (its settings database): the program folder when
// this user may write there, as in a build or a copy of its own; otherwise, as in a system-wide
// install, the user's data folder ($XDG_DATA_HOME/guiheng/, usually ~/.local/share/guiheng/),
// created when missing. Always ends in '/'.
QString WritableFolder();
// The same rule for a given program folder (ending in '/' or not).
QString WritableFolderFor(const QString &appDir);
// The user's own data folder of the suite: $XDG_DATA_HOME/guiheng/, ending in '/'.
QString UserDataFolder();
