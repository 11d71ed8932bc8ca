#pragma once

#include <QString>
#include <array>

#include "jury/reviewdb/reviewdatabase.h"

// The judge labels of the scoring window: numbers ("1号评委" … "20号评委") or the stored names.
namespace JudgeRoster {

std::array<QString, JudgeCount> numberLabels();
// The stored names; a judge without a name, or with a name of blanks only, reads "XX评委".
std::array<QString, JudgeCount> nameLabels(const JudgeNameRow &row);

QString switchErrorTitle();  // 切换评委错误
QString noNamesText();       // no names were ever entered

}  // namespace JudgeRoster
