#pragma once

#include <QList>
#include <QString>

#include "shared/desktop/filepicker.h"

// Records every request and answers from a queue; an empty queue answers as a cancelled dialog.
class FakeFilePicker : public FilePicker {
public:
    struct Request {
        QString defaultExtension;
        QString fileName;
        QString filter;
    };
    QList<Request> requests;
    QList<QString> answers;

    QString pickFile(QWidget *, const QString &defaultExtension, const QString &fileName,
                     const QString &filter) override {
        requests.append({defaultExtension, fileName, filter});
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }
};
