/*
 * Tests the audience display widget by feeding it views through setView and then inspecting only
 * its QLabel children: which texts are visible, where they sit, and what format they use. Two
 * helpers support this. One builds a ranking board of any length; the other collects the visible
 * non-empty label texts. Tests that measure geometry first show the window and wait for it to be
 * exposed, because label positions and the rows-per-page figure depend on a real laid-out size.
 * Paging is driven through rankingPage, rankingPages and nextRankingPage, and also left to the
 * display's own timer.
 */
#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include "jury/audience/audiencedisplay.h"

namespace {

// Builds a Ranking-phase view whose rows are named 选手1 to 选手N with ranks 1 to N and scores
// counting down from 99. For example, rows = 3 gives scores 99, 98 and 97.
AudienceView boardOf(int rows) {
    AudienceView view;
    view.phase = AudienceView::Phase::Ranking;
    view.theme = QStringLiteral("歌手大赛");
    for (int i = 0; i < rows; ++i) {
        AudienceRankRow row;
        row.rank = i + 1;
        row.name = QStringLiteral("选手%1").arg(i + 1);
        row.publisher = QStringLiteral("单位");
        row.finalScore = QString::number(99 - i);
        view.ranking.append(row);
    }
    return view;
}

// Uses isVisibleTo(&display) rather than isVisible, so it also works on a display that was never
// shown. Empty labels are skipped so that blank placeholders do not count as shown text.
QStringList shownTexts(const QWidget &display) {
    QStringList texts;
    for (const QLabel *label : display.findChildren<QLabel *>()) {
        if (label->isVisibleTo(&display) && !label->text().isEmpty())
            texts << label->text();
    }
    return texts;
}

}  // namespace

class TestAudienceDisplay : public QObject {
    Q_OBJECT
private slots:
    void rankingPagesWhenItDoesNotFit_data();
    void rankingPagesWhenItDoesNotFit();
    void turnsPagesByItself();
    void databaseTextsArePlain();
    void revealShowsDroppedScores();
    void everythingFitsTheScreen_data();
    void everythingFitsTheScreen();
    void escapeClosesWithoutPointer();
};

void TestAudienceDisplay::rankingPagesWhenItDoesNotFit_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("rows");
    QTest::newRow("1920x1080, 30 items") << QSize(1920, 1080) << 30;
    QTest::newRow("1280x720, 30 items") << QSize(1280, 720) << 30;
    QTest::newRow("1280x720, 3 items") << QSize(1280, 720) << 3;
}

void TestAudienceDisplay::rankingPagesWhenItDoesNotFit() {
    QFETCH(QSize, size);
    QFETCH(int, rows);
    AudienceDisplay display;
    display.resize(size);
    display.show();
    QVERIFY(QTest::qWaitForWindowExposed(&display));
    display.setView(boardOf(rows));
    const int per = display.rowsPerPage();
    QVERIFY2(per >= 5, qPrintable(QString::number(per)));
    // Ceiling division: with 30 rows and 7 per page, (30 + 6) / 7 = 5 pages. With 3 rows and at
    // least 5 per page, it is 1 page.
    const int pages = (rows + per - 1) / per;
    QCOMPARE(display.rankingPages(), pages);

    // Every item shows on exactly one page, in order, and the pages come round again.
    QStringList seen;
    // Expects setView to start on page 0 and each nextRankingPage call to advance by one. The call
    // after the last page must wrap back to page 0, which is checked after the loop.
    for (int page = 0; page < pages; ++page) {
        QCOMPARE(display.rankingPage(), page);
        for (const QString &text : shownTexts(display)) {
            if (text.startsWith(QStringLiteral("选手")))
                seen << text;
        }
        // What a page shows fits the window.
        for (const QLabel *label : display.findChildren<QLabel *>()) {
            // Maps each visible contestant label's bottom edge into display coordinates; it must
            // not fall below the window's height.
            if (label->isVisibleTo(&display) && label->text().startsWith(QStringLiteral("选手")))
                QVERIFY2(label->mapTo(&display, QPoint(0, label->height())).y() <= size.height(),
                         qPrintable(label->text()));
        }
        display.nextRankingPage();
    }
    QCOMPARE(seen.size(), rows);
    QCOMPARE(seen.first(), QStringLiteral("选手1"));
    QCOMPARE(seen.last(), QStringLiteral("选手%1").arg(rows));
    QCOMPARE(display.rankingPage(), 0);
    // The page marker is only required when there is more than one page, so a three-row board
    // needs none.
    if (pages > 1)
        QVERIFY(shownTexts(display).contains(QStringLiteral("第 1/%1 页").arg(pages)));
}

void TestAudienceDisplay::turnsPagesByItself() {
    AudienceDisplay display;
    display.resize(1280, 720);
    display.show();
    QVERIFY(QTest::qWaitForWindowExposed(&display));
    display.setView(boardOf(30));
    QVERIFY(display.rankingPages() > 1);
    QCOMPARE(display.rankingPage(), 0);
    // Nobody touches the display: the next page comes by itself.
    QTRY_COMPARE_WITH_TIMEOUT(display.rankingPage(), 1, 30000);
    // A board that fits stays on its one page.
    display.setView(boardOf(2));
    // A new view that fits on one page resets the paging to page 0 of 1, even though the timer had
    // already moved to page 1.
    QCOMPARE(display.rankingPages(), 1);
    QCOMPARE(display.rankingPage(), 0);
}

