/*
 * Turns the task tab's settings into countdown lines and timed actions, once per tick. tick()
 * takes one snapshot from the host and fixes the wall time in whole seconds on a Julian-day axis,
 * along with the monotonic milliseconds. It then either writes the exception message to all six
 * rows, or runs the one-time, three daily, repeating and idle tasks in turn and ends with the
 * advance reminder they marked due. Each row shows its note first, then an unexpired notice, then
 * its countdown. Per-occurrence memories keep rows 0-3 from reminding or firing twice for the same
 * moment.
 */
#include "scheduleengine.h"

#include <cmath>

#include <QLocale>
#include <QScopeGuard>

#include "curfew/actions/idletimesource.h"
#include "shared/audio/monotonicclock.h"
#include "shared/audio/wallclock.h"

namespace {

const QString kNoReminder = QStringLiteral(" 提醒项 　 无");
const QString kIfTicked = QStringLiteral("若钩选此项，则");
const QString kOpenFile = QStringLiteral("打开文件");
const QString kCloseProgram = QStringLiteral("关闭程序");
const QString kPickFile = QStringLiteral("请点击“浏览”键指定要打开的文件。");
const QString kPickProgram = QStringLiteral("请点击“浏览”键指定要关闭的程序。");
// Clip name under AppDir that replaces a reminder clip path which does not end in .wav.
const QString kDefaultMusic = QStringLiteral("Advance3.wav");
// Input seen in two ticks counts as new only when its moment moved by more than this: the idle
// time and the monotonic clock are read one after the other.
constexpr qint64 kInputJitterMs = 100;

// Wraps the action name in full-width quotes and appends the task suffix that every status line
// ends with.
QString quoted(const QString &action) {
    return QStringLiteral("“") + action + QStringLiteral("”任务。");
}

// Leaves *value untouched when the trimmed text is not an integer, so callers keep their previous
// or default value; " 7 " gives 7, while "7.5" fails.
bool readInt(const QString &text, int *value) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (ok)
        *value = v;
    return ok;
}

// Fields 0-2 are hours, minutes and seconds. Any unreadable field, or an invalid clock time such
// as 24:00:00 or 12:60:00, fails and leaves *time unchanged.
bool readTime(const TaskRowSettings &row, QTime *time) {
    int h = 0, m = 0, s = 0;
    if (!readInt(row.fields[0], &h) || !readInt(row.fields[1], &m) || !readInt(row.fields[2], &s))
        return false;
    const QTime t(h, m, s);
    if (!t.isValid())
        return false;
    *time = t;
    return true;
}

// Whole days times 86400 plus the seconds of the day, ignoring time zones and daylight saving; a
// date with Julian day jd at 12:00:30 gives jd × 86400 + 43230.
qint64 wallSeconds(const QDate &date, const QTime &time) {
    return date.toJulianDay() * 86400 + time.msecsSinceStartOfDay() / 1000;
}

// Rounds toward minus infinity where / truncates toward zero: floorDiv(-7, 2) is -4 rather than
// -3. Equal signs or an exact division need no correction.
qint64 floorDiv(qint64 a, qint64 b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Exact match on the two names the OS-name source may report; for these the idle task is shown as
// unsupported.
bool isOldSystem(const QString &osName) {
    return osName == QLatin1String("Windows 95") || osName == QLatin1String("Windows 98");
}

}  // namespace

ScheduleEngine::ScheduleEngine(ScheduleEngineHost &host, WallClock &wallClock,
                               MonotonicClock &clock, IdleTimeSource &idle, const QString &appDir)
    : m_host(host), m_wallClock(wallClock), m_clock(clock), m_idle(idle), m_appDir(appDir) {}

// Splits the seconds without wrapping the hours at a day, so 90061 gives 25 h 1 min 1 s. Every
// line starts with the conditional prefix that tickedForm() strips.
QString ScheduleEngine::countdownLine(qint64 seconds, const QString &action) {
    const qint64 h = seconds / 3600;
    const qint64 m = (seconds - 3600 * h) / 60;
    const qint64 s = seconds - 3600 * h - 60 * m;
    return QStringLiteral("若钩选此项，则再过 ") + QString::number(h) + QStringLiteral(" 小时 ") +
           QString::number(m) + QStringLiteral(" 分 ") + QString::number(s) +
           QStringLiteral(" 秒，执行") + quoted(action);
}

