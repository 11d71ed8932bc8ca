/*
 * Reports go to one non-modal box that stays on screen after the call returns; questions pass to
 * the modal boxes given at construction. The box is built on the first report and reused while it
 * is open. Closing it deletes it, so the guarded pointer turns null and a later report builds
 * another box.
 */
#include "nonblockingmessageboxes.h"

#include <QMessageBox>

#include "shared/desktop/qtmessageboxes.h"

NonBlockingMessageBoxes::NonBlockingMessageBoxes(const QString &programTitle,
                                                 MessageBoxes &questions)
    : m_programTitle(programTitle), m_questions(questions) {}

NonBlockingMessageBoxes::~NonBlockingMessageBoxes() {
    // Deleting null does nothing, so a box that was already closed is skipped.
    delete m_box.data();
}

void NonBlockingMessageBoxes::show(Icon icon, const QString &title, const QString &text) {
    if (!m_box) {
        m_box = new QMessageBox(m_owner);
        m_box->setAttribute(Qt::WA_DeleteOnClose);
        m_box->setWindowModality(Qt::NonModal);
        m_box->setStandardButtons(QMessageBox::Ok);
        // The text names files and the sound system's own words: never rich text.
        m_box->setTextFormat(Qt::PlainText);
    }
    m_box->setIcon(QtMessageBoxes::toQt(icon));
    m_box->setWindowTitle(title.isEmpty() ? m_programTitle : title);
    m_box->setText(text);
    m_box->show();
}

bool NonBlockingMessageBoxes::ask(Icon icon, const QString &title, const QString &text,
                                  bool defaultYes) {
    return m_questions.ask(icon, title, text, defaultYes);
}
