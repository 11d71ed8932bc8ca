/*
 * Tests ScheduleEngine by running it against a Harness of fakes: a RecordingScheduleHost that
 * holds the TaskSnapshot and records lines, captions and call names, fake wall and monotonic
 * clocks, and a fake idle source. Each test edits the snapshot, sets the time of day, then calls
 * engine.tick() once per simulated second and compares what the host collected. The host's onBlink
 * and onExecute hooks can advance the clocks or tick again, which models a reminder or action
 * holding the thread or running a nested event loop. In these tests row 0 is the task-once row,
 * rows 1 to 3 are daily, row 4 repeats on an interval and row 5 watches keyboard and mouse idle
 * time.
 */
#include <QtTest>

#include "curfew/scheduler/scheduleengine.h"
#include "mock/fakeclock.h"
#include "mock/fakeidletimesource.h"
#include "mock/recordingschedulehost.h"

namespace {

// The application directory given to the engine; the expected "play:" paths and the default
// reminder clip are built from it, so those expectations follow any change here.
const QString kAppDir = QStringLiteral("/opt/curfew/");

// The engine with fake clocks, an idle source and a recording window. Every task starts unticked
// with the window's design times; `at` sets the time of day, `pass` lets seconds go by.
struct Harness {
    // Holds the snapshot the engine reads and records every call the engine makes, in order, plus
    // the six text lines and the caption it writes.
    RecordingScheduleHost host;
    // Time of day seen by the engine; moved only by at() and pass().
    FakeWallClock wall;
    // Monotonic milliseconds, kept apart from the wall clock so tests can change the time of day
    // without real time passing, or the reverse.
    FakeClock mono;
    // Reports idle milliseconds and availability, and counts queries; tests set idle to a small
    // value to stand for fresh keyboard or mouse input.
    FakeIdleTimeSource idle;
    // Declared last because members are initialised in declaration order and the engine takes
    // references to the four members above.
    ScheduleEngine engine{host, wall, mono, idle, kAppDir};

    // Fills the snapshot with every task unticked at its design time, with an advance reminder of
    // 3 minutes in Both mode.
    Harness() {
        TaskSnapshot &s = host.snapshot;
        // Design times for rows 0 to 4 only; row 5 has no time of day and gets its own fields
        // below.
        const char *times[5][3] = {{"0", "0", "0"},
                                   {"12", "00", "00"},
                                   {"18", "00", "00"},
                                   {"23", "30", "00"},
                                   {"04", "15", "00"}};
        // Every one of the six rows gets the action, but the inner condition stops at row 5
        // because the table has five rows.
        for (int row = 0; row < 6; ++row) {
            s.rows[row].action = QStringLiteral("关闭电脑");
            for (int f = 0; f < 3 && row < 5; ++f)
                s.rows[row].fields[f] = QString::fromLatin1(times[row][f]);
        }
        // Row 5's first field is its idle minutes (tests put "10" there to shorten the period); 30
        // gives the 30-minute lines the idle tests expect.
        s.rows[5].fields = {QStringLiteral("30"), QStringLiteral("00"), QString()};
        // A date long past, so row 0 is already over unless a test sets a later date.
        s.taskDate = QStringLiteral("2010-01-01");
        s.advanceMinutes = QStringLiteral("3");
        s.advanceOn = true;
        s.mode = ReminderMode::Both;
        s.reminderClipPath = kAppDir + QStringLiteral("Advance3.wav");
        // Tests add to this value and never set it outright, so only its differences matter.
        mono.now = 5000000;
    }
    // Moves only the wall clock: a jump made with at() alone looks to the engine like a changed
    // time of day with no monotonic time gone by.
    void at(const QDateTime &t) { wall.time = t; }
    // Seconds pass without input: the wall clock, the monotonic clock and the idle time move on.
    void pass(qint64 seconds) {
        // All three sources advance together, so each passing second counts as elapsed time and as
        // one more second with no input.
        wall.time = wall.time.addSecs(seconds);
        mono.now += seconds * 1000;
        idle.idle += seconds * 1000;
    }
    // Passes one second before each tick, so after at(t) the first tick sees t plus one second;
    // tickEverySecond(3) from 11:59:59 ticks at 12:00:00, 12:00:01 and 12:00:02.
    void tickEverySecond(int count) {
        for (int i = 0; i < count; ++i) {
            pass(1);
            engine.tick();
        }
    }
    // Ticks the row and replaces its three time fields, which are kept as strings the way the
    // window holds them, unpadded forms included.
    void tickRow(int row, const QString &h, const QString &m, const QString &s) {
        host.snapshot.rows[row].ticked = true;
        host.snapshot.rows[row].fields = {h, m, s};
    }
};

// A local-time QDateTime, matching what the fake wall clock hands the engine.
QDateTime dt(int y, int mo, int d, int h, int mi, int s) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

}  // namespace