// Only the open-file and close-program actions get a suffix: the bracketed path, or a prompt to
// use the browse button when no path is set.
QString ScheduleEngine::targetSuffix(const TaskRowSettings &row) {
    if (row.action == kOpenFile)
        return row.openFilePath.isEmpty()
                   ? kPickFile
                   : QStringLiteral("【") + row.openFilePath + QStringLiteral("】");
    if (row.action == kCloseProgram)
        return row.closeProgramPath.isEmpty()
                   ? kPickProgram
                   : QStringLiteral("【") + row.closeProgramPath + QStringLiteral("】");
    return QString();
}

// A ticked row drops the leading condition because the condition is already met; lines without it
// pass through unchanged.
QString ScheduleEngine::tickedForm(const QString &line) {
    return line.startsWith(kIfTicked) ? line.mid(kIfTicked.size()) : line;
}

// Row 0-5 picks the full-width digit 1-6 for the caption.
QString ScheduleEngine::taskCaption(int row) {
    static const char16_t digits[] = u"１２３４５６";
    return QStringLiteral(" 第") + QChar(digits[row]) + QStringLiteral("项 报时提醒");
}

// Row 0 gives 1.wav and row 5 gives 6.wav. The name is relative, and remindByMode() prefixes
// AppDir to it.
QString ScheduleEngine::taskClip(int row) {
    return QString::number(row + 1) + QStringLiteral(".wav");
}

// Tries year-month-day with dashes, then with slashes, both allowing one-digit months and days
// such as 2024-3-5, and then the locale's short format. Unparsable text yields an invalid date.
QDate ScheduleEngine::parseTaskDate(const QString &text) {
    const QString t = text.trimmed();
    for (const QString &format : {QStringLiteral("yyyy-M-d"), QStringLiteral("yyyy/M/d")}) {
        const QDate d = QDate::fromString(t, format);
        if (d.isValid())
            return d;
    }
    return QLocale::system().toDate(t, QLocale::ShortFormat);
}

// Rows outside 0-5 are ignored. The notice shows at once, and writeLine() keeps it over countdowns
// for kNoticeMs on the monotonic clock; a row note still takes precedence.
void ScheduleEngine::showNotice(int row, const QString &text) {
    if (row < 0 || row > 5)
        return;
    m_notice[row] = text;
    m_noticeUntilMs[row] = m_clock.nowMs() + kNoticeMs;
    m_host.setStatusLine(row, text);
}

// Precedence: a row note replaces any text. An unexpired notice suppresses the write and stays
// visible. An expired notice is cleared so that this write and later ones go through. Expiry is
// judged against m_nowMs, the start of the tick.
void ScheduleEngine::writeLine(int row, const QString &text) {
    if (!m_rowNote[row].isEmpty()) {
        m_host.setStatusLine(row, m_rowNote[row]);
        return;
    }
    if (!m_notice[row].isEmpty()) {
        if (m_nowMs < m_noticeUntilMs[row])
            return;
        m_notice[row].clear();
    }
    m_host.setStatusLine(row, text);
}

void ScheduleEngine::tick() {
    // A reminder or an action may run a nested event loop in which the timer ticks again; that
    // tick would share this one's state, so it is dropped like any tick due during a hold.
    if (m_inTick)
        return;
    m_inTick = true;
    const auto done = qScopeGuard([this] { m_inTick = false; });
    // One snapshot serves the whole tick, so every task sees the same settings even if an action
    // changes the controls midway.
    const TaskSnapshot s = m_host.readSnapshot();
    const QDateTime now = m_wallClock.now();
    m_today = now.date();
    // Whole seconds, so the d == 0 tests, the countdowns and m_previousTick all compare exact
    // seconds.
    m_now = wallSeconds(m_today, now.time());
    m_nowMs = m_clock.nowMs();
    for (int row = 0; row < 6; ++row)
        m_rowNote[row] = s.rows[row].note;

    // On an exception day nothing runs, but m_previousTick still advances, so occurrences passed
    // during the exception are never caught up later.
    if (exceptionTick(s)) {
        m_previousTick = m_now;
        return;
    }

    // An unreadable advance field keeps the previous tick's value rather than dropping to zero.
    int advanceMinutes = 0;
    if (readInt(s.advanceMinutes, &advanceMinutes))
        m_advanceSeconds = 60 * advanceMinutes;
    // The tasks below set this through markReminderDue(), and giveAdvanceReminder() acts once
    // after all of them have run, using the clip of the last task that marked it.
    m_reminderDue = false;

    runTaskOnce(s);
    for (int row = 1; row <= 3; ++row)
        runDailyTask(s, row);
    runRepeatingTask(s);
    runIdleTask(s);
    giveAdvanceReminder(s);

    m_host.setReminderCaption(kNoReminder);
    m_previousTick = m_now;
}

