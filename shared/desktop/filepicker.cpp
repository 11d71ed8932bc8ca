/*
 * Turns the pipe-separated filter text into QFileDialog name filters and runs a modal open dialog
 * for one existing file.
 */
#include "filepicker.h"

#include <QFileDialog>
#include <QStringList>

QStringList nameFiltersOf(const QString &filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    // Pairs are read two at a time, so a trailing description without a pattern is dropped:
    // "A|*.a|B" gives only "A (*.a)".
    for (int i = 0; i + 1 < parts.size(); i += 2)
        filters << parts.at(i) + QStringLiteral(" (") + parts.at(i + 1) + QLatin1Char(')');
    return filters;
}

QString QtFilePicker::pickFile(QWidget *owner, const QString &defaultExtension,
                               const QString &fileName, const QString &filter) {
    QFileDialog dialog(owner);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setNameFilters(nameFiltersOf(filter));
    QString suffix = defaultExtension;
    // Both "*.txt" and "*txt" become "txt"; an empty result sets no default suffix.
    suffix.remove(QStringLiteral("*.")).remove(QLatin1Char('*'));
    if (!suffix.isEmpty())
        dialog.setDefaultSuffix(suffix);
    // A name with a wildcard is a pattern, not a file to preselect.
    if (!fileName.contains(QLatin1Char('*')))
        dialog.selectFile(fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}
