/*
 * Checks a judge's typed score text and returns the reason to show on the phone, or an empty
 * string when the text may go in.
 */
#include "phonescore.h"

namespace PhoneScore {

QString problem(const QString &value) {
    if (value.isEmpty())
        return QStringLiteral("请先输入评分。");
    if (value.size() > kMaxLength)
        return QStringLiteral("评分最多 6 位（含小数点）。");
    int digits = 0;
    int points = 0;
    for (const QChar c : value) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            ++digits;
        else if (c == QLatin1Char('.'))
            ++points;
        else
            return QStringLiteral("评分只能由数字和小数点组成。");
    }
    if (points > 1)
        return QStringLiteral("评分只能有一个小数点。");
    // A lone point such as "." passes every earlier check and is refused here.
    if (digits == 0)
        return QStringLiteral("请先输入评分。");
    return QString();
}

}  // namespace PhoneScore
