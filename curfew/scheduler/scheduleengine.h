#pragma once

#include <array>
#include <limits>

#include <QDateTime>
#include <QString>

#include "scheduleenginehost.h"

class IdleTimeSource;
class MonotonicClock;
class WallClock;

// The one-second schedule of the six tasks: every tick reads the window's settings, writes each
// task's status line, gives the advance reminders and fires the tasks whose moment has come, in
// row order.
//
// Tasks 1-4 fire in the tick of their due second. When the program was held over that second (a
// reminder clip, a blink, a timer tick skipped, a short suspend) they fire at the next tick, once,
// as long as the due second lies no more than a minute back (the previous day's, when the hold ran
// past midnight); a machine that wakes hours later does not run the day's old tasks. Each advance
// reminder is given once per occurrence. A tick never runs inside another one.
class ScheduleEngine {
public:
    // Seconds back over which a missed due second of tasks 1-4 is still fired.
    static constexpr qint64 kCatchUpSeconds = 60;
    // How long a failed action's message stands in the row's status line.
    static constexpr qint64 kNoticeMs = 60000;

    ScheduleEngine(ScheduleEngineHost &host, WallClock &wallClock, MonotonicClock &clock,
                   IdleTimeSource &idle, const QString &appDir);

    void tick();

    // Shows a message in a row's status line for a while in place of its countdown (an action
    // that the system refused, for example).
    void showNotice(int row, const QString &text);

    int relativeCounter() const { return m_relativeCounter; }
    int advanceSeconds() const { return m_advanceSeconds; }

    // "若钩选此项，则再过 H 小时 M 分 S 秒，执行“action”任务。"
    static QString countdownLine(qint64 seconds, const QString &action);
    // The file or program a row opens or closes, or the hint to pick one; empty for other actions.
    static QString targetSuffix(const TaskRowSettings &row);
    // A ticked row's line drops its leading "若钩选此项，则".
    static QString tickedForm(const QString &line);
    // Caption of the reminder label and spoken number clip of a task row.
    static QString taskCaption(int row);
    static QString taskClip(int row);
    // The task date box: "YYYY-MM-DD" or the locale's short date.
    static QDate parseTaskDate(const QString &text);

private:
    bool exceptionTick(const TaskSnapshot &s);
    void runTaskOnce(const TaskSnapshot &s);
    void runDailyTask(const TaskSnapshot &s, int row);
    void runRepeatingTask(const TaskSnapshot &s);
    void runIdleTask(const TaskSnapshot &s);
    void giveAdvanceReminder(const TaskSnapshot &s);

    // Whether a due moment passed after the previous tick without being fired.
    bool missedSincePreviousTick(qint64 due) const;
    void markReminderDue(int row, qint64 occurrence);
    void fire(int row, qint64 occurrence);
    void writeLine(int row, const QString &text);
    void remindByMode(ReminderMode mode, const QString &clip);

    ScheduleEngineHost &m_host;
    WallClock &m_wallClock;
    MonotonicClock &m_clock;
    IdleTimeSource &m_idle;
    QString m_appDir;

    // Times of day are counted in local wall-clock seconds (day number × 86400 + second of the
    // day), as the clock shows them: the current tick's, the previous tick's, and the monotonic
    // reading of the current tick.
    static constexpr qint64 kNever = std::numeric_limits<qint64>::min();
    QDate m_today;
    qint64 m_now = 0;
    qint64 m_previousTick = kNever;
    qint64 m_nowMs = 0;

    int m_advanceSeconds = 180;
    bool m_reminderDue = false;
    QString m_reminderClip;
    int m_relativeCounter = 0;

    // Task 6: where the current idle period began, the last input seen, whether it was seen yet,
    // and whether this period's advance reminder was given.
    qint64 m_idleStartMs = 0;
    qint64 m_seenInputMs = 0;
    bool m_inputSeen = false;
    bool m_idleAdvanceGiven = false;
    // Whether the current idle period began after the action rather than at an input.
    bool m_idlePeriodAfterAction = false;
    // Set while a tick runs.
    bool m_inTick = false;

    // Per task row 0-3: the occurrence last fired and the occurrence last reminded of.
    std::array<qint64, 4> m_firedFor{kNever, kNever, kNever, kNever};
    std::array<qint64, 4> m_remindedFor{kNever, kNever, kNever, kNever};

    // The task date box as last read, and its date.
    QString m_taskDateText;
    QDate m_taskDate;

    // Lines that stand in place of a row's countdown for as long as the window says so.
    std::array<QString, 6> m_rowNote;
    std::array<QString, 6> m_notice;
    std::array<qint64, 6> m_noticeUntilMs{};
};
