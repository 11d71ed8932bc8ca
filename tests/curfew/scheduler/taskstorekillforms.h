#pragma once

#include <QDate>

#include "curfew/scheduler/taskform.h"

// The two task settings the crash test saves by turns: they differ from each other and from the
// default rows in every row, and the second has more rows than the first, so a store cut off
// half-way, or a mix of the two, never looks like either.
inline const QDate kKillSaveDay(2026, 12, 15);

inline TaskFormState killSaveForm(int which) {
    TaskFormState f;
    for (QString &d : f.dayExceptions)
        d = QStringLiteral("0");
    f.dateText = QStringLiteral("2027-01-0%1").arg(which + 2);
    f.advanceMinutes = QString::number(4 + which);
    f.reminderMode = which;
    f.clipPath = QStringLiteral("/媒体/提醒%1.wav").arg(which);
    f.reminderTicked = true;
    for (int row = 0; row < 6; ++row) {
        TaskRowState &r = f.rows[row];
        r.ticked = which == 1 || row % 2 == 1;
        r.action = QStringLiteral("关闭电脑");
        r.hour = QString::number(row + 3 * which);
        r.minute = QString::number(7 + row + which * 20);
        r.second = QString::number(which * 30 + row);
    }
    f.rows[5].action = QStringLiteral("锁定电脑");
    if (which == 0) {
        f.rows[3].action = kOpenFileAction;
        f.rows[3].openPath = QStringLiteral("/文档/日程甲.txt");
        f.chimes[0] = true;
        f.weekdays[2] = true;
        f.dayExceptions[0] = QStringLiteral("9");
    } else {
        f.rows[2].action = kCloseProgramAction;
        f.rows[2].closePath = QStringLiteral("/程序/播放器乙");
        f.chimes[2] = true;
        f.weekdays[5] = true;
        f.weekdays[6] = true;
        f.dayExceptions[1] = QStringLiteral("17");
        f.dayExceptions[3] = QStringLiteral("28");
    }
    return f;
}
