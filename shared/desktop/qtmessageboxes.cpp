/*
 * Shows the abstract message boxes as modal QMessageBox dialogs over the stored owner window. Each
 * portable icon kind maps to Qt's standard icon, and an empty title is replaced by the program
 * title given at construction.
 */
#include "qtmessageboxes.h"

#include <QMessageBox>

// Exclamation becomes Qt's Warning icon, and None leaves the switch to give NoIcon.
QMessageBox::Icon QtMessageBoxes::toQt(MessageBoxes::Icon icon) {
    switch (icon) {
        case MessageBoxes::Icon::Information:
            return QMessageBox::Information;
        case MessageBoxes::Icon::Exclamation:
            return QMessageBox::Warning;
        case MessageBoxes::Icon::Critical:
            return QMessageBox::Critical;
        case MessageBoxes::Icon::Question:
            return QMessageBox::Question;
        case MessageBoxes::Icon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

QtMessageBoxes::QtMessageBoxes(const QString &programTitle, QWidget *owner)
    : m_programTitle(programTitle), m_owner(owner) {}

void QtMessageBoxes::show(Icon icon, const QString &title, const QString &text) {
    QMessageBox box(toQt(icon), title.isEmpty() ? m_programTitle : title, text, QMessageBox::Ok,
                    m_owner);
    // Texts often carry a file name or a stored value: never taken for markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool QtMessageBoxes::ask(Icon icon, const QString &title, const QString &text, bool defaultYes) {
    QMessageBox box(toQt(icon), title.isEmpty() ? m_programTitle : title, text,
                    QMessageBox::Yes | QMessageBox::No, m_owner);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(defaultYes ? QMessageBox::Yes : QMessageBox::No);
    // True only when Yes ends the dialog; any other result gives false.
    return box.exec() == QMessageBox::Yes;
}