bool ScheduleEngine::exceptionTick(const TaskSnapshot &s) {
    QString message;
    if (s.weekdayException && s.dayException)
        message = QStringLiteral("有例外，（即当前日期 ") + s.dateLabel + QStringLiteral(" 与 ") +
                  s.weekdayLabel + QStringLiteral("）符合例外，故不执行此项任务。");
    else if (s.dayException)
        message = QStringLiteral("有例外，（即当前日期 ") + s.dateLabel +
                  QStringLiteral("）符合例外，故不执行此项任务。");
    else if (s.weekdayException)
        message = QStringLiteral("有例外，即当前日期（") + s.weekdayLabel +
                  QStringLiteral("）符合例外，故不执行此项任务。");
    else
        return false;
    for (int row = 0; row < 6; ++row)
        writeLine(row, message);
    return true;
}

// True only for an occurrence strictly between the previous tick and now, no older than
// kCatchUpSeconds, and never on the first tick. With the previous tick at 100 and now at 160, a
// due time of 130 counts; 100 and 160 do not.
bool ScheduleEngine::missedSincePreviousTick(qint64 due) const {
    return m_previousTick != kNever && due > m_previousTick && due < m_now &&
           m_now - due <= kCatchUpSeconds;
}

// Rows 0-3 remember the occurrence, so a reminder whose ±1 s window matches two ticks is marked
// once. Row 4 passes 0 and is not remembered.
void ScheduleEngine::markReminderDue(int row, qint64 occurrence) {
    if (row < 4) {
        if (m_remindedFor[row] == occurrence)
            return;
        m_remindedFor[row] = occurrence;
    }
    m_host.setReminderCaption(taskCaption(row));
    m_reminderClip = taskClip(row);
    m_host.setReminderClip(m_reminderClip);
    m_reminderDue = true;
}

// The same per-occurrence guard for rows 0-3 stops the on-time tick and a catch-up from both
// acting. The caption and clip are set before the blink and the action so that both use them.
void ScheduleEngine::fire(int row, qint64 occurrence) {
    if (row < 4) {
        if (m_firedFor[row] == occurrence)
            return;
        m_firedFor[row] = occurrence;
    }
    m_host.setReminderCaption(taskCaption(row));
    m_reminderClip = taskClip(row);
    m_host.setReminderClip(m_reminderClip);
    m_host.blinkWindow();
    m_host.executeTask(row);
}

void ScheduleEngine::runTaskOnce(const TaskSnapshot &s) {
    const TaskRowSettings &row = s.rows[0];
    // The date is parsed again only when its text changes or the last parse failed, so unparsable
    // text is retried every tick.
    if (s.taskDate != m_taskDateText || !m_taskDate.isValid()) {
        m_taskDateText = s.taskDate;
        m_taskDate = parseTaskDate(s.taskDate);
    }
    const QDate date = m_taskDate;
    QTime time;
    // Without a valid date or time, the row's previous line stays.
    if (!date.isValid() || !readTime(row, &time))
        return;
    const qint64 due = wallSeconds(date, time);

    // Once past due the row says so, yet a moment that fell between the previous tick and this
    // one, inside the catch-up window, still fires once.
    if (m_now > due) {
        writeLine(0,
                  QStringLiteral("此项设定的时间已过，将不再执行此项设定的") + quoted(row.action));
        if (row.ticked && missedSincePreviousTick(due))
            fire(0, due);
        return;
    }

    // Hour boundaries between now and the due moment; beyond a day only whole days are shown.
    if (due / 3600 - m_now / 3600 > 24) {
        // Days are counted to midnight of the due date and floored: at 10:00, with the due date
        // three days on, (3 × 86400 − 36000) / 86400 gives 2.
        const qint64 days = floorDiv(date.toJulianDay() * 86400 - m_now, 86400);
        const QString line = QStringLiteral("若钩选此项，则再过 ") + QString::number(days) +
                             QStringLiteral(" 天以上，执行") + quoted(row.action) +
                             targetSuffix(row);
        writeLine(0, row.ticked ? tickedForm(line) : line);
        return;
    }

    const qint64 d = due - m_now;
    const QString line = countdownLine(d, row.action) + targetSuffix(row);
    if (!row.ticked) {
        writeLine(0, line);
        return;
    }
    writeLine(0, tickedForm(line));
    // Within one second of the advance time, so a tick that lands a second early or late still
    // marks the reminder.
    if (std::abs(d - m_advanceSeconds) <= 1)
        markReminderDue(0, due);
    // Only a tick on the exact due second fires here; a skipped second is caught by the past-due
    // branch on the next tick.
    if (d == 0)
        fire(0, due);
}

