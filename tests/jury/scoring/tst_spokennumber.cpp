/*
 * Tests the spoken score report: ClipForCharacter and UnitClip map characters and powers of ten to
 * clip files, NumberClips turns a number into clips, AnnouncementClips builds the whole report
 * from a ScoreSheet, and AnnounceResult checks the sheet, then plays the clips through a
 * ClipPlayer or raises warnings. Playback runs over fakes that record wave-player calls, waiter
 * holds and shown boxes, and that can make chosen paths fail to open. Expected sequences are
 * written as short names and expanded by clips.
 */
#include <QtTest>

#include "jury/scoring/scoresheet.h"
#include "jury/scoring/spokennumber.h"
#include "mock/fakeclock.h"
#include "mock/fakemessageboxes.h"
#include "mock/fakewaveplayer.h"
#include "shared/audio/clipplayer.h"

namespace {

// The clip player of the spoken report over fakes.
struct PlayerFakes {
    FakeWavePlayer wave;
    FakeClock clock;
    // Members are initialised in declaration order, and waiter and player take members declared
    // above them, so this order must stay.
    FakeWaiter waiter{clock};
    FakeMessageBoxes boxes;
    ClipPlayer player{ClipPlayer::Variant::JuryCurfew, wave, clock, waiter, boxes};
};

// Clip names written short: "9" for 9.wav, "10" for 10.wav, "point", "minus", "scope", "sum"…
QStringList clips(const QString &shortNames) {
    QStringList names;
    for (const QString &name : shortNames.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        names << name + QStringLiteral(".wav");
    return names;
}

// Average 85, prior 88, additional -1 and final 85.2 are fixed; only the highest and lowest boxes
// vary, since they decide whether the max and min groups are spoken.
ScoreSheet resultSheet(const QString &highest, const QString &lowest) {
    ScoreSheet sheet;
    sheet.highest = highest;
    sheet.lowest = lowest;
    sheet.average = QStringLiteral("85");
    sheet.prior = QStringLiteral("88");
    sheet.additional = QStringLiteral("-1");
    sheet.finalScore = QStringLiteral("85.2");
    return sheet;
}

// Each group is a lead clip, the number and a closing scope clip: 95 is 9 10 5, 70 is 7 10 with no
// trailing zero, -1 is minus 1, and 85.2 is 8 10 5 point 2.
const char *const kWorkedExample =
    "max 9 10 5 scope min 7 10 scope avg 8 10 5 scope fri 8 10 8 scope add minus 1 scope "
    "sum 8 10 5 point 2 scope";
const char *const kWithoutExtremes =
    "avg 8 10 5 scope fri 8 10 8 scope add minus 1 scope sum 8 10 5 point 2 scope";

}  // namespace

class TestSpokenNumber : public QObject {
    Q_OBJECT

private slots:
    void characterAndUnitClips();
    void number_data();
    void number();
    void announcement_data();
    void announcement();
    void announceResultPlaysInOrder();
    void announceResultGoesOnPastAMissingClip();
    void warnings_data();
    void warnings();
};

void TestSpokenNumber::characterAndUnitClips() {
    QCOMPARE(ClipForCharacter(QLatin1Char('0')), QStringLiteral("0.wav"));
    QCOMPARE(ClipForCharacter(QLatin1Char('7')), QStringLiteral("7.wav"));
    QCOMPARE(ClipForCharacter(QLatin1Char('.')), QStringLiteral("point.wav"));
    QCOMPARE(ClipForCharacter(QLatin1Char('-')), QStringLiteral("minus.wav"));
    QCOMPARE(ClipForCharacter(QChar(u'分')), QStringLiteral("scope.wav"));
    // A character without a clip gives an empty name, as does place 0 for UnitClip below.
    QCOMPARE(ClipForCharacter(QLatin1Char('a')), QString());
    QCOMPARE(UnitClip(1), QStringLiteral("10.wav"));
    QCOMPARE(UnitClip(2), QStringLiteral("100.wav"));
    QCOMPARE(UnitClip(3), QStringLiteral("1000.wav"));
    QCOMPARE(UnitClip(4), QStringLiteral("10000.wav"));
    QCOMPARE(UnitClip(0), QString());
}

void TestSpokenNumber::number_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("零") << 0.0 << "0";
    QTest::newRow("五") << 5.0 << "5";
    QTest::newRow("十") << 10.0 << "10";
    // From 10 to 19 the leading one is not spoken, 15 being 10 5, but inside a larger number it
    // is, 110 being 1 100 1 10.
    QTest::newRow("十五") << 15.0 << "10 5";
    QTest::newRow("二十") << 20.0 << "2 10";
    QTest::newRow("八十五") << 85.0 << "8 10 5";
    QTest::newRow("一百") << 100.0 << "1 100";
    // Trailing zeros are silent, while a run of zeros between spoken places is said once as 0: 105
    // gives 1 100 0 5, and 10010 gives 1 10000 0 1 10.
    QTest::newRow("一百零五") << 105.0 << "1 100 0 5";
    QTest::newRow("一百一十") << 110.0 << "1 100 1 10";
    QTest::newRow("一百二十三") << 123.0 << "1 100 2 10 3";
    QTest::newRow("一百一十点五") << 110.5 << "1 100 1 10 point 5";
    // Decimals follow the point digit by digit, zeros included, as 85.05 shows.
    QTest::newRow("十二点二五") << 12.25 << "10 2 point 2 5";
    QTest::newRow("八十五点零五") << 85.05 << "8 10 5 point 0 5";
    // A negative number opens with minus, and a zero whole part is still spoken.
    QTest::newRow("负零点五") << -0.5 << "minus 0 point 5";
    QTest::newRow("负一") << -1.0 << "minus 1";
    QTest::newRow("一千") << 1000.0 << "1 1000";
    QTest::newRow("一千零五") << 1005.0 << "1 1000 0 5";
    QTest::newRow("一千零五十") << 1050.0 << "1 1000 0 5 10";
    QTest::newRow("一千二百零四") << 1204.0 << "1 1000 2 100 0 4";
    QTest::newRow("一千二百三十四点五") << 1234.5 << "1 1000 2 100 3 10 4 point 5";
    QTest::newRow("一万") << 10000.0 << "1 10000";
    QTest::newRow("一万零一十") << 10010.0 << "1 10000 0 1 10";
    QTest::newRow("一万二千三百四十五") << 12345.0 << "1 10000 2 1000 3 100 4 10 5";
    QTest::newRow("九万九千九百九十九") << 99999.0 << "9 10000 9 1000 9 100 9 10 9";
}

