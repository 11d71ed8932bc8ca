#pragma once

#include <QString>

#include <optional>

#include "scoresheet.h"

// Left click on 数据统计 drops one highest and one lowest score; the right button averages all.
enum class StatisticsMode { DropExtremes, PlainAverage };

// The marker stored in the item's 去高低 field.
QString statisticsModeMarker(StatisticsMode mode);
// DropExtremes for every button but the right one.
StatisticsMode statisticsModeForButton(bool rightButton);

// What a scan of the judge boxes yields. Judge numbers are 1-based; 0 when no judge holds the
// place (only when every given score equals a starting value of the scan).
struct ScoreScan {
    float prior = 0;
    float additional = 0;
    float count = 0;
    float sum = 0;
    float highest = -99999;
    float lowest = 999999;
    int highestJudge = 0;
    int lowestJudge = 0;
};

// Reads the judge boxes, counts and sums the given scores, finds the highest and lowest and
// marks them (red, then yellow) when more than two scores are given.
ScoreScan ScanScores(ScoreSheet &sheet);

// The outcome of one statistics run, every value as it is stored (rounded to three decimals).
struct ScoreResult {
    StatisticsMode mode = StatisticsMode::DropExtremes;
    int count = 0;  // scores that went into the average
    bool extremesDropped = false;
    float highest = 0;
    float lowest = 0;
    int highestJudge = 0;
    int lowestJudge = 0;
    float average = 0;
    float prior = 0;
    float additional = 0;
    float finalScore = 0;
    double priorWeight = 0;
    double finalWeight = 0;
};

// The computing part of a statistics run: scans the sheet, drops the extremes when asked and
// possible, forms the average and the final score, and shows the results in the sheet's boxes.
// Returns nothing (and changes no result box) when no judge score is given.
std::optional<ScoreResult> ComputeStatistics(ScoreSheet &sheet, StatisticsMode mode);

// Texts of the boxes a statistics run may bring up.
namespace StatisticsTexts {
QString errorTitle();            // 数据统计错误
QString emptyDatabase();         // no item to compute
QString missingScores();         // no judge score given
QString nameOrPublisherEmpty();  // the item record cannot be written
}  // namespace StatisticsTexts
