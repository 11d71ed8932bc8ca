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

// The writes of a run: the item record (its 项目ID first given here) and the score row.
bool writeRun(const ScoreSheet &sheet, StatisticsMode mode, int position, const ScoreResult &result,
              ReviewDatabase &db, StatisticsOutcome *outcome, bool *nameOrPublisherEmpty) {
    if (!db.goToItem(position))
        return false;
    const std::optional<ReviewItem> stored = db.readItem();
    if (!stored)
        return false;
    QString itemId = stored->itemId.value_or(QString());
    if (itemId.isEmpty()) {
        // First run: the item's position, unless another item already holds that text.
        const std::optional<QString> freeId = db.freeItemId(position);
        if (!freeId)
            return false;
        itemId = *freeId;
    }
    outcome->itemId = itemId;

    std::optional<QString> rowName = stored->name;
    std::optional<QString> rowPublisher = stored->publisher;
    if (!sheet.itemName.trimmed().isEmpty() && !sheet.publisher.isEmpty()) {
        ReviewItem values = *stored;
        values.itemId = itemId;
        values.name = sheet.itemName;
        values.publisher = sheet.publisher;
        values.priorScore = result.prior;
        values.additionalScore = result.additional;
        values.highestScore = result.highest;
        values.lowestScore = result.lowest;
        values.averageScore = result.average;
        values.finalScore = result.finalScore;
        values.modeMarker = statisticsModeMarker(mode);
        values.priorWeight = float(result.priorWeight);
        values.finalWeight = float(result.finalWeight);
        if (!db.goToItem(position) || !db.updateItem(values))
            return false;
        outcome->itemUpdated = true;
        rowName = values.name;
        rowPublisher = values.publisher;
    } else {
        *nameOrPublisherEmpty = true;
    }

    // The score row: a blank judge box is stored as 0.
    ScoreRow row;
    row.itemId = itemId;
    row.name = rowName;
    row.publisher = rowPublisher;
    for (int i = 0; i < ScoreSheet::JudgeCount; ++i)
        row.scores[i] = float(NumberRules::textValue(sheet.judges[i]));
    return db.writeScoreRow(row);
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

    // The item record and its score row are written as one transaction: a run cut short leaves
    // neither an item with results and no score row nor the reverse.
    if (!db.beginAction())
        return storageFailed(outcome, db, boxes);
    bool nameOrPublisherEmpty = false;
    if (!writeRun(sheet, mode, position, *result, db, &outcome, &nameOrPublisherEmpty) ||
        !db.commitAction()) {
        db.rollbackAction();
        outcome.itemUpdated = false;
        return storageFailed(outcome, db, boxes);
    }
    if (nameOrPublisherEmpty) {
        // The score row is still written under the identifier just assigned; the record keeps
        // its earlier contents.
        boxes.show(MessageBoxes::Icon::Critical, QString(),
                   StatisticsTexts::nameOrPublisherEmpty());
    }

    outcome.status = StatisticsOutcome::Status::Stored;
    return outcome;
}
