/*
 * Empties every judge score, mark and result text; the weights and the item and publisher texts
 * are kept.
 */
#include "scoresheet.h"

void ScoreSheet::clearScores() {
    for (int i = 0; i < JudgeCount; ++i) {
        judges[i].clear();
        marks[i] = JudgeMark::None;
    }
    highest.clear();
    lowest.clear();
    average.clear();
    prior.clear();
    additional.clear();
    finalScore.clear();
}
