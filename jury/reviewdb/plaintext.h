#pragma once

#include <QString>

// Text read from a file, a database or the network is shown as it stands, never as rich text.
// Labels and message boxes are set to plain text where they are made; tooltips have no such
// setting, so their text goes through here.
namespace PlainText {

// A tooltip showing text exactly: text that Qt would take for rich text (a file named
// "<b>a</b>.xls", a theme "<img src=…>") is turned into markup that shows its characters.
QString toolTip(const QString &text);

}  // namespace PlainText
