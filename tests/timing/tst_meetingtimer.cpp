/*
 * Tests a meeting timer against a recording host, a fake millisecond clock, a fake wall clock and
 * fake message boxes. Table-driven slots cover time formatting, reading a number from edit text,
 * half-to-even rounding into a 16-bit count, and how StartTiming turns the limit and advance texts
 * into seconds. The remaining slots drive the timer tick by tick and compare what the host
 * recorded: notice order, overtime, enabled commands per state, pause totals, and seconds caught
 * up after a tick is held. Each case builds a fresh Rig, so no timer state carries from one slot
 * to the next.
 */
#include <QtTest>

#include "mock/fakeclock.h"
#include "mock/fakemessageboxes.h"
#include "recordinghost.h"
#include "timing/meetingtimer.h"

namespace {

// Every expected clip path is this prefix joined to a file name, so the clip checks compare whole
// paths.
const QString kAppDir = QStringLiteral("/opt/guiheng/");
// The rest label the host shows once elapsed time passes the limit; the first tick showing it
// marks overtime.
const QString kOver = QStringLiteral("超 过 时 间");
// The rest label shown at start-up and again after each StartTiming.
const QString kRest = QStringLiteral("剩 余 时 间");

// Sets only the limit text, advance text and sound kind and leaves every switch at its default;
// the rows below show those defaults give advance sound and flash but no half-time notice.
MeetingSettings settingsFor(const QString &limit, const QString &advance,
                            SoundKind sound = SoundKind::Voice) {
    MeetingSettings s;
    s.limitText = limit;
    s.advanceText = advance;
    s.sound = sound;
    return s;
}

}  // namespace

// A meeting timer on a fake host whose running and paused ticks arrive exactly once a second.
struct Rig {
    // Records every display and command change as text in calls; tests compare that list or single
    // fields such as elapsed and rest.
    RecordingHost host;
    // Millisecond time the timer reads; only the tests and the host's onFlash hook move it
    // forward.
    FakeClock clock;
    FakeWallClock wall;
    FakeMessageBoxes boxes;
    // Declared after the four fakes it takes by reference, so C++ constructs them before the
    // timer.
    MeetingTimer timer{host, clock, wall, boxes, kAppDir};

    // Every rig starts initialised; startUpValues checks the idle display this leaves.
    Rig() { timer.initialise(); }
    // Settings go into the host before StartTiming because the timer reads them from there, and
    // StartTiming may rewrite the limit or advance text it finds there.
    void start(const MeetingSettings &s) {
        host.settings = s;
        timer.StartTiming();
    }
    // Moves the clock exactly one second before each running tick, so each tick normally counts
    // one second; a hook that moves the clock during a tick adds held seconds on top.
    void runTicks(int n) {
        for (int i = 0; i < n; ++i) {
            clock.now += 1000;
            timer.RunningTick();
        }
    }
    // The same one-second step for ticks while paused; these add to the paused count, not the
    // elapsed count.
    void pausedTicks(int n) {
        for (int i = 0; i < n; ++i) {
            clock.now += 1000;
            timer.PausedTick();
        }
    }
};

// Slots ending in _data supply rows that QFETCH or QTEST read in the slot of the same name.
class TestMeetingTimer : public QObject {
    Q_OBJECT
private slots:
    void formatHms_data();
    void formatHms();
    void leadingNumberOfBox_data();
    void leadingNumberOfBox();
    void roundsHalvesToEven_data();
    void roundsHalvesToEven();
    void startReadsLengths_data();
    void startReadsLengths();
    void clipsFollowSoundKind_data();
    void clipsFollowSoundKind();
    void noticesAndOvertime_data();
    void noticesAndOvertime();
    void noticeOrderWithinOneTick();
    void switchesAreReadAtEachTick();
    void startUpValues();
    void stateTable();
    void pauseKeepsElapsedAndAddsUpPauses();
    void stopAnsweredNoChangesNothing();
    void stopAndStartAgain();
    void commandsOutsideTheirStateDoNothing();
    void secondsHeldByAFlashAreCountedInOrder();
    void pausedSecondsHeldAreCounted();
    void togglingRightAfterAHoldCountsTheHeldSeconds();
    void lateOrEarlyTickCountsOneSecond();
    void countsStopAtTheirSixteenBitTop();
};

