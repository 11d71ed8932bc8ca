#pragma once

#include <functional>

#include <QList>
#include <QString>

#include "shared/desktop/messageboxes.h"

// Records every box and answers questions from a queue (Yes when the queue is empty and
// defaultAnswer says so). `whileOpen` runs while a box is up, as the window system's timers
// would.
class FakeMessageBoxes : public MessageBoxes {
public:
    struct Shown {
        Icon icon;
        QString title;
        QString text;
        bool question;
        bool defaultYes = false;  // a question's button that Enter presses
    };
    QList<Shown> shown;
    QList<bool> answers;
    bool defaultAnswer = true;
    std::function<void()> whileOpen;

    void show(Icon icon, const QString &title, const QString &text) override {
        if (whileOpen)
            whileOpen();
        shown.append({icon, title, text, false, false});
    }
    bool ask(Icon icon, const QString &title, const QString &text, bool defaultYes) override {
        if (whileOpen)
            whileOpen();
        shown.append({icon, title, text, true, defaultYes});
        return answers.isEmpty() ? defaultAnswer : answers.takeFirst();
    }
};
