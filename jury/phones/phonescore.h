#pragma once

#include <QString>

// What a phone may put into a judge box: exactly what typing can put there without a word of
// complaint — at most six characters, digits and one decimal point, at least one digit — so that
// the statistics run reads the whole text as the number the judge meant.
namespace PhoneScore {

// The longest text a judge box takes from typing.
constexpr int kMaxLength = 6;

// Empty when the value may go into a box, otherwise the reason to show on the phone.
QString problem(const QString &value);

}  // namespace PhoneScore
