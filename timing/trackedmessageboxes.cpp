/*
 * Counts the boxes open around each blocking call, so isOpen holds throughout and nested boxes
 * keep it raised.
 */
#include "trackedmessageboxes.h"

void TrackedMessageBoxes::show(Icon icon, const QString &title, const QString &text) {
    ++m_open;
    m_boxes.show(icon, title, text);
    --m_open;
}

bool TrackedMessageBoxes::ask(Icon icon, const QString &title, const QString &text,
                              bool defaultYes) {
    ++m_open;
    const bool yes = m_boxes.ask(icon, title, text, defaultYes);
    --m_open;
    return yes;
}
