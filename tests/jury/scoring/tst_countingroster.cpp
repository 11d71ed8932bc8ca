// The judge roster and the spoken report as the scoring window offers them.
#include <QtTest>

#include "countingharness.h"

// Command8 is the roster button: a left click switches the judge labels between numbers and names,
// and a right press opens the names for editing.
class TestCountingRoster : public QObject {
    Q_OBJECT

private slots:
    void rosterCycle();
    void editingNamesKeepsScoresApart();
    void rosterResetBySetup();
    void spokenReport_data();
    void spokenReport();
    void spokenReportWarnings();
};

void TestCountingRoster::rosterCycle() {
    CountingHarness h;
    h.setup();
    h.insert(QStringLiteral("甲"), QStringLiteral("一"));
    QPushButton *roster = h.button("Command8");

    // No names yet: a warning.
    QTest::mouseClick(roster, Qt::LeftButton);
    // With no stored names, the left click raises exactly one Exclamation box and changes no
    // label.
    QCOMPARE(h.boxes.shown.size(), 1);
    QCOMPARE(h.boxes.shown[0].title, QStringLiteral("切换评委错误"));
    QCOMPARE(h.boxes.shown[0].icon, MessageBoxes::Icon::Exclamation);
    QCOMPARE(h.boxes.shown[0].text,
             QStringLiteral("　　此前没输入过评委姓名。请右击此键，并在“评委评分”输入　\n\n"
                            "框中输入评委姓名后，再点击此键切换评委编号与评委姓名。"));
    h.boxes.shown.clear();

    // Unsaved scores are set aside while names are typed.
    h.typeScores({"91", "88"});
    // A press alone is enough to enter editing.
    QTest::mousePress(roster, Qt::RightButton);
    QVERIFY(h.window->editingNames());
    QVERIFY(h.button("Command9")->isVisible());
    QCOMPARE(
        h.button("Command9")->text(),
        QStringLiteral(
            "在评分框中输入或修改评委姓名后点击此键确认。此后可用“切换评委”键切换评委编号与姓名"));
    // While names are edited, the judge boxes are emptied and their tooltip asks for a name.
    QVERIFY(h.judge(0)->text().isEmpty());
    QCOMPARE(h.judge(0)->toolTip(), QStringLiteral("请输入或修改评委姓名！"));
    // Every key is taken while names are edited.
    h.judge(0)->setFocus();
    // Letters typed into a judge box during editing raise no message box.
    QTest::keyClicks(h.judge(0), QStringLiteral("Li"));
    QVERIFY(h.boxes.shown.isEmpty());
    h.judge(0)->setText(QStringLiteral("王教授"));
    h.judge(1)->setText(QStringLiteral("李四"));
    // A name of blanks only is stored as typed, as checked below, but shows as the XX label after
    // switching.
    h.judge(4)->setText(QStringLiteral("   "));
    // Confirming ends editing, hides Command9, and puts the scores typed before editing and the
    // score tooltip back.
    QTest::mouseClick(h.button("Command9"), Qt::LeftButton);
    QVERIFY(!h.window->editingNames());
    QVERIFY(!h.button("Command9")->isVisible());
    QCOMPARE(h.judge(0)->text(), QStringLiteral("91"));
    QCOMPARE(h.judge(1)->text(), QStringLiteral("88"));
    QCOMPARE(h.judge(0)->toolTip(), QStringLiteral("请输入评分数据，空白表示此评委弃权！"));
    // The labels do not change until switched.
    QCOMPARE(h.judgeLabel(0)->text(), QStringLiteral("1号评委"));
    // The stored name row keeps each name verbatim, including the fifth judge's three blanks.
    std::optional<JudgeNameRow> names;
    QVERIFY(h.db().readJudgeNames(&names));
    QVERIFY(names);
    QCOMPARE(*names->names[0], QStringLiteral("王教授"));
    QCOMPARE(*names->names[4], QStringLiteral("   "));

    // Now that names exist, the left click raises no warning and swaps the labels.
    QTest::mouseClick(roster, Qt::LeftButton);
    QVERIFY(h.boxes.shown.isEmpty());
    QCOMPARE(h.judgeLabel(0)->text(), QStringLiteral("王教授"));
    QCOMPARE(h.judgeLabel(1)->text(), QStringLiteral("李四"));
    // The blanks-only name and a judge never named, the twentieth here, both fall back to the XX
    // label.
    QCOMPARE(h.judgeLabel(4)->text(), QStringLiteral("XX评委"));
    QCOMPARE(h.judgeLabel(19)->text(), QStringLiteral("XX评委"));
    // Switching shows the item again from storage: the unsaved scores are gone.
    QVERIFY(h.judge(0)->text().isEmpty());

    // A second left click toggles back to numbered labels, 1 to 20.
    QTest::mouseClick(roster, Qt::LeftButton);
    QCOMPARE(h.judgeLabel(0)->text(), QStringLiteral("1号评委"));
    QCOMPARE(h.judgeLabel(19)->text(), QStringLiteral("20号评委"));

    // Editing again offers the stored names.
    QTest::mousePress(roster, Qt::RightButton);
    // Re-entering editing fills the boxes from the stored names.
    QCOMPARE(h.judge(0)->text(), QStringLiteral("王教授"));
    QCOMPARE(h.judge(1)->text(), QStringLiteral("李四"));
}

