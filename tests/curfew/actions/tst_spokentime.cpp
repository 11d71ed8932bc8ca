/*
 * Checks the pure functions behind spoken time. spokenNumberClips turns a number into clip file
 * names, and SpeakTime builds a whole announcement for a time and mode. readClock turns one
 * moment, with weekday boxes, day-number fields and chime boxes, into a ClockReading holding label
 * texts, exception flags and the chimes due. Expected clip lists are written as space-separated
 * names and expanded by clips().
 */
#include <QtTest>

#include "curfew/actions/spokentime.h"

namespace {

// Splits on spaces, skipping empty parts, and adds lower-case .wav to each name unless it already
// ends in upper-case .WAV; "2 10 POINT.WAV" gives 2.wav, 10.wav, POINT.WAV.
QStringList clips(const char *names) {
    QStringList list;
    for (const QString &n : QString::fromUtf8(names).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        list << (n.endsWith(QLatin1String(".WAV")) ? n : n + QStringLiteral(".wav"));
    return list;
}

}  // namespace

class TestSpokenTime : public QObject {
    Q_OBJECT
private slots:
    void numberRule_data();
    void numberRule();
    void speakTime_data();
    void speakTime();
    void chimes_data();
    void chimes();
    void clockLabelsAndExceptions_data();
    void clockLabelsAndExceptions();
};

void TestSpokenTime::numberRule_data() {
    QTest::addColumn<int>("n");
    QTest::addColumn<QStringList>("expected");
    // Units stand alone, 11 to 19 are ten then the unit, and from 20 up the rule is tens digit,
    // ten, then the unit only when it is nonzero: 23 gives 2, 10, 3, and 30 gives 3, 10.
    QTest::newRow("0") << 0 << clips("0");
    QTest::newRow("7") << 7 << clips("7");
    QTest::newRow("10") << 10 << clips("10");
    QTest::newRow("11") << 11 << clips("10 1");
    QTest::newRow("14") << 14 << clips("10 4");
    QTest::newRow("19") << 19 << clips("10 9");
    QTest::newRow("20") << 20 << clips("2 10");
    QTest::newRow("23") << 23 << clips("2 10 3");
    QTest::newRow("30") << 30 << clips("3 10");
    QTest::newRow("50") << 50 << clips("5 10");
    // 51 to 59 are built in a loop as 5, 10, then n-50, so 57 expects 5.wav, 10.wav, 7.wav.
    for (int n = 51; n <= 59; ++n)
        QTest::addRow("%d", n) << n << (clips("5 10") << QStringLiteral("%1.wav").arg(n - 50));
}

void TestSpokenTime::numberRule() {
    QFETCH(int, n);
    QFETCH(QStringList, expected);
    QCOMPARE(spokenNumberClips(n), expected);
}

void TestSpokenTime::speakTime_data() {
    QTest::addColumn<QTime>("time");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("expected");
    // In mode 1, the hour goes through the number rule followed by POINT.WAV, and the minutes the
    // same way followed by SCOPE.WAV. Mode 3 adds the seconds and Second.WAV. Every announcement
    // opens with the same two clips.
    QTest::newRow("09:30 half hour")
        << QTime(9, 30) << 1 << clips("叮咚 现在时间 9 POINT.WAV 3 10 SCOPE.WAV");
    QTest::newRow("10:15 quarter")
        << QTime(10, 15) << 1 << clips("叮咚 现在时间 10 POINT.WAV 10 5 SCOPE.WAV");
    QTest::newRow("10:45 quarter")
        << QTime(10, 45) << 1 << clips("叮咚 现在时间 10 POINT.WAV 4 10 5 SCOPE.WAV");
    // Hour 21 reads 2 10 1, minute 7 stands alone, and 55 seconds read 5 10 5.
    QTest::newRow("21:07:55 test button")
        << QTime(21, 7, 55) << 3
        << clips("叮咚 现在时间 2 10 1 POINT.WAV 7 SCOPE.WAV 5 10 5 Second.WAV");
    QTest::newRow("14:35:52 real-time announcement")
        << QTime(14, 35, 52) << 3
        << clips("叮咚 现在时间 10 4 POINT.WAV 3 10 5 SCOPE.WAV 5 10 2 Second.WAV");
    // Zero hour and zero minutes are still spoken as 0 rather than dropped.
    QTest::newRow("00:00 midnight")
        << QTime(0, 0) << 1 << clips("叮咚 现在时间 0 POINT.WAV 0 SCOPE.WAV");
    // 50 seconds give 5 10 with no unit clip, as 50 does in the number rule.
    QTest::newRow("00:00:50 in mode 3")
        << QTime(0, 0, 50) << 3 << clips("叮咚 现在时间 0 POINT.WAV 0 SCOPE.WAV 5 10 Second.WAV");
    // Mode 1 drops the seconds without rounding, so 23:59:59 is spoken as 23:59.
    QTest::newRow("seconds left out in mode 1")
        << QTime(23, 59, 59) << 1 << clips("叮咚 现在时间 2 10 3 POINT.WAV 5 10 9 SCOPE.WAV");
}

void TestSpokenTime::speakTime() {
    QFETCH(QTime, time);
    QFETCH(int, mode);
    QFETCH(QStringList, expected);
    QCOMPARE(SpeakTime(time, mode), expected);
}

void TestSpokenTime::chimes_data() {
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("boxes");  // hourly, half, quarter as 0/1
    QTest::addColumn<QList<QStringList>>("expected");
    // Expected chimes come from SpeakTime itself, so these rows check when a chime fires and which
    // kind, not its wording.
    const QStringList speak1030 = SpeakTime(QTime(10, 30), 1);
    // boxes holds hourly, half and quarter as 0 or 1. On the hour, the hourly chime is one clip
    // named by the three-digit hour, so 14:00 gives 014.wav.
    QTest::newRow("00:00:00 hourly") << QTime(0, 0) << "100" << QList<QStringList>{{"000.wav"}};
    QTest::newRow("14:00:00 hourly") << QTime(14, 0) << "100" << QList<QStringList>{{"014.wav"}};
    // With every box ticked, 20:00 yields only the hourly clip and no spoken time.
    QTest::newRow("20:00:00 all boxes") << QTime(20, 0) << "111" << QList<QStringList>{{"020.wav"}};
    // Chimes are due only at second 0, so one second later nothing fires.
    QTest::newRow("20:00:01 past second 0") << QTime(20, 0, 1) << "111" << QList<QStringList>{};
    QTest::newRow("20:00:00 no box") << QTime(20, 0) << "000" << QList<QStringList>{};
    QTest::newRow("09:30:00 half")
        << QTime(9, 30) << "010" << QList<QStringList>{SpeakTime(QTime(9, 30), 1)};
    // The quarter box covers only :15 and :45, and the half box only :30, so each of the two
    // "only" rows yields nothing.
    QTest::newRow("10:30:00 quarter only") << QTime(10, 30) << "001" << QList<QStringList>{};
    // All boxes at :30 still yield a single announcement.
    QTest::newRow("10:30:00 all") << QTime(10, 30) << "111" << QList<QStringList>{speak1030};
    QTest::newRow("10:15:00 quarter")
        << QTime(10, 15) << "001" << QList<QStringList>{SpeakTime(QTime(10, 15), 1)};
    QTest::newRow("10:45:00 quarter")
        << QTime(10, 45) << "001" << QList<QStringList>{SpeakTime(QTime(10, 45), 1)};
    QTest::newRow("10:15:00 half only") << QTime(10, 15) << "010" << QList<QStringList>{};
}

void TestSpokenTime::chimes() {
    QFETCH(QTime, time);
    QFETCH(QString, boxes);
    QFETCH(QList<QStringList>, expected);
    // No weekday ticked and every day field 0, so only chimeBoxes differ between rows. The date is
    // fixed so that only the time varies.
    const bool weekdays[7] = {};
    const QString days[4] = {"0", "0", "0", "0"};
    const bool chimeBoxes[3] = {boxes[0] == QLatin1Char('1'), boxes[1] == QLatin1Char('1'),
                                boxes[2] == QLatin1Char('1')};
    const ClockReading r =
        readClock(QDateTime(QDate(2026, 12, 15), time), weekdays, days, chimeBoxes);
    QCOMPARE(r.chimes, expected);
}

void TestSpokenTime::clockLabelsAndExceptions_data() {
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("tickedWeekday");  // box index, Monday 0; -1 none
    QTest::addColumn<QString>("dayNumber");
    QTest::addColumn<QString>("weekdayText");
    QTest::addColumn<bool>("weekdayException");
    QTest::addColumn<bool>("dayException");
    // Box index 6 is Sunday, so weekdayException is set on a Sunday and not on the Monday after
    // it.
    QTest::newRow("Sunday with 周日 ticked") << QDate(2026, 12, 13) << 6 << "0"
                                             << "星 期 日" << true << false;
    QTest::newRow("Monday with 周日 ticked") << QDate(2026, 12, 14) << 6 << "0"
                                             << "星 期 一" << false << false;
    QTest::newRow("Saturday with 周六 ticked") << QDate(2026, 12, 19) << 5 << "0"
                                               << "星 期 六" << true << false;
    // A day field equal to the date's day of month, 15 on the 15th, sets dayException. A 0 never
    // does, and 31 on the 16th does not match.
    QTest::newRow("Tuesday the 15th, day 15") << QDate(2026, 12, 15) << -1 << "15"
                                              << "星 期 二" << false << true;
    QTest::newRow("day 0 sets nothing") << QDate(2026, 12, 15) << -1 << "0"
                                        << "星 期 二" << false << false;
    QTest::newRow("Wednesday, day 31 on the 16th") << QDate(2026, 12, 16) << 0 << "31"
                                                   << "星 期 三" << false << false;
}

void TestSpokenTime::clockLabelsAndExceptions() {
    QFETCH(QDate, date);
    QFETCH(int, tickedWeekday);
    QFETCH(QString, dayNumber);
    QFETCH(QString, weekdayText);
    QFETCH(bool, weekdayException);
    QFETCH(bool, dayException);
    bool weekdays[7] = {};
    if (tickedWeekday >= 0)
        weekdays[tickedWeekday] = true;
    // Only the third of the four day fields is varied; the others stay 0.
    const QString days[4] = {"0", "0", dayNumber, "0"};
    const bool chimes[3] = {};
    // 08:09:10 makes minutes and seconds distinct from the hour, so the time label can be probed
    // for 9:10 whatever the padding.
    const ClockReading r = readClock(QDateTime(date, QTime(8, 9, 10)), weekdays, days, chimes);
    QCOMPARE(r.dateText, date.toString(QStringLiteral("yyyy-MM-dd")));
    // Either form passes, so the test fixes only that minutes and seconds appear, not the exact
    // time format.
    QVERIFY2(
        r.timeText.contains(QStringLiteral("09:10")) || r.timeText.contains(QStringLiteral("9:10")),
        qPrintable(r.timeText));
    QVERIFY(r.timeText.contains(QStringLiteral("10")));
    QCOMPARE(r.weekdayText, weekdayText);
    QCOMPARE(r.weekdayException, weekdayException);
    QCOMPARE(r.dayException, dayException);
}

QTEST_GUILESS_MAIN(TestSpokenTime)
#include "tst_spokentime.moc"