void ScheduleEngine::runDailyTask(const TaskSnapshot &s, int rowIndex) {
    const TaskRowSettings &row = s.rows[rowIndex];
    QTime time;
    if (!readTime(row, &time))
        return;
    // The time is placed on today. A time already passed shows the wait until tomorrow: 08:00 seen
    // at 09:00 gives u = −3600 and a countdown of 82800 s.
    const qint64 due = wallSeconds(m_today, time);
    const qint64 u = due - m_now;
    const QString line = countdownLine(u >= 0 ? u : 86400 + u, row.action) + targetSuffix(row);
    if (!row.ticked) {
        writeLine(rowIndex, line);
        return;
    }
    writeLine(rowIndex, tickedForm(line));
    if (std::abs(u - m_advanceSeconds) <= 1)
        markReminderDue(rowIndex, due);
    // A hold that ran past midnight leaves the previous day's occurrence behind.
    const qint64 yesterday = due - 86400;
    if (missedSincePreviousTick(yesterday))
        fire(rowIndex, yesterday);
    // On time, or once as a catch-up when a late tick skipped the due second.
    if (u == 0 || missedSincePreviousTick(due))
        fire(rowIndex, due);
}

void ScheduleEngine::runRepeatingTask(const TaskSnapshot &s) {
    const TaskRowSettings &row = s.rows[4];
    // Fields may be fractional, so 0.5, 0, 0 gives 1800 s after rounding. Reading stops at the
    // first unreadable field, and the interval is then 0.
    double parts[3] = {0, 0, 0};
    bool readable = true;
    for (int i = 0; i < 3 && readable; ++i)
        parts[i] = row.fields[i].trimmed().toDouble(&readable);
    const int v =
        readable ? static_cast<int>(std::lround(3600 * parts[0] + 60 * parts[1] + parts[2])) : 0;

    // The tick after the counter reached the interval (and any tick after the interval was
    // lowered below the count) only restarts the count: firings come every V + 1 ticks.
    if (m_relativeCounter > v || (m_relativeCounter == v && m_relativeCounter != 0))
        m_relativeCounter = 0;
    else
        ++m_relativeCounter;

    // Seconds left in this cycle. With V = 3 the counter runs 1, 2, 3, 0, 1 and r runs 2, 1, 0, 3,
    // 2.
    const qint64 r = qint64(v) - m_relativeCounter;
    // Past the interval (0:0:0, or one lowered below the count) the next tick restarts the count
    // and, for 0:0:0, fires: one second to go, never a negative count.
    const qint64 shown = r < 0 ? 1 : r;
    const QString line = countdownLine(shown, row.action) + targetSuffix(row);
    if (!row.ticked) {
        writeLine(4, line);
        return;
    }
    writeLine(4, tickedForm(line));
    // Exact equality on this tick's count. Occurrence 0 gives row 4 no memory, so repeats are
    // avoided only because the counter moves on every tick.
    if (r == m_advanceSeconds)
        markReminderDue(4, 0);
    if (r == 0)
        fire(4, 0);
}