// Each slot ending in _data feeds rows to the QFETCH calls of the slot of the same name without
// the suffix.
class TestScheduleEngine : public QObject {
    Q_OBJECT

private slots:
    void exceptionsReplaceEveryLine_data();
    void exceptionsReplaceEveryLine();
    void taskOnceLines_data();
    void taskOnceLines();
    void dailyLines_data();
    void dailyLines();
    void advanceReminderOncePerOccurrence_data();
    void advanceReminderOncePerOccurrence();
    void advanceReminderKeepsWaveClipPath_data();
    void advanceReminderKeepsWaveClipPath();
    void reminderOfTaskJustAfterMidnightIsNotGivenTheDayBefore();
    void repeatingTaskFiresOnTicks_data();
    void repeatingTaskFiresOnTicks();
    void repeatingTaskRestartsWhenIntervalLowered();
    void idleTaskCountsDownAndFires();
    void idleTaskUnticked();
    void idleTaskAdvanceReminderOncePerPeriod_data();
    void idleTaskAdvanceReminderOncePerPeriod();
    void idleNotAvailableOrOldSystem_data();
    void idleNotAvailableOrOldSystem();
    void tasksDueInSameSecondFireInRowOrder();
    void dueSecondMissedByHoldFiresOnce_data();
    void dueSecondMissedByHoldFiresOnce();
    void taskOnceFiresOnceInItsSecond();
    void exceptionStopsCountingAndFiring();
    void noticeStandsInPlaceOfCountdown();
    void idleCountGoesOnWhileOtherTasksHold_data();
    void idleCountGoesOnWhileOtherTasksHold();
    void idleAdvanceReminderEqualToIdleMinutes_data();
    void idleAdvanceReminderEqualToIdleMinutes();
    void dueSecondMissedAcrossMidnightFiresOnce_data();
    void dueSecondMissedAcrossMidnightFiresOnce();
    void repeatingTaskNeverShowsNegativeCount_data();
    void repeatingTaskNeverShowsNegativeCount();
    void tickNeverRunsInsideItself();
};

// The expected line names the date, the weekday or both, taking them from the snapshot's dateLabel
// and weekdayLabel set in the test.
void TestScheduleEngine::exceptionsReplaceEveryLine_data() {
    QTest::addColumn<bool>("weekday");
    QTest::addColumn<bool>("day");
    QTest::addColumn<QString>("line");
    QTest::newRow("weekday") << true << false
                             << QStringLiteral(
                                    "有例外，即当前日期（星 期 三）符合例外，故不执行此项任务。");
    QTest::newRow("day") << false << true
                         << QStringLiteral(
                                "有例外，（即当前日期 2016-03-09）符合例外，故不执行此项任务。");
    QTest::newRow("both")
        << true << true
        << QStringLiteral(
               "有例外，（即当前日期 2016-03-09 与 星 期 三）符合例外，故不执行此项任务。");
}

void TestScheduleEngine::exceptionsReplaceEveryLine() {
    QFETCH(bool, weekday);
    QFETCH(bool, day);
    QFETCH(QString, line);
    Harness h;
    // One second before row 1's 12:00:00, so the ticks below cross a moment at which a ticked
    // daily task would fire.
    h.at(dt(2016, 3, 9, 11, 59, 59));
    // With every row ticked, only the exception can be what keeps them all from firing.
    for (int row = 0; row < 6; ++row)
        h.host.snapshot.rows[row].ticked = true;
    h.host.snapshot.weekdayException = weekday;
    h.host.snapshot.dayException = day;
    h.host.snapshot.dateLabel = QStringLiteral("2016-03-09");
    h.host.snapshot.weekdayLabel = QStringLiteral("星 期 三");
    h.engine.tick();
    h.tickEverySecond(3);  // task 2 at 12:00:00 falls inside
    for (int row = 0; row < 6; ++row)
        QCOMPARE(h.host.lines[row], line);
    // No calls at all means no reminder, no caption change and no action during the exception.
    QVERIFY(h.host.calls.isEmpty());
    // The idle source is never asked while an exception holds, so row 5 does not measure idle time
    // either.
    QCOMPARE(h.idle.queries, 0);
}

// The clock reads 2016-03-09 13:01:42 when the lines are compared; each expected countdown is
// measured from that moment.
void TestScheduleEngine::taskOnceLines_data() {
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QString>("line");
    const QString passed =
        QStringLiteral("此项设定的时间已过，将不再执行此项设定的“断开网络”任务。");
    // A date already gone gives the passed line whether or not the row is ticked.
    QTest::newRow("yesterday unticked") << "2016-03-08"
                                        << "12:00:00"
                                        << "断开网络" << false << passed;
    QTest::newRow("yesterday ticked") << "2016-03-08"
                                      << "12:00:00"
                                      << "断开网络" << true << passed;
    // 2016-03-12 08:00:00 is 2 days 18:58:18 away, shown only as "2 days or more"; an unticked row
    // gets the if-ticked prefix.
    QTest::newRow("three days unticked")
        << "2016-03-12"
        << "08:00:00"
        << "关闭电脑" << false
        << QStringLiteral("若钩选此项，则再过 2 天以上，执行“关闭电脑”任务。");
    QTest::newRow("three days ticked")
        << "2016-03-12"
        << "08:00:00"
        << "关闭电脑" << true << QStringLiteral("再过 2 天以上，执行“关闭电脑”任务。");
    // A date written with slashes and no zero padding parses to the same day, and an open-file
    // action with no file chosen adds the browse prompt.
    QTest::newRow("days with open file")
        << "2016/3/12"
        << "08:00:00"
        << "打开文件" << true
        << QStringLiteral("再过 2 天以上，执行“打开文件”任务。请点击“浏览”键指定要打开的文件。");
    // 2016-03-10 09:00:00 minus 13:01:42 the day before is 19:58:18, shown in hours, minutes and
    // seconds.
    QTest::newRow("within a day") << "2016-03-10"
                                  << "09:00:00"
                                  << "锁定电脑" << true
                                  << QStringLiteral(
                                         "再过 19 小时 58 分 18 秒，执行“锁定电脑”任务。");
    // 24 hour boundaries exactly: still the countdown.
    QTest::newRow("24 hour boundaries")
        << "2016-03-10"
        << "13:59:59"
        << "关闭电脑" << false
        << QStringLiteral("若钩选此项，则再过 24 小时 58 分 17 秒，执行“关闭电脑”任务。");
}