// Hours are not limited to two digits: 360000 s is 100 h, and 32767 s is 9·3600 + 6·60 + 7, which
// is 09:06:07.
void TestMeetingTimer::formatHms_data() {
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0 << "00:00:00";
    QTest::newRow("one minute less a second") << 59 << "00:00:59";
    QTest::newRow("example") << 3723 << "01:02:03";
    QTest::newRow("limit of 540 minutes") << 32400 << "09:00:00";
    QTest::newRow("16-bit top") << 32767 << "09:06:07";
    QTest::newRow("three digit hours") << 360000 << "100:00:00";
}

void TestMeetingTimer::formatHms() {
    QFETCH(int, seconds);
    QFETCH(QString, text);
    QCOMPARE(FormatHms(seconds), text);
}

// Blanks, tabs and line feeds are skipped anywhere, so "1 5" and "\t9\n9" read as 15 and 99.
// Reading stops at a letter or a second point. A leading sign is kept. Empty text or text with no
// digits gives 0.
void TestMeetingTimer::leadingNumberOfBox_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("start-up text") << " 15" << 15.0;
    QTest::newRow("blank inside") << "1 5" << 15.0;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("no number") << "abc" << 0.0;
    QTest::newRow("fraction pasted") << ".25" << 0.25;
    QTest::newRow("stops at a letter") << "12a3" << 12.0;
    QTest::newRow("one point only") << "1.2.3" << 1.2;
    QTest::newRow("sign") << "-3" << -3.0;
    QTest::newRow("tab and line feed") << "\t9\n9" << 99.0;
}

void TestMeetingTimer::leadingNumberOfBox() {
    QFETCH(QString, text);
    QFETCH(double, value);
    QCOMPARE(leadingNumber(text), value);
}

// Exact halves go to the even neighbour (0.5→0, 1.5→2, 892.5→892, -2.5→-2). Values off a half go
// to the nearest count (2.51→3). Out-of-range values clamp to 32767 and -32768.
void TestMeetingTimer::roundsHalvesToEven_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("count");
    QTest::newRow("0.5") << 0.5 << 0;
    QTest::newRow("1.5") << 1.5 << 2;
    QTest::newRow("2.5") << 2.5 << 2;
    QTest::newRow("7.5") << 7.5 << 8;
    QTest::newRow("892.5") << 892.5 << 892;
    QTest::newRow("-2.5") << -2.5 << -2;
    QTest::newRow("2.51") << 2.51 << 3;
    QTest::newRow("too large") << 1e9 << 32767;
    QTest::newRow("too small") << -1e9 << -32768;
}

void TestMeetingTimer::roundsHalvesToEven() {
    QFETCH(double, value);
    QFETCH(int, count);
    QCOMPARE(int(roundToCount(value)), count);
}

// total is the limit in minutes times 60, rounded. notice is total less the advance seconds.
// Defaults: 15·60 = 900 and 900 − 180 = 720. A limit above 540 minutes is capped at 540 (32400 s),
// and its text is rewritten to "540". Uncapped text stays as typed, leading blank included.
void TestMeetingTimer::startReadsLengths_data() {
    QTest::addColumn<QString>("limit");
    QTest::addColumn<QString>("advance");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("notice");
    QTest::addColumn<QString>("limitAfter");
    QTest::addColumn<QString>("advanceAfter");
    QTest::newRow("defaults") << " 15"
                              << " 3" << 900 << 720 << " 15"
                              << " 3";
    QTest::newRow("limit 0") << "0"
                             << "3" << 0 << -180 << "0"
                             << "3";
    QTest::newRow("limit empty") << ""
                                 << "3" << 0 << -180 << ""
                                 << "3";
    // 999 is capped, so total is 32400 and notice is 32400 − 180 = 32220.
    QTest::newRow("limit 999 capped") << "999"
                                      << "3" << 32400 << 32220 << "540"
                                      << "3";
    // Only the advance is capped, so notice goes far negative: 900 − 32400 = −31500.
    QTest::newRow("advance 999 capped") << "15"
                                        << "999" << 900 << 900 - 32400 << "15"
                                        << "540";
    QTest::newRow("540 stays") << "540"
                               << "540" << 32400 << 0 << "540"
                               << "540";
    // .25 minute is 15 seconds; with advance 0 the notice falls on the limit itself.
    QTest::newRow("fraction .25") << ".25"
                                  << "0" << 15 << 15 << ".25"
                                  << "0";
    // .125·60 = 7.5, which rounds to the even 8.
    QTest::newRow("limit half rounds to even") << ".125"
                                               << "0" << 8 << 8 << ".125"
                                               << "0";
    // The advance of 7.5 seconds leaves the notice at 892, the even neighbour of 892.5.
    QTest::newRow("notice half rounds to even") << "15"
                                                << ".125" << 900 << 892 << "15"
                                                << ".125";
    QTest::newRow("blank inside") << "1 5"
                                  << "3" << 900 << 720 << "1 5"
                                  << "3";
}

