#include <QSignalSpy>
#include <QTest>

#include <QCheckBox>
#include "../scoring/countingharness.h"

#include "jury/audience/audienceboard.h"
#include "jury/audience/audiencefeed.h"

// The feed follows the real scoring window through every change the hall must see.
class TestAudienceFeed : public QObject {
    Q_OBJECT
private slots:
    void followsTheScoringWindow();
    void countOnlyAndNames();
    void heldWhileNamesAreEdited();
    void rankingBoardFollowsStatistics();
    void anotherDatabase();
    void boardOpensAndClosesTheDisplay();
};

namespace {

struct FeedFixture : CountingHarness {
    std::unique_ptr<AudienceFeed> feed;
    FeedFixture() {
        setup();
        insert(QStringLiteral("论文甲"), QStringLiteral("张三"));
        insert(QStringLiteral("论文乙"), QStringLiteral("李四"));
        choose("Item", 0);
        feed = std::make_unique<AudienceFeed>(*window);
    }
    // Waits until the feed's view holds `phase` and `name`.
    bool waitFor(AudienceView::Phase phase, const QString &name) {
        return QTest::qWaitFor(
            [&] { return feed->view().phase == phase && feed->view().itemName == name; }, 10000);
    }
};

QStringList scoresOf(const AudienceView &view) {
    QStringList texts;
    for (const AudienceJudge &judge : view.judges)
        texts << judge.score;
    return texts;
}

}  // namespace

void TestAudienceFeed::followsTheScoringWindow() {
    FeedFixture f;
    QCOMPARE(f.feed->view().phase, AudienceView::Phase::Scoring);
    QCOMPARE(f.feed->view().position, QStringLiteral("1/2"));
    QCOMPARE(f.feed->view().theme, QStringLiteral("第三届学术年会"));

    // Boxes filled one by one, typed or from a phone: one view per turn of the event loop.
    QSignalSpy changes(f.feed.get(), &AudienceFeed::viewChanged);
    QTest::keyClicks(f.judge(0), QStringLiteral("90"));
    QVERIFY(f.window->putPhoneScore(2, QStringLiteral("85")));
    QTRY_COMPARE_WITH_TIMEOUT(scoresOf(f.feed->view()),
                              (QStringList{QStringLiteral("90"), QStringLiteral("85")}), 10000);
    QCOMPARE(changes.size(), 1);
    f.judge(2)->setText(QStringLiteral("70"));
    f.judge(3)->setText(QStringLiteral("88"));

    // The statistics run reveals the window's own results.
    f.statistics(Qt::LeftButton);
    QVERIFY(f.waitFor(AudienceView::Phase::Revealed, QStringLiteral("论文甲")));
    const AudienceView revealed = f.feed->view();
    QCOMPARE(revealed.finalScore, f.box("Text8")->text());
    QCOMPARE(revealed.average, f.box("Text5")->text());
    QCOMPARE(revealed.judges.size(), 4);
    QVERIFY(revealed.judges[0].droppedHighest);
    QVERIFY(revealed.judges[2].droppedLowest);

    // An edit after the run is no longer what was computed.
    f.judge(1)->setText(QStringLiteral("86"));
    QVERIFY(f.waitFor(AudienceView::Phase::Scoring, QStringLiteral("论文甲")));
    QVERIFY(f.feed->view().finalScore.isEmpty());

    // Another item chosen.
    f.choose("Issue", 1);
    QVERIFY(f.waitFor(AudienceView::Phase::Scoring, QStringLiteral("论文乙")));
    QCOMPARE(f.feed->view().position, QStringLiteral("2/2"));
    QCOMPARE(f.feed->view().publisher, QStringLiteral("李四"));
    QVERIFY(f.feed->view().judges.isEmpty());

    // Back to the computed one: stored results show at once.
    f.choose("Item", 0);
    QVERIFY(f.waitFor(AudienceView::Phase::Revealed, QStringLiteral("论文甲")));

    // A name typed into the list for an insertion is not shown before it is inserted.
    f.list("Item")->setEditText(QStringLiteral("论文丙"));
    f.list("Issue")->setEditText(QStringLiteral("王五"));
    QTest::qWait(50);
    QCOMPARE(f.feed->view().itemName, QStringLiteral("论文甲"));
    QTest::mouseClick(f.button("Command3"), Qt::LeftButton);
    QVERIFY(f.waitFor(AudienceView::Phase::Scoring, QStringLiteral("论文丙")));
    QCOMPARE(f.feed->view().position, QStringLiteral("3/3"));

    // Deleted: the first item is shown again.
    f.boxes.answers.append(true);
    QTest::mouseClick(f.button("Command4"), Qt::LeftButton);
    QVERIFY(f.waitFor(AudienceView::Phase::Revealed, QStringLiteral("论文甲")));
    QCOMPARE(f.feed->view().position, QStringLiteral("1/2"));
}

