#pragma once

#include <QByteArray>
#include <QString>

// SHA-256 of a file's bytes, to show that a file was left untouched; empty when it cannot be read.
QByteArray fileDigest(const QString &path);
