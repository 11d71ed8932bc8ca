#include "statisticsrun.h"

#include "jury/reviewdb/reviewdatabase.h"
#include "numberrules.h"
#include "shared/desktop/messageboxes.h"

namespace {

StatisticsOutcome storageFailed(StatisticsOutcome outcome, ReviewDatabase &db,
                                MessageBoxes &boxes) {
    boxes.show(MessageBoxes::Icon::Critical, QString(), db.lastError());
    outcome.status = StatisticsOutcome::Status::StorageFailed;
    return outcome;
}

}  // namespace

StatisticsOutcome RunStatistics(ScoreSheet &sheet, StatisticsMode mode, int position,
                                ReviewDatabase &db, MessageBoxes &boxes) {
    StatisticsOutcome outcome;
    outcome.position = position;

    const std::optional<int> count = db.itemCount();
    if (!count)
        return storageFailed(outcome, db, boxes);
    if (*count == 0) {
        boxes.show(MessageBoxes::Icon::Exclamation, StatisticsTexts::errorTitle(),
                   StatisticsTexts::emptyDatabase());
        return outcome;
    }

    const std::optional<ScoreResult> result = ComputeStatistics(sheet, mode);
    if (!result) {
        boxes.show(MessageBoxes::Icon::Exclamation, StatisticsTexts::errorTitle(),
                   StatisticsTexts::missingScores());
        return outcome;
    }
    outcome.result = *result;

    // The item record.
    if (!db.goToItem(position))
        return storageFailed(outcome, db, boxes);
    const std::optional<ReviewItem> stored = db.readItem();
    if (!stored)
        return storageFailed(outcome, db, boxes);
    QString itemId = stored->itemId.value_or(QString());
    if (itemId.isEmpty()) {
        // First run: the item's position, unless another item already holds that text.
        const std::optional<QString> freeId = db.freeItemId(position);
        if (!freeId)
            return storageFailed(outcome, db, boxes);
        itemId = *freeId;
    }
    outcome.itemId = itemId;

    std::optional<QString> rowName = stored->name;
    std::optional<QString> rowPublisher = stored->publisher;
    if (!sheet.itemName.trimmed().isEmpty() && !sheet.publisher.isEmpty()) {
        ReviewItem values = *stored;
        values.itemId = itemId;
        values.name = sheet.itemName;
        values.publisher = sheet.publisher;
        values.priorScore = result->prior;
        values.additionalScore = result->additional;
        values.highestScore = result->highest;
        values.lowestScore = result->lowest;
        values.averageScore = result->average;
        values.finalScore = result->finalScore;
        values.modeMarker = statisticsModeMarker(mode);
        values.priorWeight = float(result->priorWeight);
        values.finalWeight = float(result->finalWeight);
        if (!db.goToItem(position) || !db.updateItem(values))
            return storageFailed(outcome, db, boxes);
        outcome.itemUpdated = true;
        rowName = values.name;
        rowPublisher = values.publisher;
    } else {
        // The score row is still written under the identifier just assigned; the record keeps
        // its earlier contents.
        boxes.show(MessageBoxes::Icon::Critical, QString(),
                   StatisticsTexts::nameOrPublisherEmpty());
    }

    // The score row: a blank judge box is stored as 0.
    ScoreRow row;
    row.itemId = itemId;
    row.name = rowName;
    row.publisher = rowPublisher;
    for (int i = 0; i < ScoreSheet::JudgeCount; ++i)
        row.scores[i] = float(NumberRules::textValue(sheet.judges[i]));
    if (!db.writeScoreRow(row))
        return storageFailed(outcome, db, boxes);

    outcome.status = StatisticsOutcome::Status::Stored;
    return outcome;
}