void TestAudienceFeed::countOnlyAndNames() {
    FeedFixture f;
    AudienceOptions options;
    options.countOnly = true;
    f.feed->setOptions(options);
    f.typeScores({QStringLiteral("90"), QStringLiteral("80"), QStringLiteral("85")});
    QTRY_COMPARE_WITH_TIMEOUT(f.feed->view().scoredCount, 3, 10000);
    QVERIFY(f.feed->view().judges.isEmpty());
    f.statistics(Qt::RightButton);
    QVERIFY(f.waitFor(AudienceView::Phase::Revealed, QStringLiteral("论文甲")));
    QCOMPARE(f.feed->view().judges.size(), 3);
    // Averaged over all: nothing is marked as dropped.
    for (const AudienceJudge &judge : f.feed->view().judges)
        QVERIFY(!judge.droppedHighest && !judge.droppedLowest);
    QCOMPARE(f.feed->view().judges[0].label, QStringLiteral("1号评委"));

    // Names stored through the roster, shown when the operator asks for them.
    f.window->startNameEditing();
    f.judge(0)->setText(QStringLiteral("王老师"));
    f.window->confirmNames();
    options.judgeNames = true;
    f.feed->setOptions(options);
    QCOMPARE(f.feed->view().judges[0].label, QStringLiteral("王老师"));
    QCOMPARE(f.feed->view().judges[1].label, QStringLiteral("2号评委"));
}

void TestAudienceFeed::heldWhileNamesAreEdited() {
    FeedFixture f;
    f.typeScores({QStringLiteral("90")});
    QTRY_COMPARE_WITH_TIMEOUT(f.feed->view().scoredCount, 1, 10000);
    const AudienceView before = f.feed->view();
    // The judge boxes hold names while they are edited: no name is ever shown as a score.
    f.window->startNameEditing();
    f.judge(1)->setText(QStringLiteral("李老师"));
    QTest::qWait(50);
    f.feed->refresh();
    QVERIFY(f.feed->view() == before);
    f.window->confirmNames();
    QTRY_COMPARE_WITH_TIMEOUT(scoresOf(f.feed->view()), QStringList{QStringLiteral("90")}, 10000);
}

void TestAudienceFeed::rankingBoardFollowsStatistics() {
    FeedFixture f;
    AudienceOptions options;
    options.ranking = true;
    f.feed->setOptions(options);
    QCOMPARE(f.feed->view().phase, AudienceView::Phase::Ranking);
    QVERIFY(f.feed->view().ranking.isEmpty());
    f.typeScores({QStringLiteral("80"), QStringLiteral("80")});
    f.statistics(Qt::LeftButton);
    f.choose("Item", 1);
    f.typeScores({QStringLiteral("90"), QStringLiteral("90")});
    f.statistics(Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(f.feed->view().ranking.size(), 2, 10000);
    QCOMPARE(f.feed->view().ranking[0].name, QStringLiteral("论文乙"));
    // 90 × 0.6 with no prior score: the window's own result text.
    QCOMPARE(f.feed->view().ranking[0].finalScore, f.box("Text8")->text());
    QCOMPARE(f.feed->view().ranking[0].finalScore, QStringLiteral("54"));
    QCOMPARE(f.feed->view().ranking[1].rank, 2);
}

void TestAudienceFeed::anotherDatabase() {
    FeedFixture f;
    f.typeScores({QStringLiteral("90")});
    QTRY_COMPARE_WITH_TIMEOUT(f.feed->view().scoredCount, 1, 10000);
    // A second setup makes a new, empty database with another theme.
    f.theme = QStringLiteral("歌手大赛");
    f.setup();
    QTRY_COMPARE_WITH_TIMEOUT(f.feed->view().theme, QStringLiteral("歌手大赛"), 10000);
    QCOMPARE(f.feed->view().phase, AudienceView::Phase::Idle);
    QVERIFY(f.feed->view().itemName.isEmpty());
}

void TestAudienceFeed::boardOpensAndClosesTheDisplay() {
    FeedFixture f;
    AudienceBoard board(*f.feed, f.window.get());
    board.show();
    auto *switchButton = board.findChild<QPushButton *>(QStringLiteral("AudienceSwitch"));
    QCOMPARE(switchButton->text(), QStringLiteral("打开大屏"));
    QTest::mouseClick(switchButton, Qt::LeftButton);
    AudienceDisplay *display = board.display();
    QVERIFY(display);
    QVERIFY(QTest::qWaitForWindowExposed(display));
    QCOMPARE(switchButton->text(), QStringLiteral("关闭大屏"));
    QCOMPARE(display->windowTitle(), QStringLiteral("现场大屏"));
    const auto shows = [display](const QString &text) {
        for (const QLabel *label : display->findChildren<QLabel *>()) {
            if (label->isVisibleTo(display) && label->text() == text)
                return true;
        }
        return false;
    };
    QVERIFY(shows(QStringLiteral("论文甲")));
    // The options reach the display through the feed.
    board.findChild<QCheckBox *>(QStringLiteral("AudienceRanking"))->click();
    QTRY_VERIFY(shows(QStringLiteral("排 名 榜")));
    board.findChild<QCheckBox *>(QStringLiteral("AudienceRanking"))->click();
    f.typeScores({QStringLiteral("91")});
    QTRY_VERIFY(shows(QStringLiteral("91")));
    // Esc on the display closes it; the board's switch says so.
    QTest::keyClick(display, Qt::Key_Escape);
    QTRY_VERIFY(!board.display());
    QTRY_COMPARE(switchButton->text(), QStringLiteral("打开大屏"));
    // And the switch opens it again.
    QTest::mouseClick(switchButton, Qt::LeftButton);
    QVERIFY(board.display());
    QTest::mouseClick(switchButton, Qt::LeftButton);
    QTRY_VERIFY(!board.display());
}

QTEST_MAIN(TestAudienceFeed)
#include "tst_audiencefeed.moc"
