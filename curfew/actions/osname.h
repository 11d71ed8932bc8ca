#pragma once

#include <QString>

// The name of a Windows version from the platform id and version numbers the system reports;
// `current` is kept where the table has no name (newer systems, unknown minors).
QString DetectOsName(int platformId, int major, int minor, const QString &current);
// The running system's name: always empty on Linux, which counts as a current system.
QString DetectOsName();
