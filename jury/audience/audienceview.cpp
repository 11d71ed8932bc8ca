/*
 * Turns an AudienceInput into an AudienceView, the texts the hall sees, and writes that view out
 * as JSON for the browser viewers. build() picks the phase. The view is Idle without a database or
 * without items, and Ranking when the board is asked for. Otherwise it is Scoring, until the
 * result boxes hold a run of the present scores and a final score, and then Revealed. The board
 * goes through RankingGrid, so its order matches the operator's ranking view. Comparison over
 * every field lets the feed skip views that did not change.
 */
#include "audienceview.h"

#include <QJsonArray>

#include "jury/output/rankinggrid.h"
#include "jury/scoring/numberrules.h"

namespace {

// A result the run left at 0 was not used: no prior stage, no additional score.
QString usedOrEmpty(const QString &text) {
    // For example, "0.00" and a blank give an empty text, while " 5 " gives "5".
    return NumberRules::isBlank(text) || NumberRules::textValue(text) == 0.0 ? QString()
                                                                             : text.trimmed();
}

}  // namespace

// A field left out here is not compared, so a change to only that field would never reach the
// hall, because the feed drops views that compare equal.
bool AudienceView::operator==(const AudienceView &o) const {
    return phase == o.phase && theme == o.theme && position == o.position &&
           itemName == o.itemName && publisher == o.publisher && judges == o.judges &&
           scoredCount == o.scoredCount && countOnly == o.countOnly && average == o.average &&
           prior == o.prior && additional == o.additional && finalScore == o.finalScore &&
           ranking == o.ranking;
}

// Idle, and any value not listed, falls through to the final return.
QString AudienceView::phaseName(Phase phase) {
    switch (phase) {
        case Phase::Scoring:
            return QStringLiteral("scoring");
        case Phase::Revealed:
            return QStringLiteral("revealed");
        case Phase::Ranking:
            return QStringLiteral("ranking");
        case Phase::Idle:
            break;
    }
    return QStringLiteral("idle");
}

QJsonObject AudienceView::toJson() const {
    QJsonArray judgeList;
    for (const AudienceJudge &judge : judges) {
        QJsonObject j{{QStringLiteral("n"), judge.number},
                      {QStringLiteral("label"), judge.label},
                      {QStringLiteral("score"), judge.score}};
        // A score marked both ways is written as "highest"; undropped scores have no "dropped"
        // key.
        if (judge.droppedHighest)
            j.insert(QStringLiteral("dropped"), QStringLiteral("highest"));
        else if (judge.droppedLowest)
            j.insert(QStringLiteral("dropped"), QStringLiteral("lowest"));
        judgeList.append(j);
    }
    QJsonArray board;
    for (const AudienceRankRow &row : ranking)
        board.append(QJsonObject{{QStringLiteral("rank"), row.rank},
                                 {QStringLiteral("name"), row.name},
                                 {QStringLiteral("publisher"), row.publisher},
                                 {QStringLiteral("final"), row.finalScore}});
    return {{QStringLiteral("phase"), phaseName(phase)}, {QStringLiteral("theme"), theme},
            {QStringLiteral("position"), position},      {QStringLiteral("name"), itemName},
            {QStringLiteral("publisher"), publisher},    {QStringLiteral("judges"), judgeList},
            {QStringLiteral("scored"), scoredCount},     {QStringLiteral("countOnly"), countOnly},
            {QStringLiteral("average"), average},        {QStringLiteral("prior"), prior},
            {QStringLiteral("additional"), additional},  {QStringLiteral("final"), finalScore},
            {QStringLiteral("ranking"), board}};
}