// QTEST compares each value directly with the named column of the current row.
void TestMeetingTimer::startReadsLengths() {
    QFETCH(QString, limit);
    QFETCH(QString, advance);
    Rig rig;
    rig.start(settingsFor(limit, advance));
    QTEST(int(rig.timer.totalSeconds()), "total");
    QTEST(int(rig.timer.noticeSecond()), "notice");
    QTEST(rig.host.settings.limitText, "limitAfter");
    QTEST(rig.host.settings.advanceText, "advanceAfter");
}

// The digit in each clip name follows the sound kind: Alarm 1, Music 2, Voice 3.
void TestMeetingTimer::clipsFollowSoundKind_data() {
    QTest::addColumn<SoundKind>("kind");
    QTest::addColumn<QString>("half");
    QTest::addColumn<QString>("advance");
    QTest::addColumn<QString>("timeUp");
    QTest::newRow("alarm") << SoundKind::Alarm << "half1.wav"
                           << "advance1.wav"
                           << "already1.wav";
    QTest::newRow("music") << SoundKind::Music << "half2.wav"
                           << "advance2.wav"
                           << "already2.wav";
    QTest::newRow("voice") << SoundKind::Voice << "half3.wav"
                           << "advance3.wav"
                           << "already3.wav";
}

void TestMeetingTimer::clipsFollowSoundKind() {
    QFETCH(SoundKind, kind);
    QFETCH(QString, half);
    QFETCH(QString, advance);
    QFETCH(QString, timeUp);
    Rig rig;
    rig.start(settingsFor("15", "3", kind));
    QCOMPARE(rig.timer.halfClip(), kAppDir + half);
    QCOMPARE(rig.timer.advanceClip(), kAppDir + advance);
    QCOMPARE(rig.timer.timeUpClip(), kAppDir + timeUp);
}

