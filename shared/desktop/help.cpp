/*
 * Opens the manual and the download pages through a DocumentOpener that can be swapped. The entry
 * points without an opener pass on to overloads that take one, using a static XdgDocumentOpener
 * unless setDefaultDocumentOpener installed another. The global pointer does not own its opener,
 * so an installed one must outlive its use or be reset with nullptr.
 */
#include "help.h"

#include <QFileInfo>
#include <QUrl>

#include "appdir.h"
#include "documentopener.h"

namespace {

DocumentOpener *g_opener = nullptr;

}  // namespace

void setDefaultDocumentOpener(DocumentOpener *opener) {
    g_opener = opener;
}

DocumentOpener &defaultDocumentOpener() {
    static XdgDocumentOpener xdg;
    return g_opener ? *g_opener : xdg;
}

void ShowHelp() {
    ShowHelp(defaultDocumentOpener(), AppDir());
}

void ShowHelp(DocumentOpener &opener, const QString &appDir) {
    // Without the manual beside the program nothing opens and nothing is said.
    const QString manual = appDir + QString::fromUtf8(kManualFileName);
    const QFileInfo info(manual);
    if (!info.isFile() || !info.isReadable())
        return;
    opener.open(QUrl::fromLocalFile(manual));
}

QString downloadPageAddress(int page) {
    switch (page) {
        case 1:
            // Surrounding whitespace is trimmed, so a blank configured value counts as none.
            return QString::fromUtf8(GUIHENG_DOWNLOAD_PAGE_1).trimmed();
        case 2:
            return QString::fromUtf8(GUIHENG_DOWNLOAD_PAGE_2).trimmed();
        default:
            return QString();
    }
}

void OpenDownloadPage(int page, QWidget *) {
    OpenDownloadPage(page, defaultDocumentOpener());
}

void OpenDownloadPage(int page, DocumentOpener &opener) {
    OpenDownloadPage(page, opener, {downloadPageAddress(1), downloadPageAddress(2)});
}

void OpenDownloadPage(int page, DocumentOpener &opener, const QStringList &addresses) {
    // page is 1-based: page 2 with two addresses reads index 1, and anything outside 1 to size
    // does nothing.
    if (page < 1 || page > addresses.size())
        return;
    const QString address = addresses.at(page - 1).trimmed();
    if (address.isEmpty())
        return;
    const QUrl url = QUrl::fromUserInput(address);
    if (url.isValid())
        opener.open(url);
}
