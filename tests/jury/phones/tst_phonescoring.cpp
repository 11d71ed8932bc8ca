// Phone scores in the real scoring window: where they land, how they are marked, when they are
// refused, and what the statistics run, switching items, name editing, a hold and another
// database do to them.

#include <QTest>

#include "jury/phones/phonescoring.h"
#include "jury/scoring/countingharness.h"
#include "phoneclient.h"
#include "shared/desktop/holdgate.h"

namespace {

// White is the background of a box with no mark; red is what statistics paints on the box with the
// highest score (judge 5's 85 below, judge 4's 95 later).
const QColor kWhite(255, 255, 255);
const QColor kRed(255, 0, 0);

// Collects the single callback a submission answers with; the sink captures this, so the Answer
// has to stay alive until that callback runs, which in the hold test is after QTRY_VERIFY has spun
// the event loop.
struct Answer {
    bool called = false;
    SubmitOutcome outcome;
    std::function<void(const SubmitOutcome &)> sink() {
        return [this](const SubmitOutcome &o) {
            called = true;
            outcome = o;
        };
    }
};

// Builds a scoring window holding two items, shows the first one, and only then attaches
// PhoneScoring with a fake clock, so item() already reports the first item when a test starts.
struct PhoneHarness {
    CountingHarness h;
    FakeClock clock;
    std::unique_ptr<PhoneScoring> phones;

    PhoneHarness() {
        h.setup();
        h.insert(QStringLiteral("青藏高原"), QStringLiteral("李娜"));
        h.insert(QStringLiteral("我爱你中国"), QStringLiteral("叶佩英"));
        h.choose("Item", 0);
        phones = std::make_unique<PhoneScoring>(*h.window, clock);
    }
    JudgeService &service() { return phones->service(); }
    // The sequence number of the item on display; showing an item (even the same one again) raises
    // it, while a statistics run leaves it unchanged and closes the item instead.
    quint64 seq() { return service().item().seq; }
    // An atSeq of 0 means "whatever is shown now". The helper expects the answer to arrive during
    // submitScore itself, so it cannot be used while a hold is active.
    SubmitOutcome submit(int judge, const QString &value, quint64 atSeq = 0) {
        Answer answer;
        phones->submitScore(judge, atSeq ? atSeq : seq(), value, answer.sink());
        if (!answer.called)
            qFatal("no answer");
        return answer.outcome;
    }
};

}  // namespace

class TestPhoneScoring : public QObject {
    Q_OBJECT

private slots:
    void itemOnDisplayIsWhatThePhonesSee() {
        PhoneHarness p;
        QVERIFY(p.service().item().present);
        QCOMPARE(p.service().item().name, QStringLiteral("青藏高原"));
        QCOMPARE(p.service().item().publisher, QStringLiteral("李娜"));
        QVERIFY(!p.service().item().closed);
    }

    void phoneScoreFillsItsJudgesBoxMarked() {
        PhoneHarness p;
        // Judge numbers start at 1 and boxes at 0, so judge 3 fills judge(2).
        const SubmitOutcome outcome = p.submit(3, QStringLiteral("88.5"));
        QVERIFY(outcome.accepted);
        QCOMPARE(p.h.judge(2)->text(), QStringLiteral("88.5"));
        QVERIFY(p.h.window->phoneMarked(3));
        QVERIFY(p.h.background(2) != kWhite);
        QCOMPARE(p.h.judge(2)->accessibleDescription(), QStringLiteral("来自评委手机，尚未统计"));
        // Other boxes are untouched.
        QVERIFY(p.h.judge(1)->text().isEmpty());
        QCOMPARE(p.h.background(1), kWhite);
        // A correction replaces the value, still marked.
        QVERIFY(p.submit(3, QStringLiteral("90")).accepted);
        QCOMPARE(p.h.judge(2)->text(), QStringLiteral("90"));
        QVERIFY(p.h.window->phoneMarked(3));
    }

    void statisticsRunStoresPhoneScoresAndClosesTheItem() {
        PhoneHarness p;
        const quint64 shown = p.seq();
        // Judges 1 to 5 send 81 to 85.
        for (int judge = 1; judge <= 5; ++judge)
            QVERIFY(p.submit(judge, QString::number(80 + judge)).accepted);
        p.h.statistics(Qt::LeftButton);
        QVERIFY(p.h.boxes.shown.isEmpty());
        // Shown again from storage: ordinary marks, no phone marks.
        QCOMPARE(p.h.box("Text5")->text(), QStringLiteral("83"));
        for (int judge = 1; judge <= 5; ++judge)
            QVERIFY(!p.h.window->phoneMarked(judge));
        QCOMPARE(p.h.background(4), kRed);
        std::optional<ScoreRow> row;
        QVERIFY(p.h.db().findScoreRow(QStringLiteral("1"), &row));
        QVERIFY(row);
        // scores is indexed from 0, so [2] is judge 3; value_or(0) makes an absent score fail the
        // comparison.
        QCOMPARE(row->scores[2].value_or(0), 83.0f);
        // The same item, now computed: the phones can no longer change it.
        QCOMPARE(p.seq(), shown);
        QVERIFY(p.service().item().closed);
        // A late score sent with the sequence number that was on display is refused with the
        // "already computed" message, and the stored 81 stays.
        const SubmitOutcome late = p.submit(1, QStringLiteral("99"), shown);
        QVERIFY(!late.accepted);
        QCOMPARE(late.message, QStringLiteral("本项目已完成数据统计，不能再修改评分。"));
        QCOMPARE(p.h.judge(0)->text(), QStringLiteral("81"));
    }