void TestSpokenNumber::number() {
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(NumberClips(value), clips(expected));
}

void TestSpokenNumber::announcement_data() {
    QTest::addColumn<QString>("highest");
    QTest::addColumn<QString>("lowest");
    QTest::addColumn<QString>("expected");
    // clang-format off
    QTest::newRow("extremes dropped") << "95" << "70" << kWorkedExample;
    // A highest or lowest box holding 否 or only blanks drops its whole group.
    QTest::newRow("plain average: 否 boxes skipped") << "否" << "否" << kWithoutExtremes;
    QTest::newRow("blank boxes have no number to speak") << "" << " " << kWithoutExtremes;
    // clang-format on
}

void TestSpokenNumber::announcement() {
    QFETCH(QString, highest);
    QFETCH(QString, lowest);
    QFETCH(QString, expected);
    QCOMPARE(AnnouncementClips(resultSheet(highest, lowest)), clips(expected));
}

void TestSpokenNumber::announceResultPlaysInOrder() {
    PlayerFakes f;

    ScoreSheet sheet = resultSheet(QStringLiteral("否"), QStringLiteral("否"));
    sheet.additional = QStringLiteral("0");
    sheet.finalScore = QStringLiteral("100");
    // The folder is prefixed to each clip name as it stands, so it carries its own trailing slash;
    // an item count of 3 avoids the no-item warning.
    AnnounceResult(sheet, 3, QStringLiteral("/opt/jury/"), f.player, f.boxes);

    QStringList opened;
    for (const QString &call : f.wave.calls) {
        if (call.startsWith(QLatin1String("open:")))
            opened << call.mid(5);
    }
    // Additional 0 is spoken as the single 0 clip, and final 100 as 1 100.
    QStringList expected;
    for (const QString &clip :
         clips("avg 8 10 5 scope fri 8 10 8 scope add 0 scope sum 1 100 scope"))
        expected << QStringLiteral("/opt/jury/") + clip;
    QCOMPARE(opened, expected);
    // No box is raised; the waiter may hold more often than there are clips, so only a lower bound
    // is checked below.
    QVERIFY(f.boxes.shown.isEmpty());
    // Each clip is waited for before the next one starts.
    QCOMPARE(f.waiter.holds.size() >= expected.size(), true);
}