void TestScheduleEngine::taskOnceLines() {
    QFETCH(QString, date);
    QFETCH(QString, time);
    QFETCH(QString, action);
    QFETCH(bool, ticked);
    QFETCH(QString, line);
    Harness h;
    // Two ticks after 13:01:40 bring the clock to the 13:01:42 the expected lines are computed
    // from.
    h.at(dt(2016, 3, 9, 13, 1, 40));
    const QStringList hms = time.split(QLatin1Char(':'));
    h.host.snapshot.taskDate = date;
    // Replaces the whole row: ticked flag, action, time fields, then the open path, the close path
    // and a last member, the three left empty.
    h.host.snapshot.rows[0] = TaskRowSettings{ticked, action, {hms[0], hms[1], hms[2]}, {}, {}, {}};
    h.engine.tick();
    h.tickEverySecond(2);  // now 13:01:42
    QCOMPARE(h.host.lines[0], line);
    // None of these tasks falls within the two seconds ticked, so nothing is executed.
    QVERIFY(h.host.executed().isEmpty());
}

// At 13:01:40 a daily task at 12:00:00 has passed for today, so the next one is tomorrow: 24:00:00
// − 1:01:40 = 22:58:20.
void TestScheduleEngine::dailyLines_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("openPath");
    QTest::addColumn<QString>("closePath");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QString>("line");
    QTest::newRow("ticked") << "关闭电脑"
                            << ""
                            << "" << true
                            << QStringLiteral("再过 22 小时 58 分 20 秒，执行“关闭电脑”任务。");
    QTest::newRow("unticked")
        << "关闭电脑"
        << ""
        << "" << false
        << QStringLiteral("若钩选此项，则再过 22 小时 58 分 20 秒，执行“关闭电脑”任务。");
    // The chosen path is appended in brackets; for an open-file action it is the open path, with
    // the close path ignored.
    QTest::newRow("open file chosen")
        << "打开文件"
        << "/home/u/日程 表.txt"
        << "/usr/bin/x" << true
        << QStringLiteral("再过 22 小时 58 分 20 秒，执行“打开文件”任务。【/home/u/日程 表.txt】");
    // Only the open path is set, so a close-program action still asks for its program: the line
    // takes the path that matches the action.
    QTest::newRow("close program missing")
        << "关闭程序"
        << "/home/u/a.txt"
        << "" << false
        << QStringLiteral(
               "若钩选此项，则再过 22 小时 58 分 20 "
               "秒，执行“关闭程序”任务。请点击“浏览”键指定要关闭的程序。");
    QTest::newRow("close program chosen")
        << "关闭程序"
        << ""
        << "/opt/QQ.exe" << true
        << QStringLiteral("再过 22 小时 58 分 20 秒，执行“关闭程序”任务。【/opt/QQ.exe】");
}

void TestScheduleEngine::dailyLines() {
    QFETCH(QString, action);
    QFETCH(QString, openPath);
    QFETCH(QString, closePath);
    QFETCH(bool, ticked);
    QFETCH(QString, line);
    Harness h;
    h.at(dt(2016, 3, 9, 13, 1, 40));
    h.host.snapshot.rows[1] =
        TaskRowSettings{ticked, action, {"12", "00", "00"}, openPath, closePath, {}};
    // A single tick is enough to write row 1's line.
    h.engine.tick();
    QCOMPARE(h.host.lines[1], line);
    // The caption shows the no-reminder text when no reminder is under way.
    QCOMPARE(h.host.caption, QStringLiteral(" 提醒项 　 无"));
}

// Each expected sequence sets the caption, names the clip after the row number (row 1 gives
// 2.wav), blinks and/or plays from kAppDir, then resets the caption; in Both mode the blink comes
// before the play.
void TestScheduleEngine::advanceReminderOncePerOccurrence_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("reminder");
    QTest::newRow("voice") << int(ReminderMode::Voice)
                           << QStringList{"caption: 第２项 报时提醒", "clip:2.wav",
                                          "play:" + kAppDir + "2.wav", "music",
                                          "caption: 提醒项 　 无"};
    QTest::newRow("blink") << int(ReminderMode::Blink)
                           << QStringList{"caption: 第２项 报时提醒", "clip:2.wav", "blink",
                                          "caption: 提醒项 　 无"};
    QTest::newRow("both") << int(ReminderMode::Both) << QStringList{"caption: 第２项 报时提醒",
                                                                    "clip:2.wav",
                                                                    "blink",
                                                                    "play:" + kAppDir + "2.wav",
                                                                    "music",
                                                                    "caption: 提醒项 　 无"};
}

void TestScheduleEngine::advanceReminderOncePerOccurrence() {
    QFETCH(int, mode);
    QFETCH(QStringList, reminder);
    Harness h;
    h.host.snapshot.mode = ReminderMode(mode);
    h.tickRow(1, "12", "00", "00");
    // 185 s before 12:00:00; the ten ticks below run from 184 s left down to 175 s left.
    h.at(dt(2016, 3, 9, 11, 56, 55));  // 185 seconds before
    h.engine.tick();
    QStringList seen;
    for (int i = 0; i < 10; ++i) {
        h.host.calls.clear();
        h.pass(1);
        h.engine.tick();
        // A tick that records more than one call is taken as the reminder tick, and its line is
        // collected.
        if (h.host.calls.size() > 1)
            seen << h.host.lines[1];
        if (h.host.calls.size() > 1)
            QCOMPARE(h.host.calls, reminder);
    }
    // Due at 181, 180 and 179 seconds left; given once, in the first of them.
    QCOMPARE(seen, QStringList{QStringLiteral("再过 0 小时 3 分 1 秒，执行“关闭电脑”任务。")});
    // The reminder does not run the action itself.
    QVERIFY(h.host.executed().isEmpty());
}

// A wave file is kept as the reminder clip; any other path, or the window's placeholder text, is
// replaced by the default Advance3.wav in kAppDir.
void TestScheduleEngine::advanceReminderKeepsWaveClipPath_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("after");
    QTest::newRow("wave") << "/m/曲.wav"
                          << "/m/曲.wav";
    QTest::newRow("other") << "/m/曲.mp3" << kAppDir + "Advance3.wav";
    QTest::newRow("design text") << "执行定时操作前，提醒播放的音乐文件。"
                                 << kAppDir + "Advance3.wav";
}

