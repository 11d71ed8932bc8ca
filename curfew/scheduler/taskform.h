#pragma once

#include <QDate>
#include <QLocale>
#include <QString>
#include <QStringList>

// The nine actions of a task row, in the order of the row's list.
QStringList taskActionNames();
inline const QString kOpenFileAction = QStringLiteral("打开文件");
inline const QString kCloseProgramAction = QStringLiteral("关闭程序");
// The path fields of a row before the user has chosen a file.
inline const QString kOpenPlaceholder = QStringLiteral("请点击“浏览”键指定要打开的文件");
inline const QString kClosePlaceholder = QStringLiteral("请点击“浏览”键指定要关闭的程序");
// Names of the three reminder modes as the store keeps them.
QStringList reminderModeNames();

// One of the six task rows: its tick box, time fields (row 6 uses minute and second only), its
// action and the two paths it keeps for "打开文件" and "关闭程序".
struct TaskRowState {
    bool ticked = false;
    QString action;
    QString hour;
    QString minute;
    QString second;
    QString openPath;
    QString closePath;
    QString statusLine;
    // Why the row stands aside (a stored action that is not in the list); shown in its line in
    // place of the countdown until the user chooses an action or ticks the row.
    QString note;
};

// The line of a row whose stored action is not one of the list's.
QString unknownActionNote(const QString &storedAction);

// What the task tab shows, as the store reads and writes it.
struct TaskFormState {
    TaskRowState rows[6];
    QString dateText;  // task 1's date
    bool reminderTicked = false;
    QString advanceMinutes;
    QString advanceSecondsText;
    QString clipPath;
    int reminderMode = 2;   // 0 voice, 1 window blinking, 2 both
    bool chimes[3] = {};    // hourly, half-hourly, quarter-hourly
    bool weekdays[7] = {};  // Monday first
    QString dayExceptions[4];
};

// The status line of a row after its action was chosen: the countdown sentence, and for
// "打开文件" / "关闭程序" the path in 【】 or the request to browse for one.
QString statusLineFor(const QString &action, const QString &openPath, const QString &closePath);

// The locale of date texts: the system's when it is a Chinese one, else the Chinese (China) one,
// since the whole interface is Chinese.
QLocale dateLocale();
// A date as the short date text of the system, always with a four-digit year (a two-digit year
// would come back a century off).
QString shortDateText(const QDate &date);
// Reads a date text in the short date format of the system, or as yyyy-MM-dd.
QDate parseDateText(const QString &text);