// Runs a timing tick by tick and lists every notice with the elapsed text it fell on.
void TestMeetingTimer::noticesAndOvertime_data() {
    // firstOvertimeTick is always total + 1, because at exactly the limit the rest is 0 and the
    // label does not yet change.
    QTest::addColumn<MeetingSettings>("settings");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QStringList>("notices");
    QTest::addColumn<int>("firstOvertimeTick");

    const QString a = kAppDir;
    // Advance notice at 720 s (00:12:00), time-up at 900 s (00:15:00), overtime from tick 901.
    QTest::newRow("defaults") << settingsFor(" 15", " 3") << 1000
                              << QStringList{"00:12:00 play:" + a + "advance3.wav",
                                             "00:12:00 flash",
                                             "00:15:00 play:" + a + "already3.wav",
                                             "00:15:00 flash"}
                              << 901;
    // A zero total gives notice second −180, which no tick reaches, so no notice comes; the rest
    // is already past zero at tick 1.
    QTest::newRow("limit 0: no notice, overtime from the first tick")
        << settingsFor("0", "3") << 400 << QStringList{} << 1;
    QTest::newRow("limit empty") << settingsFor("", " 3") << 400 << QStringList{} << 1;
    // The notice second 180 − 300 = −120 is never reached, so only the time-up notice comes.
    QTest::newRow("advance above limit never comes")
        << settingsFor("3", "5") << 200
        << QStringList{"00:03:00 play:" + a + "already3.wav", "00:03:00 flash"} << 181;
    // The notice second is 0, and the first tick is already at second 1, so it never comes.
    QTest::newRow("advance equal to limit never comes")
        << settingsFor("3", "3") << 200
        << QStringList{"00:03:00 play:" + a + "already3.wav", "00:03:00 flash"} << 181;
    // The notice second equals the total of 120, so the advance and time-up notices fall on the
    // same tick, advance first.
    QTest::newRow("advance 0: advance then time up on one tick")
        << settingsFor("2", "0") << 130
        << QStringList{"00:02:00 play:" + a + "advance3.wav", "00:02:00 flash",
                       "00:02:00 play:" + a + "already3.wav", "00:02:00 flash"}
        << 121;

    MeetingSettings all = settingsFor("6", "3", SoundKind::Alarm);
    all.halfFlash = all.halfSound = true;
    // Half of 360 s and 360 − 180 are both second 180, so half-time comes just before the advance
    // notice on that tick.
    QTest::newRow("limit 6 advance 3: half and advance on second 180")
        << all << 400 << QStringList{"00:03:00 play:" + a + "half1.wav",    "00:03:00 flash",
                                     "00:03:00 play:" + a + "advance1.wav", "00:03:00 flash",
                                     "00:06:00 play:" + a + "already1.wav", "00:06:00 flash"}
        << 361;

    MeetingSettings odd = settingsFor(".25", "0");
    odd.halfFlash = odd.halfSound = true;
    // With a 15 s total no whole second is half-time, so half-time gives nothing even with both
    // half switches on.
    QTest::newRow("odd total never meets half time")
        << odd << 40
        << QStringList{"00:00:15 play:" + a + "advance3.wav", "00:00:15 flash",
                       "00:00:15 play:" + a + "already3.wav", "00:00:15 flash"}
        << 16;

    MeetingSettings quiet = settingsFor("2", "1", SoundKind::Music);
    quiet.halfFlash = true;
    quiet.advanceFlash = false;
    quiet.advanceSound = false;
    // Half-time and advance both fall on second 60; only the half flash shows there. The time-up
    // notice sounds and flashes whatever the switches say.
    QTest::newRow("switches off: time up still sounds and flashes")
        << quiet << 130
        << QStringList{"00:01:00 flash", "00:02:00 play:" + a + "already2.wav", "00:02:00 flash"}
        << 121;

    MeetingSettings soundOnly = settingsFor("4", "1", SoundKind::Music);
    soundOnly.halfSound = true;
    soundOnly.advanceFlash = false;
    // Half-time at 120 s plays its clip without a flash. The advance at 180 s sounds with its
    // flash turned off, and time-up at 240 s still flashes.
    QTest::newRow("sound without flash")
        << soundOnly << 250
        << QStringList{"00:02:00 play:" + a + "half2.wav", "00:03:00 play:" + a + "advance2.wav",
                       "00:04:00 play:" + a + "already2.wav", "00:04:00 flash"}
        << 241;
}

void TestMeetingTimer::noticesAndOvertime() {
    QFETCH(MeetingSettings, settings);
    QFETCH(int, ticks);
    QFETCH(int, firstOvertimeTick);
    Rig rig;
    rig.start(settings);
    int overtimeAt = 0;
    // Checks the elapsed text after every tick, so a skipped or doubled second fails on the tick
    // where it happens.
    for (int i = 1; i <= ticks; ++i) {
        rig.runTicks(1);
        QCOMPARE(rig.host.elapsed, FormatHms(i));
        if (!overtimeAt && rig.host.restLabel == kOver) {
            overtimeAt = i;
            // Overtime counts up from one second.
            QCOMPARE(rig.host.rest, QStringLiteral("00:00:01"));
        }
    }
    QTEST(rig.host.notices(), "notices");
    QCOMPARE(overtimeAt, firstOvertimeTick);
    // The final rest is the overtime ticks − total, e.g. 1000 − 900 = 100 s for the defaults; with
    // a zero total it equals the elapsed time.
    QCOMPARE(rig.host.rest, FormatHms(ticks - rig.timer.totalSeconds()));
}

// Within one tick the counts and texts come first, then the notices in their order.
void TestMeetingTimer::noticeOrderWithinOneTick() {
    Rig rig;
    // Limit 2 and advance 1 put half-time and the advance notice both on second 60.
    MeetingSettings s = settingsFor("2", "1");
    s.halfSound = s.halfFlash = true;
    rig.start(s);
    rig.runTicks(59);
    // Clearing after 59 ticks leaves only the calls made by the sixtieth.
    rig.host.calls.clear();
    rig.runTicks(1);
    QCOMPARE(rig.host.calls,
             (QStringList{"elapsed:00:01:00", "rest:00:01:00", "play:" + kAppDir + "half3.wav",
                          "flash", "play:" + kAppDir + "advance3.wav", "flash"}));
    // At exactly the limit the rest is 0 and the label stays.
    rig.runTicks(59);
    rig.host.calls.clear();
    rig.runTicks(1);
    QCOMPARE(rig.host.calls, (QStringList{"elapsed:00:02:00", "rest:00:00:00",
                                          "play:" + kAppDir + "already3.wav", "flash"}));
    rig.host.calls.clear();
    // On the first overtime tick the label changes before the elapsed and rest texts are written.
    rig.runTicks(1);
    QCOMPARE(rig.host.calls,
             (QStringList{"restLabel:" + kOver, "elapsed:00:02:01", "rest:00:00:01"}));
}

