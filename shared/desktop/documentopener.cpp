#include "documentopener.h"

#include <QProcess>

bool XdgDocumentOpener::open(const QUrl &url) {
    if (!url.isValid() || url.isEmpty())
        return false;
    const QString target = url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded);
    return QProcess::startDetached(QStringLiteral("xdg-open"), {target});
}