void ScheduleEngine::runIdleTask(const TaskSnapshot &s) {
    const TaskRowSettings &row = s.rows[5];
    if (isOldSystem(s.osName)) {
        writeLine(5, QStringLiteral("对于 ") + s.osName +
                         QStringLiteral(" 系统，本软件暂不支持此项功能。"));
        return;
    }
    // The idle time and the clock are read at one moment: other tasks may have held the program
    // since the tick began, and that hold is no input.
    qint64 idleMs = 0;
    const qint64 nowMs = m_clock.nowMs();
    if (!m_idle.idleMs(&idleMs)) {
        writeLine(5,
                  QStringLiteral("当前桌面无法检测键盘、鼠标的空闲时间，本软件暂不支持此项功能。"));
        return;
    }
    const QString minutesText = row.fields[0];
    // The moment of the last input on the monotonic axis. It stays put while no input comes, so a
    // shift larger than kInputJitterMs means new input.
    const qint64 lastInput = nowMs - idleMs;
    // The first reading or new input starts a fresh idle period from now, re-arms the advance
    // reminder, and shows the configured minutes for this tick.
    if (!m_inputSeen || std::llabs(lastInput - m_seenInputMs) > kInputJitterMs) {
        m_inputSeen = true;
        m_seenInputMs = lastInput;
        m_idleStartMs = nowMs;
        m_idleAdvanceGiven = false;
        m_idlePeriodAfterAction = false;
        writeLine(5, (row.ticked ? QStringLiteral("若键盘、鼠标同时在 ")
                                 : QStringLiteral("若钩选此项，且键盘、鼠标同时在 ")) +
                         minutesText + QStringLiteral(" 分钟内无动作，则执行") +
                         quoted(row.action));
        return;
    }

    int l = 0, a = 0;
    // Unreadable idle or advance minutes stop here and leave the previous line.
    if (!readInt(minutesText, &l) || !readInt(s.advanceMinutes, &a))
        return;
    // Counted from m_idleStartMs, so after an action the next period runs from the moment the
    // action ended.
    const qint64 e = nowMs - m_idleStartMs;
    const qint64 es = e / 1000;

    // The advance reminder comes once per idle period, at the first tick that reaches its moment.
    // When that moment is the very start of idleness (advance minutes not below the idle
    // minutes), every short pause would bring it: then it is given only in a period that began
    // without input, the one after the action when no one came back.
    const bool momentAtStart = l - a <= 0;
    // With l = 10 and a = 2 the window is 480 ≤ es < 600. With a ≥ 10 it starts at 0, and only a
    // period that follows an action qualifies.
    if (row.ticked && s.advanceOn && !m_idleAdvanceGiven && es >= qint64(l - a) * 60 &&
        es < qint64(l) * 60 && (!momentAtStart || m_idlePeriodAfterAction)) {
        m_idleAdvanceGiven = true;
        m_host.setReminderCaption(taskCaption(5));
        m_reminderClip = taskClip(5);
        m_host.setReminderClip(m_reminderClip);
        remindByMode(s.mode, m_reminderClip);
    }

    // An unticked row only returns here, leaving its line as it was. A ticked row restarts its
    // period from the clock read after the action.
    if (e >= qint64(l) * 60000) {
        if (row.ticked) {
            m_host.setReminderCaption(taskCaption(5));
            m_reminderClip = taskClip(5);
            m_host.setReminderClip(m_reminderClip);
            m_host.executeTask(5);
            m_idleStartMs = m_clock.nowMs();
            m_idleAdvanceGiven = false;
            m_idlePeriodAfterAction = true;
        }
        return;
    }

    // With l = 10 and es = 125 this gives 475, shown as 7 min 55 s.
    const qint64 rs = 60 * qint64(l) - es;
    QString line;
    if (row.ticked)
        line = QStringLiteral("若键盘、鼠标同时在 ") + QString::number(rs / 60) +
               QStringLiteral(" 分 ") + QString::number(rs % 60) +
               QStringLiteral(" 秒内无动作，则执行") + quoted(row.action);
    else
        line = QStringLiteral("若钩选此项，且键盘、鼠标同时在 ") + minutesText +
               QStringLiteral(" 分钟内无动作，则执行") + quoted(row.action);
    writeLine(5, line + targetSuffix(row));
}

// Voice plays the task clip from AppDir and then the host's reminder music. Both does the same
// after blinking first.
void ScheduleEngine::remindByMode(ReminderMode mode, const QString &clip) {
    switch (mode) {
        case ReminderMode::Voice:
            m_host.playWave(m_appDir + clip);
            m_host.playReminderMusic();
            break;
        case ReminderMode::Blink:
            m_host.blinkWindow();
            break;
        case ReminderMode::Both:
            m_host.blinkWindow();
            m_host.playWave(m_appDir + clip);
            m_host.playReminderMusic();
            break;
    }
}

void ScheduleEngine::giveAdvanceReminder(const TaskSnapshot &s) {
    if (!m_reminderDue || !s.advanceOn)
        return;
    // The comparison is case-sensitive, so a path ending in .WAV is also replaced by the default
    // clip.
    if (s.reminderClipPath.right(4) != QLatin1String(".wav"))
        m_host.setReminderClipPath(m_appDir + kDefaultMusic);
    remindByMode(s.mode, m_reminderClip);
}
