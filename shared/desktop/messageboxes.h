#pragma once

#include <QString>

// Modal message boxes. An empty title shows the program's own title.
class MessageBoxes {
public:
    enum class Icon { None, Information, Exclamation, Critical, Question };
    virtual ~MessageBoxes() = default;
    // A box with the OK button.
    virtual void show(Icon icon, const QString &title, const QString &text) = 0;
    // A box with Yes and No; true on Yes. defaultYes picks the button that Enter presses.
    virtual bool ask(Icon icon, const QString &title, const QString &text, bool defaultYes) = 0;
};
