#pragma once

#include "statistics.h"

class MessageBoxes;
class ReviewDatabase;

// How a statistics run ended and what the window needs to finish it.
struct StatisticsOutcome {
    enum class Status {
        Refused,        // a warning was shown; nothing was shown or stored
        Stored,         // results shown and stored; refill the lists and reselect `position`
        StorageFailed,  // the storage error was shown; the run stopped where it arose
    };
    Status status = Status::Refused;
    ScoreResult result;        // valid unless refused
    int position = -1;         // the position of the item on display, to select again
    QString itemId;            // the 项目ID the score row was written under
    bool itemUpdated = false;  // false when name or publisher was empty (or storage failed)
};

// One statistics run on the item at `position` (0-based, table order) of the open database:
// refuses with a warning when the database holds no item or no judge score is given; otherwise
// computes and shows the results in the sheet, writes the item record (unless the item name or
// publisher is empty, which is reported) and the item's score row. A storage error is shown with
// the engine's text and stops the run. Refilling the lists is left to the window.
StatisticsOutcome RunStatistics(ScoreSheet &sheet, StatisticsMode mode, int position,
                                ReviewDatabase &db, MessageBoxes &boxes);
