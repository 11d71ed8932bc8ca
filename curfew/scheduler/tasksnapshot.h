#pragma once

#include <array>

#include <QString>

#include "curfew/actions/remindermode.h"

// One task row of the window as it stands: its tick box, its action list and its time fields.
// Rows 0-4 carry hours, minutes and seconds in fields[0..2]; row 5 (idle) carries its minutes in
// fields[0] and its seconds in fields[1].
struct TaskRowSettings {
    bool ticked = false;
    QString action;
    std::array<QString, 3> fields;
    QString openFilePath;
    QString closeProgramPath;
    // A line that stands in place of the row's countdown (a stored action that is unknown).
    QString note;
};

// Everything the schedule engine reads from the window in one tick. The window builds it from its
// controls every tick, so a change is in force at the next tick without storing.
struct TaskSnapshot {
    std::array<TaskRowSettings, 6> rows;
    QString taskDate;        // the date box of task 1, "YYYY-MM-DD" or the short date format
    QString advanceMinutes;  // minutes before tasks 1-6 for the advance reminder
    bool advanceOn = false;  // the advance reminder box
    ReminderMode mode = ReminderMode::Both;
    QString reminderClipPath;  // the reminder music
    bool weekdayException = false;
    bool dayException = false;
    QString dateLabel;     // "YYYY-MM-DD" of the clock
    QString weekdayLabel;  // "星 期 三" of the clock
    QString osName;        // empty on Linux
};