void TestScheduleEngine::advanceReminderKeepsWaveClipPath() {
    QFETCH(QString, path);
    QFETCH(QString, after);
    Harness h;
    h.host.snapshot.reminderClipPath = path;
    h.tickRow(2, "18", "00", "00");
    // 182 s before row 2's 18:00:00; three ticks bring it to 179 s left, past the 181-second
    // moment.
    h.at(dt(2016, 3, 9, 17, 56, 58));
    h.engine.tick();
    h.tickEverySecond(3);
    // The engine writes the replacement back into the host's snapshot.
    QCOMPARE(h.host.snapshot.reminderClipPath, after);
    QCOMPARE(h.host.calls.count(QStringLiteral("music")), 1);
    // The path is replaced before the music plays.
    if (after != path)
        QVERIFY(h.host.calls.indexOf("clipPath:" + after) < h.host.calls.indexOf("music"));
}

void TestScheduleEngine::reminderOfTaskJustAfterMidnightIsNotGivenTheDayBefore() {
    Harness h;
    // Row 3 at 00:01:00, so its next occurrence lies just after midnight.
    h.tickRow(3, "00", "01", "00");
    h.at(dt(2016, 3, 9, 23, 57, 55));
    h.engine.tick();
    // The ticks end at 23:58:05, 175 s before the task, so the 181-second moment fell at 23:58:59
    // of the day before and no clip may be given there.
    h.tickEverySecond(10);
    QVERIFY(h.host.calls.filter("clip:").isEmpty());
    QCOMPARE(h.host.lines[3], QStringLiteral("再过 0 小时 2 分 55 秒，执行“关闭电脑”任务。"));
}

void TestScheduleEngine::repeatingTaskFiresOnTicks_data() {
    QTest::addColumn<QString>("seconds");
    QTest::addColumn<QList<int>>("firings");
    // For 10 s the first firing comes on tick 10 and the next ones 11 ticks apart; for 0 s every
    // second tick fires.
    QTest::newRow("every 0:0:10") << "10" << QList<int>{10, 21, 32};
    QTest::newRow("every 0:0:0") << "0" << QList<int>{2,  4,  6,  8,  10, 12, 14, 16,
                                                      18, 20, 22, 24, 26, 28, 30, 32};
}

void TestScheduleEngine::repeatingTaskFiresOnTicks() {
    QFETCH(QString, seconds);
    QFETCH(QList<int>, firings);
    Harness h;
    // With the advance reminder off, the calls recorded in a firing tick belong to the firing
    // alone.
    h.host.snapshot.advanceOn = false;
    h.tickRow(4, "0", "0", seconds);
    // No tick is made at 09:00:00 itself, so tick n of the loop is the n-th second.
    h.at(dt(2016, 3, 9, 9, 0, 0));
    QList<int> seen;
    for (int n = 1; n <= 33; ++n) {
        h.host.calls.clear();
        h.pass(1);
        h.engine.tick();
        if (!h.host.executed().isEmpty()) {
            // A firing in Both mode sets the caption, names the clip and blinks, with no play,
            // then executes row 4 and resets the caption.
            QCOMPARE(h.host.calls, (QStringList{"caption: 第５项 报时提醒", "clip:5.wav", "blink",
                                                "execute:4", "caption: 提醒项 　 无"}));
            seen << n;
        }
    }
    QCOMPARE(seen, firings);
}

void TestScheduleEngine::repeatingTaskRestartsWhenIntervalLowered() {
    Harness h;
    h.host.snapshot.rows[4].fields = {"0", "0", "20"};
    h.at(dt(2016, 3, 9, 9, 0, 0));
    // Row 4 is unticked here, yet its counter still counts: after 12 ticks it is 12 of 20, leaving
    // 8 s.
    h.tickEverySecond(12);  // counts whether ticked or not
    QCOMPARE(h.engine.relativeCounter(), 12);
    QCOMPARE(h.host.lines[4],
             QStringLiteral("若钩选此项，则再过 0 小时 0 分 8 秒，执行“关闭电脑”任务。"));
    // Lowering the interval to 5 below the count of 12 makes the next tick start again at 0,
    // showing the full 5 s rather than a negative remainder.
    h.host.snapshot.rows[4].fields = {"0", "0", "5"};
    h.tickEverySecond(1);
    QCOMPARE(h.engine.relativeCounter(), 0);
    QCOMPARE(h.host.lines[4],
             QStringLiteral("若钩选此项，则再过 0 小时 0 分 5 秒，执行“关闭电脑”任务。"));
}

