/*
 * Fills a score sheet from a stored item. LoadStoredItem copies the record's result and weight
 * boxes, shows "否" for the extremes of a non-drop run, then fills the judge boxes from the rows
 * that match the item's 项目ID and ends with a fresh scan. LoadItemFromDatabase first reads the
 * record and its score rows from the open database, then hands them to LoadStoredItem.
 */
#include "storeditem.h"

#include "jury/reviewdb/reviewdatabase.h"
#include "numberrules.h"

using NumberRules::resultText;

namespace {

// An absent field leaves the box's text as it was.
void fillFrom(QString &box, const std::optional<float> &field) {
    if (field)
        box = resultText(*field);
}

}  // namespace

ScoreScan LoadStoredItem(ScoreSheet &sheet, const ReviewItem &item, const QVector<ScoreRow> &rows) {
    sheet.clearScores();

    fillFrom(sheet.highest, item.highestScore);
    fillFrom(sheet.lowest, item.lowestScore);
    fillFrom(sheet.average, item.averageScore);
    fillFrom(sheet.prior, item.priorScore);
    fillFrom(sheet.additional, item.additionalScore);
    fillFrom(sheet.finalScore, item.finalScore);
    fillFrom(sheet.priorWeight, item.priorWeight);
    fillFrom(sheet.finalWeight, item.finalWeight);

    sheet.highestBold = true;
    sheet.lowestBold = true;
    // Any stored marker other than the drop-extremes one counts as a plain-average run. A record
    // without a marker keeps bold extremes.
    if (item.modeMarker && *item.modeMarker != statisticsModeMarker(StatisticsMode::DropExtremes)) {
        sheet.highest = QStringLiteral("否");
        sheet.lowest = QStringLiteral("否");
        sheet.highestBold = false;
        sheet.lowestBold = false;
    }

    const QString itemId = item.itemId.value_or(QString());
    if (!itemId.isEmpty()) {
        for (const ScoreRow &row : rows) {
            if (row.itemId.value_or(QString()) != itemId)
                continue;
            for (int i = 0; i < ScoreSheet::JudgeCount; ++i) {
                if (!row.scores[i])
                    continue;
                sheet.judges[i] = resultText(*row.scores[i]);
                // A stored 0 is an abstention.
                if (sheet.judges[i] == QLatin1String("0"))
                    sheet.judges[i].clear();
            }
        }
    }

    const ScoreScan scan = ScanScores(sheet);
    // ScanScores marks extremes only above two scores, so here the stored highest and lowest texts
    // are replaced as well.
    if (scan.count <= 2) {
        sheet.highest = QStringLiteral("否");
        sheet.lowest = QStringLiteral("否");
    }
    return scan;
}

bool LoadItemFromDatabase(ScoreSheet &sheet, int position, ReviewDatabase &db) {
    if (!db.goToItem(position))
        return false;
    const std::optional<ReviewItem> item = db.readItem();
    if (!item)
        return false;
    QVector<ScoreRow> rows;
    const QString itemId = item->itemId.value_or(QString());
    bool ok = true;
    // An empty 项目ID means there are no rows to look up, and the judge boxes stay as clearScores
    // left them.
    if (!itemId.isEmpty()) {
        const std::optional<QVector<ScoreRow>> found = db.scoreRowsOf(itemId);
        if (found)
            rows = *found;
        else
            ok = false;
    }
    // The record is loaded even when the row lookup failed, so its results still show; ok reports
    // the failure.
    LoadStoredItem(sheet, *item, rows);
    return ok;
}