// The switches are read from the host at each tick: turning advanceSound off at 700 s, before the
// notice at 720 s, leaves only the flash.
void TestMeetingTimer::switchesAreReadAtEachTick() {
    Rig rig;
    rig.start(settingsFor("15", "3"));
    rig.runTicks(700);
    rig.host.settings.advanceSound = false;
    rig.runTicks(20);
    QCOMPARE(rig.host.notices(), QStringList{"00:12:00 flash"});
}

void TestMeetingTimer::startUpValues() {
    Rig rig;
    QCOMPARE(rig.timer.state(), TimerState::Idle);
    QCOMPARE(rig.host.elapsed, QStringLiteral("00:00:00"));
    QCOMPARE(rig.host.restLabel, kRest);
    // At idle only the start command and start item are enabled, and neither tick is running.
    QVERIFY(rig.host.startOn && !rig.host.pauseOn && !rig.host.stopOn);
    QVERIFY(rig.host.startItem && !rig.host.pauseItem && !rig.host.resumeItem &&
            !rig.host.stopItem);
    QVERIFY(!rig.host.runningTick && !rig.host.pausedTick);
    QVERIFY(!rig.timer.exitRequested());

    rig.start(settingsFor("15", "3"));
    QCOMPARE(rig.host.startCaption, QStringLiteral("计时开始于："));
    QCOMPARE(rig.host.startTime, QStringLiteral("【14:05:09】"));
    QCOMPARE(rig.host.pauseCaption, QStringLiteral("暂停计时"));
    // The exit command works in any state without a question.
    rig.timer.requestExit();
    QVERIFY(rig.timer.exitRequested());
    QVERIFY(rig.boxes.shown.isEmpty());
}

// Commands, menu items, settings groups and ticks in each state, as the window shows them.
void TestMeetingTimer::stateTable() {
    // One row per command, with the state, commands, menu items, settings group, ticks and pause
    // caption expected after it.
    struct Row {
        const char *step;
        TimerState state;
        bool start, pause, stop, startItem, pauseItem, resumeItem, stopItem, settings, running,
            paused;
        const char *caption;
    };
    const Row rows[] = {
        {"start", TimerState::Running, false, true, true, false, true, false, true, false, true,
         false, "暂停计时"},
        {"pause", TimerState::Paused, false, true, true, false, false, true, true, false, false,
         true, "恢复计时"},
        {"resume", TimerState::Running, false, true, true, false, true, false, true, false, true,
         false, "暂停计时"},
        {"pause", TimerState::Paused, false, true, true, false, false, true, true, false, false,
         true, "恢复计时"},
        {"stop", TimerState::Idle, true, false, false, true, false, false, false, true, false,
         false, "恢复计时"},
        {"start", TimerState::Running, false, true, true, false, true, false, true, false, true,
         false, "暂停计时"},
    };
    Rig rig;
    rig.host.settings = settingsFor("15", "3");
    for (const Row &r : rows) {
        const QByteArray step(r.step);
        // Both pause and resume rows go through TogglePause; the state before the call decides
        // which it does.
        if (step == "start")
            rig.timer.StartTiming();
        else if (step == "stop")
            rig.timer.StopTiming();
        else
            rig.timer.TogglePause();
        // The step name goes into the failure message, so a mismatch shows which command in the
        // sequence broke it.
        QVERIFY2(rig.timer.state() == r.state, r.step);
        QCOMPARE(rig.host.startOn, r.start);
        QCOMPARE(rig.host.pauseOn, r.pause);
        QCOMPARE(rig.host.stopOn, r.stop);
        QCOMPARE(rig.host.startItem, r.startItem);
        QCOMPARE(rig.host.pauseItem, r.pauseItem);
        QCOMPARE(rig.host.resumeItem, r.resumeItem);
        QCOMPARE(rig.host.stopItem, r.stopItem);
        QCOMPARE(rig.host.settingsOn, r.settings);
        QCOMPARE(rig.host.runningTick, r.running);
        QCOMPARE(rig.host.pausedTick, r.paused);
        // The pause command keeps its last caption after a stop; the next start resets it.
        QCOMPARE(rig.host.pauseCaption, QString::fromUtf8(r.caption));
    }
}

