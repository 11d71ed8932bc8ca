#include "folderbrowse.h"

#include <QDir>
#include <QFileDialog>

QString FolderBrowse::PickFolder(QWidget *owner, const QString &prompt) {
    const QString chosen =
        QFileDialog::getExistingDirectory(owner, prompt, QString(), QFileDialog::ShowDirsOnly);
    // Cancel, Esc and the close box all give the empty text.
    if (chosen.isEmpty())
        return QString();
    return QDir::cleanPath(QDir::fromNativeSeparators(chosen));
}