void TestScheduleEngine::idleTaskCountsDownAndFires() {
    Harness h;
    h.host.snapshot.advanceOn = false;
    h.host.snapshot.rows[5].ticked = true;
    h.host.snapshot.rows[5].action = QStringLiteral("锁定电脑");
    h.at(dt(2016, 3, 9, 9, 0, 0));
    // 400 ms of idle time at the first tick: the period begins here and counts from 30 minutes.
    h.idle.idle = 400;
    h.engine.tick();  // the first tick starts the idle period
    const QString fresh =
        QStringLiteral("若键盘、鼠标同时在 30 分钟内无动作，则执行“锁定电脑”任务。");
    QCOMPARE(h.host.lines[5], fresh);
    h.tickEverySecond(1);
    QCOMPARE(h.host.lines[5],
             QStringLiteral("若键盘、鼠标同时在 29 分 59 秒内无动作，则执行“锁定电脑”任务。"));
    // 1 + 1798 = 1799 s into the period, leaving 0 min 1 s.
    h.tickEverySecond(30 * 60 - 2);
    QCOMPARE(h.host.lines[5],
             QStringLiteral("若键盘、鼠标同时在 0 分 1 秒内无动作，则执行“锁定电脑”任务。"));
    QVERIFY(h.host.executed().isEmpty());
    // The 1800th second runs the action; with the advance reminder off there is no blink, only the
    // caption.
    h.tickEverySecond(1);
    QCOMPARE(h.host.executed(), QStringList{"execute:5"});
    QVERIFY(!h.host.calls.contains("blink"));
    QVERIFY(h.host.calls.contains("caption: 第６项 报时提醒"));
    // A new idle period starts after the action.
    h.tickEverySecond(1);
    QCOMPARE(h.host.lines[5],
             QStringLiteral("若键盘、鼠标同时在 29 分 59 秒内无动作，则执行“锁定电脑”任务。"));
    // Input restarts the count.
    h.tickEverySecond(100);
    h.idle.idle = 300;
    h.pass(1);
    h.engine.tick();
    // Input restarts the period at the full 30 minutes, and two seconds later it shows 29:58.
    QCOMPARE(h.host.lines[5], fresh);
    h.tickEverySecond(2);
    QCOMPARE(h.host.lines[5],
             QStringLiteral("若键盘、鼠标同时在 29 分 58 秒内无动作，则执行“锁定电脑”任务。"));
    // The restarted periods never reached their end, so the one action stays the only one.
    QCOMPARE(h.host.executed().size(), 1);
}

void TestScheduleEngine::idleTaskUnticked() {
    Harness h;
    h.host.snapshot.rows[5].action = QStringLiteral("打开文件");
    h.at(dt(2016, 3, 9, 9, 0, 0));
    h.engine.tick();
    // The first tick's line has no browse prompt yet; the prompt for a missing file appears by the
    // later ticks.
    QCOMPARE(
        h.host.lines[5],
        QStringLiteral("若钩选此项，且键盘、鼠标同时在 30 分钟内无动作，则执行“打开文件”任务。"));
    h.tickEverySecond(5);
    QCOMPARE(h.host.lines[5],
             QStringLiteral("若钩选此项，且键盘、鼠标同时在 30 分钟内无动作，则执行“打开文件”任务。"
                            "请点击“浏览”键指定要打开的文件。"));
    h.tickEverySecond(30 * 60 - 6);
    // After 1799 s the line is overwritten with a marker, to see whether the engine still writes
    // it.
    h.host.lines[5] = QStringLiteral("untouched");
    h.tickEverySecond(10);
    // Once the unticked period has run out, the line is left as it is and nothing is executed.
    QCOMPARE(h.host.lines[5], QStringLiteral("untouched"));
    QVERIFY(h.host.executed().isEmpty());
}

// With idle minutes 10 and advance minutes 3 the reminder's moment is 420 s into the period; after
// 418 s the steps reach 419, 420, 421, 422 s; or 419, 420, 420.4, 421, 422 s; or 419, 420.6, 422,
// 423 s, so 420 is hit once, twice or jumped over.
void TestScheduleEngine::idleTaskAdvanceReminderOncePerPeriod_data() {
    QTest::addColumn<QList<int>>("steps");
    // Milliseconds between the ticks around the reminder's moment (7 minutes into the period).
    QTest::newRow("one tick a second") << QList<int>{1000, 1000, 1000, 1000};
    QTest::newRow("moment seen twice") << QList<int>{1000, 1000, 400, 600, 1000};
    QTest::newRow("moment skipped") << QList<int>{1000, 1600, 1400, 1000};
}

void TestScheduleEngine::idleTaskAdvanceReminderOncePerPeriod() {
    QFETCH(QList<int>, steps);
    Harness h;
    h.host.snapshot.mode = ReminderMode::Voice;
    h.host.snapshot.rows[5].ticked = true;
    h.host.snapshot.rows[5].fields[0] = QStringLiteral("10");
    h.at(dt(2016, 3, 9, 9, 0, 0));
    h.engine.tick();
    h.tickEverySecond(418);
    QCOMPARE(h.host.calls.count("music"), 0);
    for (int ms : steps) {
        h.mono.now += ms;
        h.idle.idle += ms;
        h.engine.tick();
    }
    // In every case the clip is named and played exactly once.
    QCOMPARE(h.host.calls.filter("6.wav"),
             (QStringList{"clip:6.wav", "play:" + kAppDir + "6.wav"}));
    QCOMPARE(h.host.calls.count("music"), 1);
    h.host.calls.clear();
    // 185 s more takes the period past 600 s: the action runs and no second reminder plays.
    h.tickEverySecond(185);
    QCOMPARE(h.host.calls.count("music"), 0);
    QCOMPARE(h.host.executed(), QStringList{"execute:5"});
    // The next period has its own reminder.
    h.host.calls.clear();
    // 421 s into the next period passes its own 420-second moment, so the reminder plays once
    // again.
    h.tickEverySecond(421);
    QCOMPARE(h.host.calls.count("play:" + kAppDir + "6.wav"), 1);
}

void TestScheduleEngine::idleNotAvailableOrOldSystem_data() {
    QTest::addColumn<bool>("available");
    QTest::addColumn<QString>("os");
    QTest::addColumn<QString>("line");
    // An old system name gives its unsupported line even when the idle source is available; with
    // no source and no name the line says idle time cannot be detected.
    QTest::newRow("windows 98") << true << "Windows 98"
                                << QStringLiteral("对于 Windows 98 系统，本软件暂不支持此项功能。");
    QTest::newRow("windows 95") << false << "Windows 95"
                                << QStringLiteral("对于 Windows 95 系统，本软件暂不支持此项功能。");
    QTest::newRow("no idle source")
        << false << ""
        << QStringLiteral("当前桌面无法检测键盘、鼠标的空闲时间，本软件暂不支持此项功能。");
}