void TestMeetingTimer::pauseKeepsElapsedAndAddsUpPauses() {
    Rig rig;
    rig.start(settingsFor("15", "3"));
    // 300 one-second ticks show as 00:05:00.
    rig.runTicks(300);
    QCOMPARE(rig.host.elapsed, QStringLiteral("00:05:00"));
    rig.timer.TogglePause();
    rig.pausedTicks(30);
    // A running tick that still arrives while paused counts nothing.
    rig.timer.RunningTick();
    QCOMPARE(rig.host.elapsed, QStringLiteral("00:05:00"));
    QCOMPARE(rig.host.paused, QStringLiteral("00:00:30"));
    rig.timer.TogglePause();
    // A paused tick arriving after the resume adds nothing to the paused count.
    rig.timer.PausedTick();
    rig.runTicks(1);
    QCOMPARE(rig.host.elapsed, QStringLiteral("00:05:01"));
    QCOMPARE(rig.host.paused, QStringLiteral("00:00:30"));
    // Paused time adds up across pauses, 30 + 1 = 31, while elapsed keeps its 301.
    rig.timer.TogglePause();
    rig.pausedTicks(1);
    QCOMPARE(rig.host.paused, QStringLiteral("00:00:31"));
    QCOMPARE(int(rig.timer.pausedSeconds()), 31);
    QCOMPARE(int(rig.timer.elapsedSeconds()), 301);
}

void TestMeetingTimer::stopAnsweredNoChangesNothing() {
    Rig rig;
    rig.start(settingsFor("15", "3"));
    rig.runTicks(10);
    // The first question is answered no, so the stop is refused.
    rig.boxes.answers = {false};
    rig.timer.StopTiming();
    QCOMPARE(rig.boxes.shown.size(), 1);
    const FakeMessageBoxes::Shown box = rig.boxes.shown.first();
    QVERIFY(box.question);
    QCOMPARE(box.icon, MessageBoxes::Icon::Question);
    QCOMPARE(box.title, QString());
    QCOMPARE(box.text, QStringLiteral("您确实要中止计时吗？"));
    QCOMPARE(rig.timer.state(), TimerState::Running);
    // The refused stop leaves the running tick, the stop command and the disabled start command as
    // they were, and the next tick still counts.
    QVERIFY(rig.host.runningTick && rig.host.stopOn && !rig.host.startOn);
    QVERIFY(!rig.host.calls.contains(QStringLiteral("close")));
    rig.runTicks(1);
    QCOMPARE(rig.host.elapsed, QStringLiteral("00:00:11"));
}

void TestMeetingTimer::stopAndStartAgain() {
    Rig rig;
    // A one-minute limit run for 70 ticks ends 10 s into overtime before the pause.
    rig.start(settingsFor("1", "0"));
    rig.runTicks(70);
    rig.timer.TogglePause();
    rig.pausedTicks(5);
    QCOMPARE(rig.host.restLabel, kOver);

    rig.host.calls.clear();
    // Stopping from the paused state produces only the close call on the host.
    rig.timer.StopTiming();
    QCOMPARE(rig.timer.state(), TimerState::Idle);
    QCOMPARE(rig.host.calls, QStringList{"close"});
    QCOMPARE(rig.host.startTime, QString());
    QCOMPARE(rig.host.startCaption, QStringLiteral("计时开始于："));
    QCOMPARE(rig.host.trayTip, QStringLiteral("晷衡会议报时系统 00:00:00"));
    // The result of the timing stays on view.
    QCOMPARE(rig.host.elapsed, QStringLiteral("00:01:10"));
    QCOMPARE(rig.host.rest, QStringLiteral("00:00:10"));
    QCOMPARE(rig.host.paused, QStringLiteral("00:00:05"));
    QCOMPARE(rig.host.restLabel, kOver);

    // A new start resets the paused text and the rest label. The old elapsed text stays until the
    // first tick writes 00:00:01.
    rig.start(settingsFor("1", "0"));
    QCOMPARE(rig.host.paused, QStringLiteral("00:00:00"));
    QCOMPARE(rig.host.restLabel, kRest);
    QCOMPARE(rig.host.elapsed, QStringLiteral("00:01:10"));
    rig.runTicks(1);
    QCOMPARE(rig.host.elapsed, QStringLiteral("00:00:01"));
    QCOMPARE(rig.host.rest, QStringLiteral("00:00:59"));
    rig.timer.TogglePause();
    rig.pausedTicks(1);
    QCOMPARE(rig.host.paused, QStringLiteral("00:00:01"));
}

