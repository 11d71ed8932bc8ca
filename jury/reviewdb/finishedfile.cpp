#include "jury/reviewdb/finishedfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace FinishedFile {

namespace {

void syncPath(const QByteArray &path, int flags) {
    const int fd = ::open(path.constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// rename() that refuses to replace an existing file. Filesystems without RENAME_NOREPLACE
// (some network and removable ones) get a hard link, which fails on an existing name as well;
// where neither exists the name is checked just before the rename.
int renameWithoutReplacing(const QByteArray &from, const QByteArray &to) {
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return -1;
    if (::link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        return 0;
    }
    if (errno == EEXIST)
        return -1;
    if (::access(to.constData(), F_OK) == 0) {
        errno = EEXIST;
        return -1;
    }
    return std::rename(from.constData(), to.constData());
}

}  // namespace

QString temporarySibling(const QString &target) {
    const QFileInfo info(target);
    for (;;) {
        const QString candidate = info.absoluteDir().filePath(
            QStringLiteral(".%1.%2.part")
                .arg(info.fileName())
                .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

bool moveIntoPlace(const QString &temporary, const QString &target, bool replace, QString *error) {
    const QByteArray from = QFile::encodeName(temporary);
    const QByteArray to = QFile::encodeName(target);
    // The contents reach the disk before the name does, so even a power cut cannot leave the
    // final name on a file whose data never arrived.
    syncPath(from, O_RDONLY);
    const int moved =
        replace ? std::rename(from.constData(), to.constData()) : renameWithoutReplacing(from, to);
    if (moved != 0) {
        const int cause = errno;
        QFile::remove(temporary);
        if (error) {
            *error = cause == EEXIST ? QStringLiteral("文件“%1”已经存在，未被覆盖。")
                                           .arg(QDir::toNativeSeparators(target))
                                     : QStringLiteral("无法建立文件“%1”：%2")
                                           .arg(QDir::toNativeSeparators(target),
                                                QString::fromLocal8Bit(std::strerror(cause)));
        }
        return false;
    }
    syncPath(QFile::encodeName(QFileInfo(target).absolutePath()), O_RDONLY | O_DIRECTORY);
    return true;
}

}  // namespace FinishedFile