namespace AudienceModel {

// Trims first, then strips only when both brackets are present: "【A】" gives "A", while "【A" stays
// as it is.
QString bareTheme(QString label) {
    label = label.trimmed();
    if (label.startsWith(QStringLiteral("【")) && label.endsWith(QStringLiteral("】")))
        label = label.mid(1, label.size() - 2);
    return label;
}

QVector<AudienceRankRow> rankingBoard(const QVector<ReviewItem> &items) {
    QVector<ReviewItem> computed;
    for (const ReviewItem &item : items) {
        // Only items whose final score is set go onto the board.
        if (item.finalScore)
            computed.append(item);
    }
    // The ranking view's own grid and sort, so the hall sees the order the operator sees.
    RankingGrid grid;
    grid.fill(std::move(computed));
    const int finalColumn = grid.columnOf(QStringLiteral("最终分"));
    const int nameColumn = grid.columnOf(QStringLiteral("项目名称"));
    const int publisherColumn = grid.columnOf(QStringLiteral("发布者"));
    // Sorts with the ranking view's own descending order on the final score column.
    grid.sort(finalColumn, SortDirection::Descending);
    QVector<AudienceRankRow> rows;
    rows.reserve(grid.rowCount());
    // Grid row 0 is skipped, so the row number is also the place. For example, finals 90, 90 and
    // 85 in rows 1 to 3 get ranks 1, 1 and 3.
    for (int r = 1; r < grid.rowCount(); ++r) {
        AudienceRankRow row;
        row.name = grid.text(r, nameColumn);
        row.publisher = grid.text(r, publisherColumn);
        row.finalScore = grid.text(r, finalColumn);
        double value = 0;
        double previous = 0;
        // Scores are compared as numbers, so "90" and "90.0" tie; a text that does not read as a
        // number never ties.
        const bool tied = !rows.isEmpty() && RankingGrid::readsAsNumber(row.finalScore, &value) &&
                          RankingGrid::readsAsNumber(rows.last().finalScore, &previous) &&
                          value == previous;
        row.rank = tied ? rows.last().rank : r;
        rows.append(row);
    }
    return rows;
}

AudienceView build(const AudienceInput &input) {
    AudienceView view;
    view.countOnly = input.options.countOnly;
    // Without an open database the view is Idle, carrying only the countOnly option.
    if (!input.databaseOpen)
        return view;
    view.theme = bareTheme(input.themeLabel);
    if (input.options.ranking) {
        view.phase = AudienceView::Phase::Ranking;
        view.ranking = rankingBoard(input.items);
        return view;
    }
    // With no items the view stays Idle but keeps the theme.
    if (input.itemCount <= 0)
        return view;

    const ScoreSheet &sheet = input.sheet;
    // Position is 0-based, so position 2 of 27 items gives "3/27".
    view.position = QStringLiteral("%1/%2").arg(input.position + 1).arg(input.itemCount);
    view.itemName = sheet.itemName;
    view.publisher = sheet.publisher;
    const bool revealed = input.computed && !NumberRules::isBlank(sheet.finalScore);
    view.phase = revealed ? AudienceView::Phase::Revealed : AudienceView::Phase::Scoring;
    // The run marked its extremes and dropped them unless it averaged all ("否").
    const bool dropped = revealed && !NumberRules::isBlank(sheet.highest) &&
                         sheet.highest.trimmed() != QStringLiteral("否");
    const auto &labels = input.options.judgeNames ? input.judgeNames : input.judgeNumbers;
    for (int i = 0; i < JudgeCount; ++i) {
        // Blank boxes are skipped. scoredCount counts every filled box even when countOnly hides
        // the scores; once the view is revealed, the scores are listed regardless of countOnly.
        if (NumberRules::isBlank(sheet.judges[i]))
            continue;
        ++view.scoredCount;
        if (view.countOnly && !revealed)
            continue;
        AudienceJudge judge;
        judge.number = i + 1;
        judge.label = labels[i];
        judge.score = sheet.judges[i].trimmed();
        judge.droppedHighest = dropped && sheet.marks[i] == JudgeMark::Highest;
        judge.droppedLowest = dropped && sheet.marks[i] == JudgeMark::Lowest;
        view.judges.append(judge);
    }
    // The results show only after the run; before it, those fields stay empty.
    if (revealed) {
        view.average = sheet.average.trimmed();
        view.prior = usedOrEmpty(sheet.prior);
        view.additional = usedOrEmpty(sheet.additional);
        view.finalScore = sheet.finalScore.trimmed();
    }
    return view;
}

}  // namespace AudienceModel
