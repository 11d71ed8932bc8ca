#pragma once

#include <QString>

// The number rules of the score sheet. Working quantities are 32-bit floats; weights and the
// intermediate sums and products of the final-score formula are 64-bit.
namespace NumberRules {

// The leading decimal number of a text: optional sign, digits, at most one decimal point.
// Blanks, tabs and line feeds anywhere in the text are skipped; reading stops at the first other
// character; a text without a leading number is worth 0.
double textValue(const QString &text);

// Three-decimal rounding: floor(x * 1000 + 0.5) / 1000 of the 32-bit value, stored back as
// 32-bit; halves go towards plus infinity (-1.2345 gives -1.234).
float roundThousandths(float x);

// The 32-bit value with at most seven significant digits, trailing zeros and a trailing point
// removed, ASCII minus: 85.333, 90, 84.5, 0.5, -2.5.
QString resultText(float value);

// A text that holds nothing but blanks (spaces, tabs, ideographic spaces) or nothing at all.
bool isBlank(const QString &text);

}  // namespace NumberRules