// The end of this test expects these three scores back for item 0, so the Command5 click must
// leave them stored.
void TestCountingRoster::editingNamesKeepsScoresApart() {
    CountingHarness h;
    h.setup();
    h.insert(QStringLiteral("甲"), QStringLiteral("一"));
    h.typeScores({"80", "85", "90"});
    QTest::mouseClick(h.button("Command5"), Qt::LeftButton);
    h.insert(QStringLiteral("乙"), QStringLiteral("二"));
    // The Menu key starts name editing like the right button.
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(5, 5), QPoint(5, 5));
    // A keyboard context-menu event sent straight to the roster button stands for the Menu key.
    QCoreApplication::sendEvent(h.button("Command8"), &menuKey);
    QVERIFY(h.window->editingNames());
    h.judge(0)->setText(QStringLiteral("赵"));
    // Choosing another item meanwhile leaves the names in the boxes.
    h.choose("Item", 0);
    QCOMPARE(h.judge(0)->text(), QStringLiteral("赵"));
    // From the keyboard: Tab past the last judge box reaches the confirmation, Enter presses it.
    QApplication::setActiveWindow(h.window.get());
    h.judge(19)->setFocus();
    QTest::keyClick(h.judge(19), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), h.button("Command9"));
    QTest::keyClick(h.button("Command9"), Qt::Key_Return);
    QVERIFY(!h.window->editingNames());
    // The chosen item's scores come back, and the names hold no score.
    QCOMPARE(h.judge(0)->text(), QStringLiteral("80"));
    // Item 0 was chosen during editing, so its stored 80 and 90 return rather than anything of
    // item 乙.
    QCOMPARE(h.judge(2)->text(), QStringLiteral("90"));
    std::optional<JudgeNameRow> names;
    QVERIFY(h.db().readJudgeNames(&names));
    QCOMPARE(*names->names[0], QStringLiteral("赵"));
    // The second box held 85 before editing, yet its stored name stays empty.
    QVERIFY(names->names[1].value_or(QString()).isEmpty());
}

void TestCountingRoster::rosterResetBySetup() {
    CountingHarness h;
    h.setup();
    QTest::mousePress(h.button("Command8"), Qt::RightButton);
    h.judge(0)->setText(QStringLiteral("王"));
    QTest::mouseClick(h.button("Command9"), Qt::LeftButton);
    QTest::mouseClick(h.button("Command8"), Qt::LeftButton);
    QCOMPARE(h.judgeLabel(0)->text(), QStringLiteral("王"));
    // A second setup (the dialog still proposes the same file, which is replaced on Yes)
    // numbers the labels again.
    h.boxes.answers = {true};
    h.setup();
    // A new setup numbers the labels again, and the window no longer reports names as shown.
    QCOMPARE(h.judgeLabel(0)->text(), QStringLiteral("1号评委"));
    QVERIFY(!h.window->namesShown());
}