void TestMeetingTimer::commandsOutsideTheirStateDoNothing() {
    Rig rig;
    rig.host.calls.clear();
    rig.timer.TogglePause();
    rig.timer.StopTiming();
    rig.timer.RunningTick();
    rig.timer.PausedTick();
    QVERIFY(rig.host.calls.isEmpty());
    QVERIFY(rig.boxes.shown.isEmpty());
    QCOMPARE(rig.timer.state(), TimerState::Idle);

    // A second StartTiming while running is ignored: the changed limit text is not read, and the
    // totals stay at 900 and 5.
    rig.start(settingsFor("15", "3"));
    rig.runTicks(5);
    rig.host.settings.limitText = QStringLiteral("1");
    rig.timer.StartTiming();
    QCOMPARE(int(rig.timer.totalSeconds()), 900);
    QCOMPARE(int(rig.timer.elapsedSeconds()), 5);
}

// The half-time flash holds the program for 4.5 s at second 450; the next tick arrives a second
// after the hold ends. The held seconds are counted one by one, and the advance notice due at
// second 453 inside them is still given, in its place.
void TestMeetingTimer::secondsHeldByAFlashAreCountedInOrder() {
    Rig rig;
    // 7.45 minutes is 447 s, so the notice falls at 900 − 447 = 453; half-time is 900 / 2 = 450.
    MeetingSettings s = settingsFor("15", "7.45");
    s.halfFlash = true;
    // Each flash moves the clock on by 4.5 s, as if the flash kept the program busy that long.
    rig.host.onFlash = [&] { rig.clock.now += 4500; };
    const qint64 started = rig.clock.now;
    rig.start(s);
    QCOMPARE(int(rig.timer.noticeSecond()), 453);
    rig.runTicks(450);
    QCOMPARE(rig.host.notices(), QStringList{"00:07:30 flash"});
    // 450 ticks of 1000 ms plus the one 4500 ms hold.
    QCOMPARE(rig.clock.now - started, 454500);

    rig.host.calls.clear();
    // The clock reaches 455500 ms, so this tick counts seconds 451 to 455, giving the advance
    // notice at 453 between them.
    rig.runTicks(1);
    QStringList shown;
    for (const QString &c : rig.host.calls) {
        if (c.startsWith(QStringLiteral("elapsed:")) || c.startsWith(QStringLiteral("play:")) ||
            c == QStringLiteral("flash"))
            shown << c;
    }
    QCOMPARE(shown, (QStringList{"elapsed:00:07:31", "elapsed:00:07:32", "elapsed:00:07:33",
                                 "play:" + kAppDir + "advance3.wav", "flash", "elapsed:00:07:34",
                                 "elapsed:00:07:35"}));
    // The advance flash held another 4.5 s; the next tick makes those up as well, so the elapsed
    // display keeps up with the clock.
    rig.runTicks(1);
    // The advance flash added 4.5 s more, so the clock is 461000 ms; the elapsed count is 461,
    // 00:07:41.
    QCOMPARE(qint64(rig.timer.elapsedSeconds()), (rig.clock.now - started) / 1000);
    QCOMPARE(rig.host.elapsed, QStringLiteral("00:07:41"));
}

void TestMeetingTimer::pausedSecondsHeldAreCounted() {
    Rig rig;
    rig.start(settingsFor("15", "3"));
    rig.runTicks(3);
    rig.timer.TogglePause();
    rig.pausedTicks(2);
    rig.host.calls.clear();
    // Five seconds pass before the next paused tick arrives, so that tick writes each of paused
    // seconds 3 to 7.
    rig.clock.now += 5000;
    rig.timer.PausedTick();
    QCOMPARE(rig.host.calls, (QStringList{"paused:00:00:03", "paused:00:00:04", "paused:00:00:05",
                                          "paused:00:00:06", "paused:00:00:07"}));
    // Resuming starts a fresh stretch: the paused time before it does not count as running.
    rig.timer.TogglePause();
    // Elapsed goes from 3 to 4; none of the 7 paused seconds counts as running.
    rig.runTicks(1);
    QCOMPARE(rig.host.elapsed, QStringLiteral("00:00:04"));
}

