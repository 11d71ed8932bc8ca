/*
 * Turns a score sheet's texts into the item's statistics. ComputeStatistics calls ScanScores,
 * which counts the non-blank judge boxes, sums them and re-marks the first highest and lowest
 * judge. It then drops those extremes or not by mode, averages, and weights the prior score and
 * the average into the final score, plus the additional score. The rounded results are returned
 * and also written back into the sheet's result texts.
 */
#include "statistics.h"

#include "numberrules.h"

using NumberRules::resultText;
using NumberRules::roundThousandths;
using NumberRules::textValue;

QString statisticsModeMarker(StatisticsMode mode) {
    return mode == StatisticsMode::PlainAverage ? QStringLiteral("平均值")
                                                : QStringLiteral("去高低");
}

// The right button gives the plain average; any other click drops the extremes.
StatisticsMode statisticsModeForButton(bool rightButton) {
    return rightButton ? StatisticsMode::PlainAverage : StatisticsMode::DropExtremes;
}

ScoreScan ScanScores(ScoreSheet &sheet) {
    ScoreScan scan;
    scan.prior = float(textValue(sheet.prior));
    scan.additional = float(textValue(sheet.additional));
    for (int i = 0; i < ScoreSheet::JudgeCount; ++i) {
        // Every mark is reset first, so highlights from an earlier scan never survive.
        sheet.marks[i] = JudgeMark::None;
        if (NumberRules::isBlank(sheet.judges[i]))
            continue;
        // A non-blank box counts even if it holds no number; textValue then reads it as 0.
        scan.count += 1;
        const float v = float(textValue(sheet.judges[i]));
        scan.sum += v;
        // Strict comparisons: among equal scores the first judge holds the place.
        if (v > scan.highest) {
            scan.highest = v;
            scan.highestJudge = i + 1;
        }
        if (v < scan.lowest) {
            scan.lowest = v;
            scan.lowestJudge = i + 1;
        }
    }
    // Marks appear only with three or more scores, the same threshold at which extremes can be
    // dropped.
    if (scan.count > 2) {
        // Lowest second, so that a sheet of equal scores ends yellow.
        if (scan.highestJudge > 0)
            sheet.marks[scan.highestJudge - 1] = JudgeMark::Highest;
        if (scan.lowestJudge > 0)
            sheet.marks[scan.lowestJudge - 1] = JudgeMark::Lowest;
    }
    return scan;
}

std::optional<ScoreResult> ComputeStatistics(ScoreSheet &sheet, StatisticsMode mode) {
    const ScoreScan scan = ScanScores(sheet);
    // No judge scored: nothing is computed and the result texts stay as they were, though the
    // marks were cleared.
    if (scan.count == 0)
        return std::nullopt;

    ScoreResult r;
    r.mode = mode;
    r.highestJudge = scan.highestJudge;
    r.lowestJudge = scan.lowestJudge;
    r.highest = roundThousandths(scan.highest);
    r.lowest = roundThousandths(scan.lowest);

    float count = scan.count;
    float sum = scan.sum;
    if (mode == StatisticsMode::PlainAverage) {
        sheet.highest = QStringLiteral("否");
        sheet.lowest = QStringLiteral("否");
    } else if (count > 2) {
        // Example: scores 80, 90, 85 and 70 drop 90 and 70, leaving a sum of 165 over 2 and an
        // average of 82.5. With prior 80, weights 0.4 and 0.6 and additional 0, the final score is
        // 32 + 49.5 = 81.5.
        count -= 2;
        sum = sum - r.highest - r.lowest;
        r.extremesDropped = true;
        sheet.highest = resultText(r.highest);
        sheet.lowest = resultText(r.lowest);
    }
    // With two scores or fewer nothing is dropped and the two boxes stay as they are; the
    // redisplay from storage shows "否" in them.

    const float average = sum / count;
    // The weights are read anew from their texts on each run; a blank weight counts as 0.
    r.priorWeight = textValue(sheet.priorWeight);
    r.finalWeight = textValue(sheet.finalWeight);
    // Formed in 64-bit from the unrounded 32-bit values, stored back as 32-bit.
    const float finalScore = float(double(scan.prior) * r.priorWeight + double(scan.additional) +
                                   double(average) * r.finalWeight);

    r.count = int(count);
    r.average = roundThousandths(average);
    r.prior = roundThousandths(scan.prior);
    r.additional = roundThousandths(scan.additional);
    r.finalScore = roundThousandths(finalScore);

    sheet.average = resultText(r.average);
    sheet.prior = resultText(r.prior);
    sheet.additional = resultText(r.additional);
    sheet.finalScore = resultText(r.finalScore);
    return r;
}

namespace StatisticsTexts {

QString errorTitle() {
    return QStringLiteral("数据统计错误");
}

QString emptyDatabase() {
    return QStringLiteral("　　没有任何项目可进行数据统计。") + QStringLiteral("\n\n") +
           QStringLiteral("　　请点击“插入项目”键，并在“评审项目”及“发布者”　") +
           QStringLiteral("\n\n") +
           QStringLiteral("列表中输入或修改评审项目及发布者，接着在“评分情况”区　") +
           QStringLiteral("\n\n") +
           QStringLiteral("域输入相应评委的评分后，再点击此键进行数据统计。");
}

QString missingScores() {
    return QStringLiteral("请在“评分情况”区域输入相应评委的评分后，再点击此键进行统计。");
}

QString nameOrPublisherEmpty() {
    return QStringLiteral("项目名称及发布者不能为空！");
}

}  // namespace StatisticsTexts
