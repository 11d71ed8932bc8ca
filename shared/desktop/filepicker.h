#pragma once

#include <QString>

class QWidget;

// The file-open dialog. The filter is a list of "description|pattern" pairs joined by '|'
// ("所有文件 (*.*)|*.*"); the answer is the chosen file's full path, empty when cancelled.
class FilePicker {
public:
    virtual ~FilePicker() = default;
    virtual QString pickFile(QWidget *owner, const QString &defaultExtension,
                             const QString &fileName, const QString &filter) = 0;
};

// QFileDialog on screen.
class QtFilePicker : public FilePicker {
public:
    QString pickFile(QWidget *owner, const QString &defaultExtension, const QString &fileName,
                     const QString &filter) override;
};

// The filter pairs as QFileDialog name filters: each description followed by its pattern in
// brackets (hidden from view, since the descriptions name their patterns already).
QStringList nameFiltersOf(const QString &filter);