// The advance flash holds 4.5 s at second 720 and the pause click comes 0.3 s after it, before
// the next tick: the held seconds still count as running time, not as paused time. Likewise a
// resume right after a held paused stretch.
void TestMeetingTimer::togglingRightAfterAHoldCountsTheHeldSeconds() {
    Rig rig;
    rig.host.onFlash = [&] { rig.clock.now += 4500; };
    rig.start(settingsFor("15", "3"));
    // At tick 720 the advance flash moves the clock on 4.5 s, and the pause click comes 0.3 s
    // later.
    rig.runTicks(720);
    QCOMPARE(rig.host.elapsed, QStringLiteral("00:12:00"));
    rig.clock.now += 300;
    rig.timer.TogglePause();
    // The 4.8 s since tick 720 add 4 whole running seconds before the pause starts, so elapsed is
    // 724 and paused is still 0.
    QCOMPARE(rig.host.elapsed, QStringLiteral("00:12:04"));
    QCOMPARE(rig.host.paused, QStringLiteral("00:00:00"));
    rig.pausedTicks(2);
    rig.clock.now += 3500;  // held, e.g. by a question
    rig.timer.TogglePause();
    // Two paused ticks and the 3.5 s hold make 5.5 s paused, counted as 5 on resume.
    QCOMPARE(rig.host.paused, QStringLiteral("00:00:05"));
    QCOMPARE(rig.timer.state(), TimerState::Running);
    rig.runTicks(1);
    QCOMPARE(rig.host.elapsed, QStringLiteral("00:12:05"));
    // An ordinary toggle between two ticks adds nothing.
    rig.clock.now += 400;
    rig.timer.TogglePause();
    QCOMPARE(rig.host.elapsed, QStringLiteral("00:12:05"));
    QCOMPARE(rig.host.paused, QStringLiteral("00:00:05"));
}

void TestMeetingTimer::lateOrEarlyTickCountsOneSecond() {
    Rig rig;
    rig.start(settingsFor("15", "3"));
    // Ticks at 970, 2570 and 3000 ms each add exactly one second, so neither early nor late
    // arrival skips or doubles a count.
    rig.clock.now += 970;  // a tick a little early
    rig.timer.RunningTick();
    QCOMPARE(rig.host.elapsed, QStringLiteral("00:00:01"));
    rig.clock.now += 1600;  // a little late, still within the next second
    rig.timer.RunningTick();
    QCOMPARE(rig.host.elapsed, QStringLiteral("00:00:02"));
    rig.clock.now += 430;
    rig.timer.RunningTick();
    QCOMPARE(rig.host.elapsed, QStringLiteral("00:00:03"));
}

// Past 32767 seconds a count stays at its top (09:06:07) and gives no notice again.
void TestMeetingTimer::countsStopAtTheirSixteenBitTop() {
    Rig rig;
    // With limit and advance both 540, the notice second is 0 and never comes; only the time-up
    // notice at 32400 s appears.
    rig.start(settingsFor("540", "540"));
    rig.runTicks(32800);
    QCOMPARE(rig.host.elapsed, QStringLiteral("09:06:07"));
    // Elapsed stops at 32767, so the rest stays at 32767 − 32400 = 367 s, 00:06:07.
    QCOMPARE(rig.host.rest, QStringLiteral("00:06:07"));
    QCOMPARE(rig.host.notices(),
             (QStringList{"09:00:00 play:" + kAppDir + "already3.wav", "09:00:00 flash"}));
    rig.timer.TogglePause();
    // The paused count tops out at 32767 the same way.
    rig.pausedTicks(32800);
    QCOMPARE(rig.host.paused, QStringLiteral("09:06:07"));
}

// Runs the slots with a non-GUI Qt application object, enough for a timer that only talks to the
// fakes.
QTEST_GUILESS_MAIN(TestMeetingTimer)
#include "tst_meetingtimer.moc"
