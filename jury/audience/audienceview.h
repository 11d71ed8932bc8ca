#pragma once

#include <QJsonObject>
#include <QString>
#include <QVector>
#include <array>

#include "jury/reviewdb/reviewdatabase.h"
#include "jury/scoring/scoresheet.h"

// What the operator has chosen to show the hall.
struct AudienceOptions {
    // Only how many judges have scored until the statistics run ("评分统计后再显示").
    bool countOnly = false;
    // Judges by their stored names instead of their numbers.
    bool judgeNames = false;
    // The ranking board instead of the item on display.
    bool ranking = false;
};

// What the scoring window shows and has computed, read through its own seams.
struct AudienceInput {
    bool databaseOpen = false;
    QString themeLabel;  // the window's theme label, "【" + theme + "】"
    int position = 0;    // 0-based
    int itemCount = 0;
    ScoreSheet sheet;  // the boxes as they stand
    // Whether the result boxes hold a statistics run of the scores now in the judge boxes.
    bool computed = false;
    std::array<QString, JudgeCount> judgeNumbers;  // "1号评委" …
    std::array<QString, JudgeCount> judgeNames;    // stored names, numbers where none is stored
    // Every item as stored, for the ranking board; read only while the board is asked for.
    QVector<ReviewItem> items;
    AudienceOptions options;
};

// One judge's place on the display.
struct AudienceJudge {
    int number = 0;  // 1 … 20
    QString label;   // number or name
    QString score;
    // Set after the statistics run: this score was dropped as the highest or the lowest.
    bool droppedHighest = false;
    bool droppedLowest = false;
    bool operator==(const AudienceJudge &o) const {
        return number == o.number && label == o.label && score == o.score &&
               droppedHighest == o.droppedHighest && droppedLowest == o.droppedLowest;
    }
};

// One line of the ranking board.
struct AudienceRankRow {
    int rank = 0;  // equal final scores share a rank
    QString name;
    QString publisher;
    QString finalScore;
    bool operator==(const AudienceRankRow &o) const {
        return rank == o.rank && name == o.name && publisher == o.publisher &&
               finalScore == o.finalScore;
    }
};

// Everything the hall sees, as texts; the display window and the viewer page both draw it.
struct AudienceView {
    enum class Phase { Idle, Scoring, Revealed, Ranking };
    Phase phase = Phase::Idle;
    QString theme;
    // The item on display (Scoring and Revealed).
    QString position;  // "3/27"
    QString itemName;
    QString publisher;
    // Scoring: the judges who have scored, in judge order; empty when only the count is shown.
    // Revealed: every score that went into the run, the dropped ones marked.
    QVector<AudienceJudge> judges;
    int scoredCount = 0;
    bool countOnly = false;
    // Revealed: the results with the scoring window's texts.
    QString average;
    QString prior;       // empty when no prior score was used
    QString additional;  // empty when no additional score was used
    QString finalScore;
    // Ranking: all computed items, best first.
    QVector<AudienceRankRow> ranking;

    bool operator==(const AudienceView &o) const;
    bool operator!=(const AudienceView &o) const { return !(*this == o); }
    QJsonObject toJson() const;
    static QString phaseName(Phase phase);
};

namespace AudienceModel {

// The view of the hall for what the window shows. Nothing is computed here that the window has
// not: results are its own texts, the board the ranking view's order of the stored final scores.
AudienceView build(const AudienceInput &input);

// The theme without the brackets of the window's label.
QString bareTheme(QString label);

// The computed items by final score, highest first, in the ranking view's order (equal scores
// keep their table order); equal final scores share a rank.
QVector<AudienceRankRow> rankingBoard(const QVector<ReviewItem> &items);

}  // namespace AudienceModel
