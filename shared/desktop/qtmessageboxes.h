#pragma once

#include <QPointer>
#include <QWidget>

#include "messageboxes.h"

// Message boxes on screen, owned by a program window; an empty title shows the program's title.
class QtMessageBoxes : public MessageBoxes {
public:
    QtMessageBoxes(const QString &programTitle, QWidget *owner = nullptr);
    void setOwner(QWidget *owner) { m_owner = owner; }
    void show(Icon icon, const QString &title, const QString &text) override;
    bool ask(Icon icon, const QString &title, const QString &text, bool defaultYes) override;

private:
    QString m_programTitle;
    QPointer<QWidget> m_owner;
};
