/*
 * Reads the whole file into memory at once and hashes it with SHA-256.
 */
#include "filedigest.h"

#include <QCryptographicHash>
#include <QFile>

QByteArray fileDigest(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}
