#pragma once

#include <QMessageBox>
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
    // The standard icon of a box of the given kind.
    static QMessageBox::Icon toQt(MessageBoxes::Icon icon);

private:
    QString m_programTitle;
    QPointer<QWidget> m_owner;
};
