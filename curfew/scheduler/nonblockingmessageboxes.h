#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QString>

#include "shared/desktop/messageboxes.h"

class QWidget;

// Message boxes that never hold the program: the box is put on screen and the call returns at
// once. Curfew's clip player reports through them, so a clip that cannot play (no sound server, a
// missing file) never keeps the schedule or a task's action waiting behind a box that no one at
// the screen may close. One box stands at a time; a later failure replaces its text instead of
// piling boxes up. Questions need an answer and go to the modal boxes.
class NonBlockingMessageBoxes : public MessageBoxes {
public:
    NonBlockingMessageBoxes(const QString &programTitle, MessageBoxes &questions);
    ~NonBlockingMessageBoxes() override;
    void setOwner(QWidget *owner) { m_owner = owner; }

    void show(Icon icon, const QString &title, const QString &text) override;
    bool ask(Icon icon, const QString &title, const QString &text, bool defaultYes) override;

    // The box on screen now, if any.
    QMessageBox *box() const { return m_box; }

private:
    QString m_programTitle;
    MessageBoxes &m_questions;
    QPointer<QWidget> m_owner;
    QPointer<QMessageBox> m_box;
};
