/*
 * Turns the clock into display texts and into lists of clip file names; nothing is played here.
 * spokenNumberClips spells out a number, and SpeakTime places the hour, minute and optional second
 * numbers between fixed clips. readClock, called by the window each second, fills a ClockReading
 * with the display texts, both exception flags and the chimes due on that second.
 */
#include "spokentime.h"

#include <QLocale>
#include <QRegularExpression>

namespace {

// The system's time format with seconds, without the time zone the long format may carry.
QString timeFormat() {
    QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    // Removes each stand-alone run of "t" together with the spaces before it, so "HH:mm:ss t"
    // becomes "HH:mm:ss".
    format.remove(QRegularExpression(QStringLiteral("\\s*\\bt+\\b")));
    return format.trimmed();
}

QString clip(int n) {
    return QString::number(n) + QStringLiteral(".wav");
}

}  // namespace

// 7 gives "7.wav"; 14 gives "10.wav", "4.wav"; 30 gives "3.wav", "10.wav"; 23 gives "2.wav",
// "10.wav", "3.wav".
QStringList spokenNumberClips(int n) {
    if (n <= 10)
        return {clip(n)};
    if (n < 20)
        return {clip(10), clip(n - 10)};
    if (n % 10 == 0)
        return {clip(n / 10), clip(10)};
    return {clip(n / 10), clip(10), clip(n % 10)};
}

QStringList SpeakTime(const QTime &t, int mode) {
    QStringList clips{QStringLiteral("叮咚.wav"), QStringLiteral("现在时间.wav")};
    clips << spokenNumberClips(t.hour()) << QStringLiteral("POINT.WAV");
    clips << spokenNumberClips(t.minute()) << QStringLiteral("SCOPE.WAV");
    if (mode == 3)
        clips << spokenNumberClips(t.second()) << QStringLiteral("Second.WAV");
    return clips;
}

ClockReading readClock(const QDateTime &now, const bool weekdayBoxes[7],
                       const QString dayNumbers[4], const bool chimeBoxes[3]) {
    static const QString names[7] = {QStringLiteral("星 期 一"), QStringLiteral("星 期 二"),
                                     QStringLiteral("星 期 三"), QStringLiteral("星 期 四"),
                                     QStringLiteral("星 期 五"), QStringLiteral("星 期 六"),
                                     QStringLiteral("星 期 日")};
    ClockReading r;
    const QDate date = now.date();
    const QTime time = now.time();
    r.dateText = date.toString(QStringLiteral("yyyy-MM-dd"));
    // The format is worked out once: the clock asks for it every second.
    static const QString format = timeFormat();
    r.timeText = QLocale::system().toString(time, format);
    // Qt counts Monday as 1 and Sunday as 7, the order of the boxes.
    const int weekday = date.dayOfWeek() - 1;
    r.weekdayText = names[weekday];
    r.weekdayException = weekdayBoxes[weekday];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        // A field of "0" never matches, since day() is at least 1; a field that is not a number is
        // passed over.
        const int day = dayNumbers[i].trimmed().toInt(&ok);
        if (ok && day == date.day())
            r.dayException = true;
    }
    // Chimes come only on the tick whose second is zero; if that tick is dropped, that chime is
    // not heard.
    if (time.second() == 0) {
        const int minute = time.minute();
        if (chimeBoxes[0] && minute == 0)
            r.chimes << QStringList{
                QStringLiteral("%1.wav").arg(time.hour(), 3, 10, QLatin1Char('0'))};
        if (chimeBoxes[1] && minute == 30)
            r.chimes << SpeakTime(time, 1);
        // The quarter box chimes only at 15 and 45; minute 30 needs the half-hour box.
        if (chimeBoxes[2] && minute == 15)
            r.chimes << SpeakTime(time, 1);
        if (chimeBoxes[2] && minute == 45)
            r.chimes << SpeakTime(time, 1);
    }
    return r;
}
