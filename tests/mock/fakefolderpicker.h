#pragma once

#include <QList>
#include <QString>

#include "jury/conversion/folderbrowse.h"

// Records every request and answers from a queue; an empty queue answers as a cancelled choice.
class FakeFolderPicker : public FolderPicker {
public:
    struct Request {
        QWidget *owner;
        QString prompt;
    };
    QList<Request> requests;
    QList<QString> answers;

    QString PickFolder(QWidget *owner, const QString &prompt) override {
        requests.append({owner, prompt});
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }
};
