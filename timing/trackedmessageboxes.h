#pragma once

#include "shared/desktop/messageboxes.h"

// The window's message boxes, knowing when one is open: a box holds the meeting timer's ticks and
// the clock display until it is answered.
class TrackedMessageBoxes : public MessageBoxes {
public:
    explicit TrackedMessageBoxes(MessageBoxes &boxes) : m_boxes(boxes) {}

    void show(Icon icon, const QString &title, const QString &text) override;
    bool ask(Icon icon, const QString &title, const QString &text, bool defaultYes) override;

    bool isOpen() const { return m_open > 0; }

private:
    MessageBoxes &m_boxes;
    int m_open = 0;
};
