#pragma once

#include <QVector>

#include "statistics.h"

struct ReviewItem;
struct ScoreRow;
class ReviewDatabase;

// Loads a stored item into the sheet: the result and weight boxes from the item record (a weight
// never stored keeps its text), "否" for the extremes of a plain-average run or of two scores or
// fewer, the judge boxes from the item's score rows (a later matching row overwrites an earlier
// one; a stored 0 comes back blank) and the marks of a fresh scan, which is returned.
// The item-name and publisher texts are the lists' and are left alone.
ScoreScan LoadStoredItem(ScoreSheet &sheet, const ReviewItem &item, const QVector<ScoreRow> &rows);

// The same from the open database for the item at `position`. Returns false when the storage
// layer fails (lastError() tells why); the sheet then holds what could be loaded.
bool LoadItemFromDatabase(ScoreSheet &sheet, int position, ReviewDatabase &db);