void TestSpokenNumber::announceResultGoesOnPastAMissingClip() {
    PlayerFakes f;
    f.wave.missing.insert(QStringLiteral("/a/10.wav"));

    AnnounceResult(resultSheet(QStringLiteral("95"), QStringLiteral("70")), 1,
                   QStringLiteral("/a/"), f.player, f.boxes);

    int opens = 0;
    for (const QString &call : f.wave.calls)
        opens += call.startsWith(QLatin1String("open:")) ? 1 : 0;
    // A failed clip does not end the report: every clip of the worked example is still opened,
    // including the five uses of 10.wav in max, min, avg, fri and sum.
    QCOMPARE(opens, clips(kWorkedExample).size());
    // One error box per failed clip (10.wav occurs five times), critical, the player's text.
    QCOMPARE(f.boxes.shown.size(), 5);
    QCOMPARE(f.boxes.shown.first().icon, MessageBoxes::Icon::Critical);
    QVERIFY(f.boxes.shown.first().text.contains(QStringLiteral("/a/10.wav")));
}

void TestSpokenNumber::warnings_data() {
    QTest::addColumn<int>("itemCount");
    QTest::addColumn<QString>("finalScore");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<bool>("plays");

    const QString empty = QStringLiteral(
        "　　没有任何项目可以打印。\n\n"
        "　　请点击“插入项目”键，并在“评审项目”及“发布者”　\n\n"
        "列表中输入或修改评审项目及发布者，接着在“评分情况”区　\n\n"
        "域输入相应评委的评分，并进行数据统计后，再点击此键打印。");
    const QString noFinal = QStringLiteral(
        "　　请在“评分情况”区输入评分，并点击“数据统计”键　\n\n"
        "统计结果后，再点击此键进行语音报分。");
    QTest::newRow("no item: both warnings") << 0 << "" << QStringList{empty, noFinal} << false;
    // A final score of blanks only counts as no statistics run.
    QTest::newRow("no statistics run yet") << 4 << "  " << QStringList{noFinal} << false;
    QTest::newRow("results present") << 4 << "85.2" << QStringList{} << true;
}

void TestSpokenNumber::warnings() {
    QFETCH(int, itemCount);
    QFETCH(QString, finalScore);
    QFETCH(QStringList, texts);
    QFETCH(bool, plays);

    PlayerFakes f;
    ScoreSheet sheet = resultSheet(QStringLiteral("否"), QStringLiteral("否"));
    sheet.finalScore = finalScore;

    AnnounceResult(sheet, itemCount, QStringLiteral("/a/"), f.player, f.boxes);

    QCOMPARE(f.boxes.shown.size(), texts.size());
    for (int i = 0; i < texts.size(); ++i) {
        QCOMPARE(f.boxes.shown.at(i).icon, MessageBoxes::Icon::Exclamation);
        QCOMPARE(f.boxes.shown.at(i).title, QStringLiteral("语音报分错误"));
        QCOMPARE(f.boxes.shown.at(i).text, texts.at(i));
    }
    // When nothing plays, the wave player sees no call at all.
    QCOMPARE(!f.wave.calls.isEmpty(), plays);
}

QTEST_GUILESS_MAIN(TestSpokenNumber)
#include "tst_spokennumber.moc"
