#pragma once

#include <QDateTime>
#include <QStringList>
#include <QTime>

// The clips that speak a number from 0 to 59 the Chinese way: 14 is 十 四, 30 is 三 十,
// 23 is 二 十 三.
QStringList spokenNumberClips(int n);

// The clips of a time announcement, in playing order: the opening chime and "现在时间", the hours
// and "点", the minutes and "分", and with mode 3 also the seconds and "秒".
QStringList SpeakTime(const QTime &t, int mode);

// What one tick of the clock shows and does.
struct ClockReading {
    QString dateText;     // yyyy-MM-dd
    QString timeText;     // the time in the system's format
    QString weekdayText;  // "星 期 日" … "星 期 六"
    bool weekdayException = false;
    bool dayException = false;
    // The chimes due this second, each a list of clip names played one after another.
    QList<QStringList> chimes;
};

// The clock tick for the given moment and the settings of the task tab: weekday boxes Monday
// first, the four day numbers as their texts, and the hourly, half-hourly and quarter-hourly
// chime boxes.
ClockReading readClock(const QDateTime &now, const bool weekdayBoxes[7],
                       const QString dayNumbers[4], const bool chimeBoxes[3]);
