#pragma once

// Score sheets shared by the statistics tests: the computation on its own and the run against a
// review database work through the same example judges.

#include <QStringList>

#include "jury/scoring/scoresheet.h"

namespace ExampleJudges {
// Five distinct scores: 95 the highest, 70 the lowest.
inline const QStringList five{"80", "85", "90", "95", "70"};
// Six scores with the highest and the lowest given twice.
inline const QStringList ties{"86", "91", "77", "91", "77", "84"};
}  // namespace ExampleJudges

inline ScoreSheet sheetWith(const QStringList &judges, const QString &prior = QString(),
                            const QString &additional = QString()) {
    ScoreSheet sheet;
    for (int i = 0; i < judges.size(); ++i)
        sheet.judges[i] = judges.at(i);
    sheet.prior = prior;
    sheet.additional = additional;
    return sheet;
}