    void scoreForAnItemNoLongerShownIsRefused() {
        PhoneHarness p;
        const quint64 first = p.seq();
        // Switching to the second item raises the sequence number, so a score sent with the old
        // number is refused as stale.
        p.h.choose("Item", 1);
        QVERIFY(p.seq() > first);
        QCOMPARE(p.service().item().name, QStringLiteral("我爱你中国"));
        const SubmitOutcome stale = p.submit(2, QStringLiteral("75"), first);
        QVERIFY(!stale.accepted);
        QCOMPARE(stale.message, QStringLiteral("当前项目已切换或刷新，请按当前项目重新提交评分。"));
        QVERIFY(p.h.judge(1)->text().isEmpty());
        // Showing an item again drops the phone scores not yet computed, as it drops typed ones.
        QVERIFY(p.submit(2, QStringLiteral("75")).accepted);
        const quint64 second = p.seq();
        // Choosing the same item again still raises the sequence number; it also empties the box
        // and clears the service's record of what judge 2 sent.
        p.h.choose("Item", 1);
        QVERIFY(p.seq() > second);
        QVERIFY(p.h.judge(1)->text().isEmpty());
        QCOMPARE(p.service().submitted(2), QString());
    }

    void namesBeingEditedRefusePhoneScores() {
        PhoneHarness p;
        // A right click on Command8 starts name editing; from then on the judge boxes hold names,
        // and scores are refused so that a name is not overwritten.
        QTest::mousePress(p.h.button("Command8"), Qt::RightButton);
        QVERIFY(p.h.window->editingNames());
        p.h.judge(0)->setText(QStringLiteral("王教授"));
        const SubmitOutcome outcome = p.submit(1, QStringLiteral("88"));
        QVERIFY(!outcome.accepted);
        QCOMPARE(outcome.message, QStringLiteral("工作人员正在录入评委姓名，请稍后再提交。"));
        QCOMPARE(p.h.judge(0)->text(), QStringLiteral("王教授"));
        // Confirmed names reach the phones; a judge without one goes by number.
        QTest::mouseClick(p.h.button("Command9"), Qt::LeftButton);
        QCOMPARE(p.service().judgeName(1), QStringLiteral("王教授"));
        QCOMPARE(p.service().judgeName(2), QStringLiteral("2号评委"));
    }

    void operatorEditTakesTheScoreOver() {
        PhoneHarness p;
        // Judge 4 holds the highest mark before the phone score arrives.
        p.h.typeScores({"80", "85", "90", "95", "70"});
        p.h.statistics(Qt::LeftButton);
        QCOMPARE(p.h.background(3), kRed);
        p.h.choose("Item", 1);
        p.h.choose("Item", 0);
        QCOMPARE(p.h.background(3), kRed);
        // A phone score in that box replaces the red marking with the phone marking.
        QVERIFY(p.submit(4, QStringLiteral("96")).accepted);
        QVERIFY(p.h.background(3) != kRed);
        p.h.judge(3)->setFocus();
        // Backspace turns 96 into 9. Any operator edit removes the phone mark and its description,
        // and the red marking returns.
        QTest::keyClick(p.h.judge(3), Qt::Key_Backspace);
        QCOMPARE(p.h.judge(3)->text(), QStringLiteral("9"));
        QVERIFY(!p.h.window->phoneMarked(4));
        QCOMPARE(p.h.background(3), kRed);
        QCOMPARE(p.h.judge(3)->accessibleDescription(), QString());
    }

    void scoreArrivingDuringAHoldWaitsForItsEnd() {
        PhoneHarness p;
        Answer answer;
        // While the gate is held, the submission is neither answered nor applied; QTRY_VERIFY
        // keeps the event loop running so it goes through once the hold ends.
        HoldGate::begin();
        p.phones->submitScore(6, p.seq(), QStringLiteral("77"), answer.sink());
        QVERIFY(!answer.called);
        QVERIFY(p.h.judge(5)->text().isEmpty());
        HoldGate::end();
        QTRY_VERIFY(answer.called);
        QVERIFY(answer.outcome.accepted);
        QCOMPARE(p.h.judge(5)->text(), QStringLiteral("77"));
    }

    void anotherDatabaseGetsNewAddresses() {
        PhoneHarness p;
        // Page paths are per judge. Setting up a new database in the same file and reviewing it
        // must change them, so pages opened before no longer reach the service.
        const QString before = p.service().pagePath(1);
        // A new database replacing the file of the one in use.
        p.h.setup();
        QVERIFY(p.h.window->reviewDatabase());
        QVERIFY(p.service().pagePath(1) != before);
        QVERIFY(!p.service().item().present);
        QVERIFY(!p.submit(1, QStringLiteral("80")).accepted);
    }

    void wholeRoadFromASocketToTheBox() {
        PhoneHarness p;
        // start() opens a listening port; the client loads judge 3's page and receives the item on
        // display as its first message.
        QVERIFY(p.phones->start());
        const quint16 port = p.service().port();
        PhoneClient phone;
        QVERIFY(phone.open(port, p.service().pagePath(3)));
        QCOMPARE(phone.messages.first().value("item").toObject().value("name").toString(),
                 QStringLiteral("青藏高原"));
        // next() waits for a message of the given kind; an empty result would mean no acceptance
        // arrived.
        phone.submit(p.seq(), QStringLiteral("88.5"));
        QVERIFY(!phone.next(QStringLiteral("accepted")).isEmpty());
        QCOMPARE(p.h.judge(2)->text(), QStringLiteral("88.5"));
        // Switched off and on again: the same port, so open pages find the service again.
        p.phones->stop();
        QTRY_VERIFY(phone.closed);
        QVERIFY(p.phones->start());
        QCOMPARE(p.service().port(), port);
    }
};

QTEST_MAIN(TestPhoneScoring)
#include "tst_phonescoring.moc"