void TestScheduleEngine::idleNotAvailableOrOldSystem() {
    QFETCH(bool, available);
    QFETCH(QString, os);
    QFETCH(QString, line);
    Harness h;
    h.idle.available = available;
    h.host.snapshot.osName = os;
    h.host.snapshot.rows[5].ticked = true;
    h.at(dt(2016, 3, 9, 9, 0, 0));
    // 31 minutes, past the 30-minute period, without the action running.
    h.tickEverySecond(31 * 60);
    QCOMPARE(h.host.lines[5], line);
    QVERIFY(h.host.executed().isEmpty());
}

void TestScheduleEngine::tasksDueInSameSecondFireInRowOrder() {
    Harness h;
    h.host.snapshot.advanceOn = false;
    h.host.snapshot.taskDate = QStringLiteral("2016-03-09");
    // Row 0 is once on 2016-03-09 and written unpadded; rows 2 and 3 are daily; all three are due
    // at 18:00:00.
    h.tickRow(0, "18", "0", "0");
    h.tickRow(2, "18", "00", "00");
    h.tickRow(3, "18", "00", "00");
    h.at(dt(2016, 3, 9, 17, 59, 58));
    // Each blink and action holds the program for 8 seconds.
    h.host.onBlink = [&] { h.pass(6); };
    h.host.onExecute = [&](int) { h.pass(2); };
    h.engine.tick();
    h.tickEverySecond(1);
    h.host.calls.clear();
    // The 18:00:00 tick runs all three, each whole, in row order, before the caption is reset
    // once.
    h.tickEverySecond(1);
    QCOMPARE(h.host.calls,
             (QStringList{"caption: 第１项 报时提醒", "clip:1.wav", "blink", "execute:0",
                          "caption: 第３项 报时提醒", "clip:3.wav", "blink", "execute:2",
                          "caption: 第４项 报时提醒", "clip:4.wav", "blink", "execute:3",
                          "caption: 提醒项 　 无"}));
    h.host.calls.clear();
    // The later ticks start well past 18:00:00 and none of the tasks fires a second time.
    h.tickEverySecond(3);
    QVERIFY(h.host.executed().isEmpty());
}

// Row 1 is due at 12:00:00. The missed second fires when the late tick comes 4 s, 1 s or 50 s
// after it; not when it comes 61 s after, after a jump of hours, or when the clock has gone back.
void TestScheduleEngine::dueSecondMissedByHoldFiresOnce_data() {
    QTest::addColumn<QDateTime>("before");
    QTest::addColumn<QDateTime>("after");
    QTest::addColumn<bool>("fires");
    QTest::newRow("14 s hold") << dt(2016, 3, 9, 11, 59, 50) << dt(2016, 3, 9, 12, 0, 4) << true;
    QTest::newRow("skipped tick") << dt(2016, 3, 9, 11, 59, 59) << dt(2016, 3, 9, 12, 0, 1) << true;
    QTest::newRow("short suspend")
        << dt(2016, 3, 9, 11, 59, 30) << dt(2016, 3, 9, 12, 0, 50) << true;
    QTest::newRow("wake hours later")
        << dt(2016, 3, 9, 9, 0, 0) << dt(2016, 3, 9, 16, 30, 0) << false;
    QTest::newRow("wake a minute late")
        << dt(2016, 3, 9, 11, 59, 0) << dt(2016, 3, 9, 12, 1, 1) << false;
    QTest::newRow("clock set back")
        << dt(2016, 3, 9, 12, 0, 30) << dt(2016, 3, 9, 11, 0, 0) << false;
}

void TestScheduleEngine::dueSecondMissedByHoldFiresOnce() {
    QFETCH(QDateTime, before);
    QFETCH(QDateTime, after);
    QFETCH(bool, fires);
    Harness h;
    h.host.snapshot.advanceOn = false;
    h.tickRow(1, "12", "00", "00");
    h.at(before);
    h.engine.tick();
    h.host.calls.clear();
    // The monotonic clock moves by the same span as the wall clock, so the engine sees the jump as
    // elapsed time.
    h.mono.now += before.secsTo(after) * 1000;
    h.at(after);
    h.engine.tick();
    h.tickEverySecond(5);
    QCOMPARE(h.host.executed(), fires ? QStringList{"execute:1"} : QStringList());
}

void TestScheduleEngine::taskOnceFiresOnceInItsSecond() {
    Harness h;
    h.host.snapshot.taskDate = QStringLiteral("2016-03-09");
    // Row 0 ticked on today's date at 10:00:00, with unpadded minute and second fields.
    h.host.snapshot.rows[0] =
        TaskRowSettings{true, QStringLiteral("断开网络"), {"10", "0", "0"}, {}, {}, {}};
    h.at(dt(2016, 3, 9, 9, 59, 57));
    h.engine.tick();
    h.tickEverySecond(3);
    // The tick at 10:00:00 shows a zero countdown.
    QCOMPARE(h.host.lines[0], QStringLiteral("再过 0 小时 0 分 0 秒，执行“断开网络”任务。"));
    h.tickEverySecond(5);
    // Eight ticks run the task once, after which the line turns to the passed text.
    QCOMPARE(h.host.executed(), QStringList{"execute:0"});
    QCOMPARE(h.host.lines[0],
             QStringLiteral("此项设定的时间已过，将不再执行此项设定的“断开网络”任务。"));
}

