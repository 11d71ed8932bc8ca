/*
 * Maps an old Windows system's platform id and version numbers to its name. A variant without
 * parameters always yields an empty string.
 */
#include "osname.h"

QString DetectOsName(int platformId, int major, int minor, const QString &current) {
    // Platform 1: only minors 0, 10 and 90 have names.
    if (platformId == 1) {
        switch (minor) {
            case 0:
                return QStringLiteral("Windows 95");
            case 10:
                return QStringLiteral("Windows 98");
            case 90:
                return QStringLiteral("Windows Me");
            default:
                return current;
        }
    }
    if (platformId == 2) {
        if (major == 3)
            return QStringLiteral("Windows NT 3.51");
        if (major == 4)
            return QStringLiteral("Windows NT 4.0");
        // Major 5 with any minor above 1 reads as Windows 2003, for example 5.2.
        if (major == 5)
            return minor == 0   ? QStringLiteral("Windows 2000")
                   : minor == 1 ? QStringLiteral("Windows XP")
                                : QStringLiteral("Windows 2003");
        return current;
    }
    // Any platform id other than 1 or 2 gives "Failed" instead of current.
    return QStringLiteral("Failed");
}

QString DetectOsName() {
    return QString();
}
