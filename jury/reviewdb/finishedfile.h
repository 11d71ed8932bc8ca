#pragma once

#include <QString>

// Files made for the user (a converted review database, an exported document) are built under a
// hidden name beside their final one and take the final name in one rename when complete, so a
// program killed half-way never leaves a broken file under the final name, and a file the user
// agreed to replace stays until its replacement is whole.
namespace FinishedFile {

// A hidden name in target's folder that no file has yet: ".<file name>.<random>.part".
QString temporarySibling(const QString &target);

// Flushes the complete file at temporary to the disk and gives it target's name in one rename.
// With replace false an existing target is never overwritten: the move then fails. On failure
// the temporary file is removed and *error (when given) says why, in Chinese, naming target.
bool moveIntoPlace(const QString &temporary, const QString &target, bool replace,
                   QString *error = nullptr);

}  // namespace FinishedFile
