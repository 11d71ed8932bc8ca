/*
 * Starts xdg-open detached for an address or a file. For a file it first asks xdg-mime for the
 * default application and gives up only when that query succeeds with an empty answer.
 */
#include "documentopener.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>

bool XdgDocumentOpener::open(const QUrl &url) {
    if (!url.isValid() || url.isEmpty())
        return false;
    // Local files go as plain paths and other addresses fully percent-encoded, so xdg-open gets
    // one argument.
    const QString target = url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded);
    return QProcess::startDetached(QStringLiteral("xdg-open"), {target});
}

bool XdgDocumentOpener::openFile(const QString &path) {
    if (!QFileInfo(path).isFile())
        return false;
    const QString type = QMimeDatabase().mimeTypeForFile(path).name();
    QProcess query;
    query.start(QStringLiteral("xdg-mime"),
                {QStringLiteral("query"), QStringLiteral("default"), type});
    // Without xdg-mime nothing can be known beforehand: xdg-open is tried all the same.
    if (query.waitForStarted(5000) && query.waitForFinished(10000) &&
        query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0 &&
        query.readAllStandardOutput().trimmed().isEmpty())
        return false;
    // A query that timed out is still running, so it is killed before the QProcess goes out of
    // scope.
    if (query.state() != QProcess::NotRunning) {
        query.kill();
        query.waitForFinished(1000);
    }
    return QProcess::startDetached(QStringLiteral("xdg-open"), {path});
}