void TestAudienceDisplay::databaseTextsArePlain() {
    AudienceDisplay display;
    AudienceView view;
    view.phase = AudienceView::Phase::Scoring;
    view.theme = QStringLiteral("<b>x</b>");
    view.itemName = QStringLiteral("<img src=x onerror=alert(1)>");
    view.publisher = QStringLiteral("<i>y</i>");
    view.position = QStringLiteral("1/1");
    AudienceJudge judge;
    judge.number = 1;
    judge.label = QStringLiteral("<u>王</u>");
    judge.score = QStringLiteral("90");
    view.judges = {judge};
    display.setView(view);
    // Every label, including empty ones, must be plain text, so markup from the database fields is
    // never interpreted.
    for (const QLabel *label : display.findChildren<QLabel *>())
        QCOMPARE(label->textFormat(), Qt::PlainText);
    const QStringList texts = shownTexts(display);
    // Each markup string must appear verbatim as a label text, which proves it was shown literally
    // rather than rendered or dropped.
    for (const QString &text : {view.theme, view.itemName, view.publisher, judge.label})
        QVERIFY2(texts.contains(text), qPrintable(text));
}

void TestAudienceDisplay::revealShowsDroppedScores() {
    AudienceDisplay display;
    AudienceView view;
    view.phase = AudienceView::Phase::Revealed;
    view.position = QStringLiteral("3/27");
    view.itemName = QStringLiteral("论文甲");
    for (int i = 0; i < 3; ++i) {
        AudienceJudge judge;
        judge.number = i + 1;
        judge.label = QStringLiteral("%1号评委").arg(i + 1);
        judge.score = QString::number(80 + 5 * i);
        // Judge 1 (score 80) is marked as the dropped lowest and judge 3 (score 90) as the dropped
        // highest, which should produce both dropped-score captions.
        judge.droppedLowest = i == 0;
        judge.droppedHighest = i == 2;
        view.judges.append(judge);
    }
    view.average = QStringLiteral("85");
    // view.prior is left empty, so no prior-score (初审分) label may be shown.
    view.additional = QStringLiteral("-2");
    view.finalScore = QStringLiteral("49");
    display.setView(view);
    const QStringList texts = shownTexts(display);
    for (const QString &text :
         {QStringLiteral("3/27"), QStringLiteral("去掉最高分"), QStringLiteral("去掉最低分"),
          QStringLiteral("平均分  85"), QStringLiteral("附加分  -2"), QStringLiteral("49")})
        QVERIFY2(texts.contains(text), qPrintable(texts.join(QLatin1Char('|'))));
    // No prior score was used: none is shown.
    for (const QString &text : texts)
        QVERIFY(!text.startsWith(QStringLiteral("初审分")));
}

void TestAudienceDisplay::everythingFitsTheScreen_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("1920x1080") << QSize(1920, 1080);
    QTest::newRow("1280x720") << QSize(1280, 720);
}

void TestAudienceDisplay::everythingFitsTheScreen() {
    QFETCH(QSize, size);
    // The fullest item: twenty judges with both extremes dropped, prior and additional used.
    AudienceView view;
    view.phase = AudienceView::Phase::Revealed;
    view.theme = QStringLiteral("第三届全国青年歌手电视大奖赛总决赛");
    view.position = QStringLiteral("27/27");
    view.itemName = QStringLiteral("黄河大合唱（第七乐章）保卫黄河");
    view.publisher = QStringLiteral("中央音乐学院声歌系");
    for (int i = 0; i < 20; ++i) {
        AudienceJudge judge;
        judge.number = i + 1;
        judge.label = QStringLiteral("%1号评委").arg(i + 1);
        // Scores run from 90.25 to 99.25 and then repeat. Index 9 (99.25) is marked highest and
        // index 10 (90.25) lowest.
        judge.score = QStringLiteral("9%1.25").arg(i % 10);
        judge.droppedHighest = i == 9;
        judge.droppedLowest = i == 10;
        view.judges.append(judge);
    }
    view.average = QStringLiteral("94.625");
    view.prior = QStringLiteral("88.5");
    view.additional = QStringLiteral("-2.5");
    view.finalScore = QStringLiteral("89.675");
    AudienceDisplay display;
    display.resize(size);
    display.show();
    QVERIFY(QTest::qWaitForWindowExposed(&display));
    display.setView(view);
    // Waits until the window really has the requested size, then processes pending events so the
    // layout settles before any geometry is measured.
    QTRY_COMPARE(display.size(), size);
    QApplication::processEvents();
    for (const QLabel *label : display.findChildren<QLabel *>()) {
        if (!label->isVisibleTo(&display) || label->text().isEmpty())
            continue;
        // Each label's rectangle, mapped into display coordinates, must lie wholly inside the
        // window.
        const QRect shown(label->mapTo(&display, QPoint(0, 0)), label->size());
        QVERIFY2(
            QRect(QPoint(0, 0), size).contains(shown),
            qPrintable(label->text() + QStringLiteral(" at ") + QString::number(shown.bottom())));
        // The text itself fits its label.
        if (!label->wordWrap())
            QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(),
                     qPrintable(label->text()));
    }
}

void TestAudienceDisplay::escapeClosesWithoutPointer() {
    AudienceDisplay display;
    // The pointer is already blank before the display is shown.
    QCOMPARE(display.cursor().shape(), Qt::BlankCursor);
    display.show();
    QVERIFY(QTest::qWaitForWindowExposed(&display));
    QSignalSpy closed(&display, &AudienceDisplay::closed);
    // A single Escape must emit closed exactly once and hide the display.
    QTest::keyClick(&display, Qt::Key_Escape);
    QCOMPARE(closed.size(), 1);
    QVERIFY(!display.isVisible());
}

QTEST_MAIN(TestAudienceDisplay)
#include "tst_audiencedisplay.moc"