void TestScheduleEngine::exceptionStopsCountingAndFiring() {
    Harness h;
    h.host.snapshot.rows[5].ticked = true;
    // An unticked 50-second repeating row, used here only for its counter.
    h.host.snapshot.rows[4].fields = {"0", "0", "50"};
    h.at(dt(2016, 3, 9, 9, 0, 0));
    h.engine.tick();
    h.tickEverySecond(4);
    // The first tick plus four more make the counter 5.
    QCOMPARE(h.engine.relativeCounter(), 5);
    h.host.snapshot.weekdayException = true;
    // 31 minutes under the exception: the counter stays at 5 and row 5 does not fire, though no
    // input came.
    h.tickEverySecond(31 * 60);
    QCOMPARE(h.engine.relativeCounter(), 5);
    QVERIFY(h.host.executed().isEmpty());
    // Idle across the exception: task 6 fires in the first tick after it ends.
    h.host.snapshot.weekdayException = false;
    // The first tick after the exception runs row 5 at once and the counter moves again, to 6.
    h.tickEverySecond(1);
    QCOMPARE(h.host.executed(), QStringList{"execute:5"});
    QCOMPARE(h.engine.relativeCounter(), 6);
}

void TestScheduleEngine::noticeStandsInPlaceOfCountdown() {
    Harness h;
    h.at(dt(2016, 3, 9, 9, 0, 0));
    h.engine.tick();
    // The notice replaces row 2's line for 60 s of ticks.
    h.engine.showNotice(2, QStringLiteral("系统拒绝了关机请求。"));
    h.tickEverySecond(59);
    QCOMPARE(h.host.lines[2], QStringLiteral("系统拒绝了关机请求。"));
    // The 60th tick restores the countdown: 09:01:00 to 18:00:00 is 8:59:00.
    h.tickEverySecond(1);
    QCOMPARE(h.host.lines[2],
             QStringLiteral("若钩选此项，则再过 8 小时 59 分 0 秒，执行“关闭电脑”任务。"));
}

// The idle count of task 6 is measured at one moment: the time other tasks hold the program in the
// same tick (blink, clips, action) is no input.
void TestScheduleEngine::idleCountGoesOnWhileOtherTasksHold_data() {
    // -1 means no other task; 1 is a daily task at 09:20; 4 is the repeating row with the given
    // interval.
    QTest::addColumn<int>("otherRow");
    QTest::addColumn<QString>("interval");  // task 5's seconds, when otherRow is 4
    QTest::addColumn<qint64>("holdSeconds");
    QTest::newRow("no other task") << -1 << "" << qint64(0);
    QTest::newRow("task 2 at 09:20 with a blink") << 1 << "" << qint64(6);
    QTest::newRow("task 5 every 20 s with a blink and clips") << 4 << "20" << qint64(8);
    QTest::newRow("task 5 every 20 s, a short hold") << 4 << "20" << qint64(1);
}

void TestScheduleEngine::idleCountGoesOnWhileOtherTasksHold() {
    QFETCH(int, otherRow);
    QFETCH(QString, interval);
    QFETCH(qint64, holdSeconds);
    Harness h;
    h.host.snapshot.advanceOn = false;
    h.host.snapshot.rows[5].ticked = true;
    h.host.snapshot.rows[5].action = QStringLiteral("锁定电脑");
    if (otherRow == 1)
        h.tickRow(1, "9", "20", "0");
    else if (otherRow == 4)
        h.tickRow(4, "0", "0", interval);
    // Every blink moves the wall, monotonic and idle clocks by holdSeconds.
    h.host.onBlink = [&] { h.pass(holdSeconds); };
    h.at(dt(2016, 3, 9, 9, 0, 0));
    h.engine.tick();  // the idle period begins at 09:00:00
    QDateTime firedAt;
    // Records the wall time of row 5's first action only.
    h.host.onExecute = [&](int row) {
        if (row == 5 && !firedAt.isValid())
            firedAt = h.wall.time;
    };
    // Ticks until row 5 fires, giving up at 10:00.
    while (!firedAt.isValid() && h.wall.time < dt(2016, 3, 9, 10, 0, 0))
        h.tickEverySecond(1);
    QVERIFY2(firedAt.isValid(), "task 6 never fired within the hour");
    // Due at 09:30:00; a hold in the tick that reaches it may carry the wall clock a little past.
    QVERIFY2(firedAt >= dt(2016, 3, 9, 9, 30, 0) &&
                 firedAt <= dt(2016, 3, 9, 9, 30, 0).addSecs(holdSeconds + 1),
             qPrintable(firedAt.toString(Qt::ISODate)));
}

// Task 6 with idle minutes equal to the advance minutes: short pauses give no reminder; the only
// one comes when a period begins without input (after the action, with no one back).
void TestScheduleEngine::idleAdvanceReminderEqualToIdleMinutes_data() {
    QTest::addColumn<QString>("idleMinutes");
    QTest::addColumn<QString>("advanceMinutes");
    QTest::addColumn<int>("remindersInPauses");
    QTest::addColumn<int>("remindersAfterAction");
    QTest::newRow("10 and 10") << "10"
                               << "10" << 0 << 1;
    QTest::newRow("5 and 10") << "5"
                              << "10" << 0 << 1;
    QTest::newRow("10 and 3") << "10"
                              << "3" << 0 << 1;
}

void TestScheduleEngine::idleAdvanceReminderEqualToIdleMinutes() {
    QFETCH(QString, idleMinutes);
    QFETCH(QString, advanceMinutes);
    QFETCH(int, remindersInPauses);
    QFETCH(int, remindersAfterAction);
    Harness h;
    h.host.snapshot.mode = ReminderMode::Blink;
    h.host.snapshot.advanceMinutes = advanceMinutes;
    h.host.snapshot.rows[5].ticked = true;
    h.host.snapshot.rows[5].fields[0] = idleMinutes;
    h.at(dt(2016, 3, 9, 9, 0, 0));
    h.engine.tick();
    // Ten pauses of two seconds between bursts of input.
    for (int pause = 0; pause < 10; ++pause) {
        h.tickEverySecond(2);
        h.idle.idle = 200;
        h.pass(1);
        h.engine.tick();
    }
    // Periods cut short by input give no reminder, even when the reminder's moment lies at the
    // start of a period.
    QCOMPARE(h.host.calls.count("blink"), remindersInPauses);
    // No one comes back: the action, then the new period's reminder as its moment comes.
    const int lead = qMax(0, idleMinutes.toInt() - advanceMinutes.toInt());
    // At most an hour of ticks waiting for the action, long enough for any of these idle lengths.
    for (int i = 0; i < 3600 && h.host.executed().isEmpty(); ++i)
        h.tickEverySecond(1);
    QCOMPARE(h.host.executed(), QStringList{"execute:5"});
    h.host.calls.clear();
    h.tickEverySecond(lead * 60 + 2);
    QCOMPARE(h.host.calls.count("blink"), remindersAfterAction);
}