// For scores 80, 85, 90, 95 and 70, dropping 95 and 70 gives the average 85, spoken 8 10 5, while
// averaging all five gives 84, spoken 8 10 4.
void TestCountingRoster::spokenReport_data() {
    QTest::addColumn<Qt::MouseButton>("statisticsButton");
    QTest::addColumn<QStringList>("clips");
    // The max and min groups lead the report only when the extremes were dropped.
    const QStringList dropped{"max", "9", "10", "5", "scope", "min", "7", "10", "scope"};
    const QStringList rest{"avg", "8", "10",    "5",   "scope", "fri", "8",
                           "10",  "8", "scope", "add", "minus", "1",   "scope",
                           "sum", "8", "10",    "5",   "point", "2",   "scope"};
    QTest::newRow("extremes dropped") << Qt::LeftButton << dropped + rest;
    QStringList plain{"avg", "8", "10",    "4",   "scope", "fri", "8",
                      "10",  "8", "scope", "add", "minus", "1",   "scope",
                      "sum", "8", "10",    "4",   "point", "6",   "scope"};
    QTest::newRow("plain average skips 否") << Qt::RightButton << plain;
}

void TestCountingRoster::spokenReport() {
    QFETCH(Qt::MouseButton, statisticsButton);
    QFETCH(QStringList, clips);
    CountingHarness h;
    h.setup();
    h.insert(QStringLiteral("甲"), QStringLiteral("一"));
    h.typeScores({"80", "85", "90", "95", "70"});
    h.box("Text6")->setText(QStringLiteral("88"));
    h.box("Text7")->setText(QStringLiteral("-1"));
    // Statistics run with the row's button fills the result boxes that the report reads.
    h.statistics(statisticsButton);
    // Cleared so that only the report's own clips are compared.
    h.wave.calls.clear();
    // A right press on Command2 starts the spoken report, while a left click on it prints.
    QTest::mousePress(h.button("Command2"), Qt::RightButton);
    QVERIFY2(h.boxes.shown.isEmpty(), qPrintable(h.takeTexts().join('|')));
    QStringList played;
    // Only open calls name a clip; completeBaseName drops the folder and the .wav suffix.
    for (const QString &call : h.wave.calls) {
        if (call.startsWith(QStringLiteral("open:")))
            played.append(QFileInfo(call.mid(5)).completeBaseName());
    }
    QCOMPARE(played, clips);
    // Each clip is waited for before the next one starts.
    QCOMPARE(h.waiter.holds.size(), clips.size());
}

void TestCountingRoster::spokenReportWarnings() {
    CountingHarness h;
    h.setup();
    QTest::mousePress(h.button("Command2"), Qt::RightButton);
    // With no item, the right press raises both warnings, the no-item one first, and plays
    // nothing.
    QCOMPARE(h.boxes.shown.size(), 2);
    QCOMPARE(h.boxes.shown[0].title, QStringLiteral("语音报分错误"));
    QVERIFY(h.boxes.shown[0].text.startsWith(QStringLiteral("　　没有任何项目可以打印。\n\n")));
    QCOMPARE(h.boxes.shown[1].title, QStringLiteral("语音报分错误"));
    QCOMPARE(h.boxes.shown[1].text,
             QStringLiteral("　　请在“评分情况”区输入评分，并点击“数据统计”键　\n\n"
                            "统计结果后，再点击此键进行语音报分。"));
    QVERIFY(h.wave.calls.isEmpty());
    // A left click belongs to printing: no spoken-report warning.
    h.boxes.shown.clear();
    h.insert(QStringLiteral("甲"), QStringLiteral("一"));
    QTest::mouseClick(h.button("Command2"), Qt::LeftButton);
    QVERIFY(h.boxes.shown.isEmpty());
    QTest::mousePress(h.button("Command2"), Qt::RightButton);
    // With an item but no statistics run, only the second warning remains.
    QCOMPARE(h.boxes.shown.size(), 1);
    QVERIFY(h.boxes.shown[0].text.startsWith(QStringLiteral("　　请在“评分情况”区输入评分")));
    QVERIFY(h.wave.calls.isEmpty());
}

QTEST_MAIN(TestCountingRoster)
#include "tst_countingroster.moc"
