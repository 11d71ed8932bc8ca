/*
 * Builds the two label sets the scoring window switches its judge labels between, numbers or
 * stored names, and the texts of the error shown when no names exist.
 */
#include "judgeroster.h"

#include "jury/scoring/numberrules.h"

namespace JudgeRoster {

std::array<QString, JudgeCount> numberLabels() {
    std::array<QString, JudgeCount> labels;
    for (int i = 0; i < JudgeCount; ++i)
        labels[i] = QString::number(i + 1) + QStringLiteral("号评委");
    return labels;
}

std::array<QString, JudgeCount> nameLabels(const JudgeNameRow &row) {
    std::array<QString, JudgeCount> labels;
    for (int i = 0; i < JudgeCount; ++i) {
        const std::optional<QString> &name = row.names[i];
        // An absent name and a name of blanks only both fall back to the placeholder.
        labels[i] = name && !NumberRules::isBlank(*name) ? *name : QStringLiteral("XX评委");
    }
    return labels;
}

QString switchErrorTitle() {
    return QStringLiteral("切换评委错误");
}

QString noNamesText() {
    return QStringLiteral("　　此前没输入过评委姓名。请右击此键，并在“评委评分”输入　") +
           QStringLiteral("\n\n") +
           QStringLiteral("框中输入评委姓名后，再点击此键切换评委编号与评委姓名。");
}

}  // namespace JudgeRoster