// A hold that runs past midnight: the previous day's due second still fires, once.
void TestScheduleEngine::dueSecondMissedAcrossMidnightFiresOnce_data() {
    QTest::addColumn<int>("holdSeconds");
    QTest::addColumn<QStringList>("fired");
    // Rows 1 and 2 are due at 23:59:45 and 23:59:50. A 3 s hold ends at 23:59:48, before row 2; 16
    // s reaches 00:00:01, so row 2's second passed on the day before and still fires once; 120 s
    // reaches 00:01:45 and row 2 does not fire.
    QTest::newRow("hold ends before midnight") << 3 << QStringList{"execute:1", "execute:2"};
    QTest::newRow("hold runs past midnight") << 16 << QStringList{"execute:1", "execute:2"};
    QTest::newRow("hold of two minutes") << 120 << QStringList{"execute:1"};
}

void TestScheduleEngine::dueSecondMissedAcrossMidnightFiresOnce() {
    QFETCH(int, holdSeconds);
    QFETCH(QStringList, fired);
    Harness h;
    h.host.snapshot.advanceOn = false;
    h.tickRow(1, "23", "59", "45");
    h.tickRow(2, "23", "59", "50");
    h.host.onBlink = [&] { h.pass(holdSeconds); };
    h.at(dt(2016, 3, 9, 23, 59, 40));
    h.engine.tick();
    h.tickEverySecond(5);  // 23:59:45: task 2 fires and holds
    // Only row 1's blink holds; cleared so any later firing does not move the clocks.
    h.host.onBlink = nullptr;
    h.tickEverySecond(30);
    QCOMPARE(h.host.executed(), fired);
    // Nothing more until the same seconds of the next night.
    h.host.calls.clear();
    // A further hour of ticks brings neither task back.
    h.tickEverySecond(3600);
    QVERIFY(h.host.executed().isEmpty());
}

void TestScheduleEngine::repeatingTaskNeverShowsNegativeCount_data() {
    QTest::addColumn<QStringList>("fields");
    // A zero interval, a field that is not a number, and an interval of 3 set after the count has
    // reached 7.
    QTest::newRow("0:0:0") << QStringList{"0", "0", "0"};
    QTest::newRow("unreadable") << QStringList{"x", "0", "5"};
    QTest::newRow("lowered below the count") << QStringList{"0", "0", "3"};
}

void TestScheduleEngine::repeatingTaskNeverShowsNegativeCount() {
    QFETCH(QStringList, fields);
    // Each case runs with the row unticked and ticked, since the counter counts either way.
    for (bool ticked : {false, true}) {
        Harness h;
        h.host.snapshot.advanceOn = false;
        h.host.snapshot.rows[4].ticked = ticked;
        h.host.snapshot.rows[4].fields = {"0", "0", "9"};
        h.at(dt(2016, 3, 9, 9, 0, 0));
        // No tick at 09:00:00, so seven ticks leave the counter at 7 of 9.
        h.tickEverySecond(7);
        h.host.snapshot.rows[4].fields = {fields[0], fields[1], fields[2]};
        for (int i = 0; i < 12; ++i) {
            h.tickEverySecond(1);
            // No line over the twelve seconds may show a minus sign.
            QVERIFY2(!h.host.lines[4].contains(QLatin1Char('-')), qPrintable(h.host.lines[4]));
        }
    }
}

// A tick that starts while another runs (a nested event loop inside a reminder or an action) does
// nothing: the running tick keeps its state to itself.
void TestScheduleEngine::tickNeverRunsInsideItself() {
    Harness h;
    h.host.snapshot.advanceOn = false;
    h.tickRow(1, "12", "0", "0");
    // An unticked 50-second row whose counter shows how many ticks did their work.
    h.host.snapshot.rows[4].fields = {"0", "0", "50"};
    h.at(dt(2016, 3, 9, 11, 59, 58));
    h.engine.tick();
    int nested = 0;
    // Counts each nested call, moves the clocks on a second and ticks again while the outer tick
    // is still running.
    auto inner = [&] {
        ++nested;
        h.pass(1);
        h.engine.tick();
    };
    h.host.onBlink = inner;
    h.host.onExecute = [&](int) { inner(); };
    h.tickEverySecond(1);
    const int counter = h.engine.relativeCounter();
    h.host.calls.clear();
    // The blink and the action each make one nested tick, so two are made, yet the counter moves
    // only once and the calls show one firing.
    h.tickEverySecond(1);  // 12:00:00: task 2 fires; ticks come inside its blink and its action
    QCOMPARE(nested, 2);
    QCOMPARE(h.engine.relativeCounter(), counter + 1);
    QCOMPARE(h.host.calls, (QStringList{"caption: 第２项 报时提醒", "clip:2.wav", "blink",
                                        "execute:1", "caption: 提醒项 　 无"}));
    // Ticks afterwards run as usual.
    h.host.onBlink = nullptr;
    h.host.onExecute = nullptr;
    // With the hooks cleared, the next tick counts again as usual.
    h.tickEverySecond(1);
    QCOMPARE(h.engine.relativeCounter(), counter + 2);
}

QTEST_GUILESS_MAIN(TestScheduleEngine)
#include "tst_scheduleengine.moc"
