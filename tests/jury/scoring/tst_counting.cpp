/*
 * Drives the scoring window through CountingHarness. Each test builds a fresh harness with
 * recorded message boxes and help and quit counters, and most of them first press 初始设置 to create a
 * database in a temporary data folder. The tests act through mouse, key, wheel, input-method and
 * accessibility events, then read controls by object name and the stored data through
 * ReviewDatabase. Answers queued in boxes.answers decide each question box. A dialog the window
 * opens is handled by a zero-delay timer queued before the triggering event, because that timer
 * can only fire in the event loop the dialog runs.
 */
#include <sqlite3.h>

#include <QAccessible>
#include <QClipboard>
#include <QFileInfo>
#include <QMessageBox>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QtTest>

#include "countingharness.h"
#include "jury/scoring/userhelp.h"
#include "shared/desktop/qtmessageboxes.h"
#include "shared/desktop/typedentry.h"

namespace {

// The judge boxes' Base colours after statistics: red marks the highest score, yellow the lowest
// and white every other box, as the statistics test checks.
const QColor kRed(255, 0, 0);
const QColor kYellow(255, 255, 0);
const QColor kWhite(255, 255, 255);

// A failed read becomes an empty vector, so a count of zero covers both no rows and a read that
// failed.
QVector<ScoreRow> scoreRowsOf(ReviewDatabase &db, const QString &id) {
    const std::optional<QVector<ScoreRow>> rows = db.scoreRowsOf(id);
    return rows ? *rows : QVector<ScoreRow>();
}

// The mouse moving over a control with no button held.
void moveOver(QWidget *widget, QPoint pos = QPoint(5, 5)) {
    // The event goes straight to the widget, so the real cursor never moves; the position is local
    // to the widget.
    QMouseEvent move(QEvent::MouseMove, pos, widget->mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
}

ReviewItem itemAt(ReviewDatabase &db, int position) {
    // Moves the database's current record to position before reading it. A missing position stops
    // the whole test run, not only the current test.
    if (!db.goToItem(position))
        qFatal("no item at %d", position);
    return *db.readItem();
}

}  // namespace

class TestCounting : public QObject {
    Q_OBJECT

private slots:
    void startState();
    void backgroundRightClickOpensOperatingOrder();
    void startPanelHidesOnPress_data();
    void startPanelHidesOnPress();
    void exitButtonRightPressOpensManual();
    void setupCreatesDatabase();
    void setupCancelledChangesNothing();
    void userHelpDialog();
    void emptyDatabaseRefusals();
    void insertTwiceRefused();
    void insertEmptyRefused();
    void apostropheNames();
    void storageErrorShownWithItsText();
    void choosingThirdPublisher();
    void enterInListsChoosesNothing();
    void wheelOverListsChoosesNothing_data();
    void wheelOverListsChoosesNothing();
    void deleteAsksFirst();
    void deleteIsWholeOrNothing();
    void statistics_data();
    void statistics();
    void statisticsFromKeyboardMenuKey();
    void statisticsRefusedWithoutScores();
    void statisticsKeepsAMiddleItemShown();
    void judgeBoxKeys_data();
    void judgeBoxKeys();
    void judgeBoxTextFromOtherRoads_data();
    void judgeBoxTextFromOtherRoads();
    void storedTextShownAsItStands();
    void messageBoxTextShownAsItStands();
    void accessibilityTextKeepsTheBoxRules_data();
    void accessibilityTextKeepsTheBoxRules();
    void scoreFromAnInputMethodCounts();
    void typingStopsAtSixCharacters_data();
    void typingStopsAtSixCharacters();
    void storedValuesShownInFull();
    void hintPanel();
    void hintTexts_data();
    void hintTexts();
    void editedNameStoredByStatistics();
    void scoringAfterDeletionKeepsOtherScores();
    void leaving();
};

void TestCounting::startState() {
    CountingHarness h;
    QCOMPARE(h.window->windowTitle(), QStringLiteral("晷衡系统━━现场评审系统 5.1"));
    QVERIFY(h.find<QTextEdit>(QStringLiteral("Text2"))->isVisible());
    QVERIFY(!h.find<QTextEdit>(QStringLiteral("MoveInfo"))->isVisible());
    QVERIFY(!h.button("Command9")->isVisible());
    // Before any setup only 初始设置 and 退出系统 may be pressed; every other button in the row must be
    // disabled.
    const QStringList enabled{QStringLiteral("Command1"), QStringLiteral("Command7")};
    for (const char *name : {"Command1", "Command3", "Command4", "Command5", "Command2", "Command6",
                             "Command8", "Command7"})
        QCOMPARE(h.button(name)->isEnabled(), enabled.contains(QLatin1String(name)));
    QCOMPARE(h.box("Text1")->text(), QStringLiteral("数据库名/当前记录号/记录总数"));
    QCOMPARE(h.find<QLabel>(QStringLiteral("Label1"))->text(),
             QStringLiteral("【适用于项目评审、论文发布、歌手大赛、竞技娱乐等】"));
    QCOMPARE(h.box("Text10")->text(), QStringLiteral("0.4"));
    QCOMPARE(h.box("Text11")->text(), QStringLiteral("0.6"));
    QCOMPARE(h.judgeLabel(0)->text(), QStringLiteral("1号评委"));
    QCOMPARE(h.judgeLabel(19)->text(), QStringLiteral("20号评委"));
    // The buttons stand left to right: 初始设置 … 退出系统.
    int lastX = -1;
    for (const char *name : {"Command1", "Command3", "Command4", "Command5", "Command2", "Command6",
                             "Command8", "Command7"}) {
        QVERIFY2(h.button(name)->x() > lastX, name);
        lastX = h.button(name)->x();
    }
    // Tab goes along the row in the same order, after the last judge box.
    auto nextTabStop = [](QWidget *from) {
        // Follows the focus chain past widgets that take no Tab focus. If it comes back to the
        // start, the start itself is returned, so the loop always ends.
        QWidget *w = from->nextInFocusChain();
        while (w != from && !(w->focusPolicy() & Qt::TabFocus))
            w = w->nextInFocusChain();
        return w;
    };
    QWidget *previous = h.judge(19);
    for (const char *name : {"Command1", "Command3", "Command4", "Command5", "Command2", "Command6",
                             "Command8", "Command7"}) {
        QCOMPARE(nextTabStop(previous)->objectName(), QLatin1String(name));
        previous = h.button(name);
    }
    const QString panel = h.find<QTextEdit>(QStringLiteral("Text2"))->toPlainText();
    QVERIFY(panel.startsWith(QStringLiteral("现场评审子系统操作顺序\n\n")));
    QVERIFY(panel.endsWith(
        QStringLiteral("　　在界面其它位置点击鼠标，可消隐此信息。点击鼠标右键获得详细帮助。")));
    // Every result box and judge box has its caption as its buddy.
    QHash<QString, QWidget *> buddies;
    // Labels are keyed by their caption; a later label with the same caption replaces the earlier
    // one.
    for (QLabel *label : h.window->findChildren<QLabel *>())
        buddies.insert(label->text(), label->buddy());
    QCOMPARE(buddies.value(QStringLiteral("本项目最终得分")), h.box("Text8"));
    QCOMPARE(buddies.value(QStringLiteral("加上项目附加分")), h.box("Text7"));
    QCOMPARE(buddies.value(QStringLiteral("评审项目：")), h.list("Item"));
    QCOMPARE(buddies.value(QStringLiteral("12号评委")), h.judge(11));
}

void TestCounting::backgroundRightClickOpensOperatingOrder() {
    CountingHarness h;
    bool shown = false;
    QString lastLine;
    // This runs inside the help dialog's own loop. If shown is true afterwards, the help came up
    // during the press.
    QTimer::singleShot(0, h.window.get(), [&] {
        UserHelp *help = h.window->userHelp();
        shown = help->isVisible();
        lastLine = help->findChild<QTextEdit *>()->toPlainText().section(QChar('\n'), -1);
        // Command2 in the help asks for the detailed manual, which is what raises helpCalls to
        // one; Escape then closes the help.
        help->findChild<QPushButton *>(QStringLiteral("Command2"))->click();
        QTest::keyClick(help, Qt::Key_Escape);
    });
    // A spot of bare window surface beside the start panel.
    QTest::mousePress(h.window.get(), Qt::RightButton, {}, QPoint(1, 300));
    QVERIFY(shown);
    QCOMPARE(lastLine,
             QStringLiteral("请右击此键，并在“评委评分”输入框中输入评委姓名后，再点击此键切换"
                            "评委编号与评委姓名。"));
    QCOMPARE(h.helpCalls, 1);
    QVERIFY(!h.window->userHelp()->isVisible());
    QVERIFY(!h.find<QTextEdit>(QStringLiteral("Text2"))->isVisible());
}

void TestCounting::startPanelHidesOnPress_data() {
    QTest::addColumn<bool>("onSetupButton");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::newRow("left on the background") << false << Qt::LeftButton;
    QTest::newRow("middle on the background") << false << Qt::MiddleButton;
    QTest::newRow("middle on 初始设置") << true << Qt::MiddleButton;
    QTest::newRow("right on 初始设置") << true << Qt::RightButton;
}

void TestCounting::startPanelHidesOnPress() {
    QFETCH(bool, onSetupButton);
    QFETCH(Qt::MouseButton, button);
    CountingHarness h;
    bool helpShown = false;
    // Whichever case the row covers, the help is closed here. When it never appeared, helpShown
    // stays false.
    QTimer::singleShot(0, h.window.get(), [&] {
        helpShown = h.window->userHelp()->isVisible();
        h.window->userHelp()->reject();
    });
    if (onSetupButton)
        QTest::mousePress(h.button("Command1"), button);
    else
        QTest::mousePress(h.window.get(), button, {}, QPoint(1, 300));
    QVERIFY(!h.find<QTextEdit>(QStringLiteral("Text2"))->isVisible());
    // Only the right button brings the operating order; nothing else happens.
    QCOMPARE(helpShown, button == Qt::RightButton);
    // A press on 初始设置 with a button other than the left must not start setup, so no database
    // exists and no box is shown.
    QVERIFY(h.window->reviewDatabase() == nullptr);
    QVERIFY(h.boxes.shown.isEmpty());
}

void TestCounting::exitButtonRightPressOpensManual() {
    CountingHarness h;
    // A right press on 退出系统 opens the manual without asking to quit, so no box is shown and the
    // window stays.
    QTest::mousePress(h.button("Command7"), Qt::RightButton);
    QCOMPARE(h.helpCalls, 1);
    QVERIFY(h.boxes.shown.isEmpty());
    QVERIFY(h.window->isVisible());
}

void TestCounting::setupCreatesDatabase() {
    CountingHarness h;
    h.setup();
    // The file name comes from the fixed date source and is numbered 01 because the data folder is
    // empty.
    const QString file = h.dir.path() + QStringLiteral("/Data/评审-20160309-01.mdb");
    QVERIFY(QFileInfo::exists(file));
    QCOMPARE(h.box("Text1")->text(), QStringLiteral("【评审-20160309-01.mdb】0/0"));
    QCOMPARE(h.find<QLabel>(QStringLiteral("Label1"))->text(),
             QStringLiteral("【第三届学术年会】"));
    for (const char *name : {"Command1", "Command3", "Command4", "Command5", "Command2", "Command6",
                             "Command8", "Command7"})
        QVERIFY2(h.button(name)->isEnabled(), name);
    QVERIFY(!h.find<QTextEdit>(QStringLiteral("Text2"))->isVisible());
    QCOMPARE(h.list("Item")->count(), 0);
    QVERIFY(h.box("Text8")->text().isEmpty());
    QVERIFY(h.boxes.shown.isEmpty());
    // The theme label stands centred over 项目信息.
    QLabel *label = h.find<QLabel>(QStringLiteral("Label1"));
    QWidget *frame = h.find<QWidget>(QStringLiteral("Frame1"));
    // One pixel of slack allows for rounding when the widths differ by an odd number.
    QVERIFY(qAbs(label->geometry().center().x() - frame->geometry().center().x()) <= 1);
}

void TestCounting::setupCancelledChangesNothing() {
    CountingHarness h;
    h.dialogButton = QStringLiteral("Command2");
    h.setup();
    QVERIFY(h.window->reviewDatabase() == nullptr);
    QVERIFY(!h.button("Command3")->isEnabled());
    QVERIFY(!h.button("Command5")->isEnabled());
    QCOMPARE(h.box("Text1")->text(), QStringLiteral("数据库名/当前记录号/记录总数"));
    QCOMPARE(h.find<QLabel>(QStringLiteral("Label1"))->text(),
             QStringLiteral("【适用于项目评审、论文发布、歌手大赛、竞技娱乐等】"));
    // 初始设置 hides the start panel even when nothing comes of it.
    QVERIFY(!h.find<QTextEdit>(QStringLiteral("Text2"))->isVisible());

    // A later setup works, and a cancelled one after it keeps the open database.
    h.dialogButton = QStringLiteral("Command1");
    h.setup();
    h.insert(QStringLiteral("甲"), QStringLiteral("一"));
    h.dialogButton = QStringLiteral("Command2");
    // The cancelled setup leaves the database from the earlier one open, still showing its single
    // item as 1/1.
    h.setup();
    QVERIFY(h.button("Command3")->isEnabled());
    QCOMPARE(h.box("Text1")->text(), QStringLiteral("【评审-20160309-01.mdb】1/1"));
}

void TestCounting::userHelpDialog() {
    CountingHarness h;
    UserHelp *help = h.window->userHelp();
    QCOMPARE(help->windowTitle(), QStringLiteral(" "));
    const Qt::WindowFlags flags = help->windowFlags();
    QVERIFY(!(flags & Qt::WindowCloseButtonHint));
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    // Equal minimum and maximum sizes mean the help cannot be resized.
    QCOMPARE(help->minimumSize(), help->maximumSize());
    QStringList buttons;
    for (QPushButton *b : help->findChildren<QPushButton *>())
        buttons.append(b->text());
    // Sorting makes the comparison independent of the order findChildren returns.
    buttons.sort();
    QCOMPARE(buttons, QStringList({QStringLiteral("确　　定"), QStringLiteral("详细使用说明")}));
    const QStringList lines = help->findChild<QTextEdit *>()->toPlainText().split(QChar('\n'));
    // Eighteen lines: the heading, a blank line and the numbered steps.
    QCOMPARE(lines.size(), 18);
    QCOMPARE(lines[0], QStringLiteral("现场评审子系统操作顺序"));
    QVERIFY(lines[1].isEmpty());
    QCOMPARE(lines[2], QStringLiteral("　　１、初始设置：在“初始设置”界面，设置评审主题，建立或打开"
                                      "一个已存在的评审数据库。"));
    // A right press on 初始设置 opens it too; 确　　定 hides it.
    bool shown = false;
    QTimer::singleShot(0, h.window.get(), [&] {
        shown = help->isVisible();
        for (QPushButton *b : help->findChildren<QPushButton *>())
            if (b->text() == QStringLiteral("确　　定"))
                b->click();
    });
    QTest::mousePress(h.button("Command1"), Qt::RightButton);
    QVERIFY(shown);
    QVERIFY(!help->isVisible());
    // The help came up without the detailed manual, so helpCalls stays at zero.
    QCOMPARE(h.helpCalls, 0);
}

void TestCounting::emptyDatabaseRefusals() {
    CountingHarness h;
    h.setup();
    // Delete, print and statistics each refuse when there are no items, in that order, each with
    // an Exclamation box.
    QTest::mouseClick(h.button("Command4"), Qt::LeftButton);
    QTest::mouseClick(h.button("Command2"), Qt::LeftButton);
    QTest::mouseClick(h.button("Command5"), Qt::LeftButton);
    QCOMPARE(h.boxes.shown.size(), 3);
    QCOMPARE(h.boxes.shown[0].title, QStringLiteral("删除项目错误"));
    QCOMPARE(h.boxes.shown[0].text, QStringLiteral("没有任何项目可被删除。"));
    QCOMPARE(h.boxes.shown[1].title, QStringLiteral("打印报分错误"));
    QCOMPARE(h.boxes.shown[1].text,
             QStringLiteral("　　没有任何项目可以打印。\n\n"
                            "　　请点击“插入项目”键，并在“评审项目”及“发布者”　\n\n"
                            "列表中输入或修改评审项目及发布者，接着在“评分情况”区　\n\n"
                            "域输入相应评委的评分，并进行数据统计后，再点击此键打印。"));
    QCOMPARE(h.boxes.shown[2].title, QStringLiteral("数据统计错误"));
    for (const FakeMessageBoxes::Shown &s : h.boxes.shown)
        QCOMPARE(s.icon, MessageBoxes::Icon::Exclamation);
}

void TestCounting::insertTwiceRefused() {
    CountingHarness h;
    h.setup();
    h.insert(QStringLiteral("人工智能导论"), QStringLiteral("张三"));
    QVERIFY(h.boxes.shown.isEmpty());
    // The same name and publisher a second time is refused, and nothing is stored.
    h.insert(QStringLiteral("人工智能导论"), QStringLiteral("张三"));
    QCOMPARE(h.boxes.shown.size(), 1);
    QCOMPARE(h.boxes.shown[0].title, QStringLiteral("插入项目错误"));
    QCOMPARE(h.boxes.shown[0].icon, MessageBoxes::Icon::Exclamation);
    QCOMPARE(h.boxes.shown[0].text,
             QStringLiteral("　　已存在“评审项目”及“发布者”完全相同的项目。\n\n"
                            "请修改评审项目及发布者后，再点击“插入项目”键。"));
    h.boxes.shown.clear();
    // Another publisher, and a name differing only in letter case, are new items.
    h.insert(QStringLiteral("人工智能导论"), QStringLiteral("李四"));
    h.insert(QStringLiteral("Deep Learning"), QStringLiteral("王五"));
    h.insert(QStringLiteral("deep learning"), QStringLiteral("王五"));
    QVERIFY(h.boxes.shown.isEmpty());
    QCOMPARE(*h.db().itemCount(), 4);
    // The new item is shown as the last one.
    QCOMPARE(h.box("Text1")->text(), QStringLiteral("【评审-20160309-01.mdb】4/4"));
    QCOMPARE(h.list("Item")->currentText(), QStringLiteral("deep learning"));
    QCOMPARE(h.list("Issue")->currentText(), QStringLiteral("王五"));
}

void TestCounting::insertEmptyRefused() {
    CountingHarness h;
    h.setup();
    // A name of blanks only counts as empty, and no item is stored.
    h.insert(QStringLiteral("  "), QStringLiteral("张三"));
    QCOMPARE(h.boxes.shown.size(), 1);
    QCOMPARE(h.boxes.shown[0].title, QStringLiteral("插入项目错误"));
    QCOMPARE(h.boxes.shown[0].text,
             QStringLiteral("　　“评审项目”及“发布者”均不允许为空。\n\n"
                            "请输入评审项目及发布者后，再点击“插入项目”键。"));
    QCOMPARE(*h.db().itemCount(), 0);
}

void TestCounting::apostropheNames() {
    CountingHarness h;
    h.setup();
    h.insert(QStringLiteral("O'Brien's talk"), QStringLiteral("D'Arcy"));
    // The second name is an SQL fragment and the publisher a single quote. Both must be stored as
    // text, and the list read afterwards shows that the table 评审项目 is still there.
    h.insert(QStringLiteral("x'); drop table 评审项目; --"), QStringLiteral("'"));
    QVERIFY(h.boxes.shown.isEmpty());
    const std::optional<QVector<ItemTitle>> titles = h.db().listItems();
    QVERIFY(titles);
    QCOMPARE(titles->size(), 2);
    QCOMPARE(titles->at(0).name, QStringLiteral("O'Brien's talk"));
    QCOMPARE(titles->at(0).publisher, QStringLiteral("D'Arcy"));
    QCOMPARE(titles->at(1).name, QStringLiteral("x'); drop table 评审项目; --"));
    // The same texts again are found as duplicates.
    h.insert(QStringLiteral("O'Brien's talk"), QStringLiteral("D'Arcy"));
    QCOMPARE(h.boxes.shown.size(), 1);
}

void TestCounting::storageErrorShownWithItsText() {
    CountingHarness h;
    h.setup();
    h.insert(QStringLiteral("甲"), QStringLiteral("一"));
    // 项目名称 holds at most 50 characters: the store refuses the 51st.
    h.insert(QString(51, QChar(0x8bc4)), QStringLiteral("二"));
    QCOMPARE(h.boxes.shown.size(), 1);
    QCOMPARE(h.boxes.shown[0].icon, MessageBoxes::Icon::Critical);
    QVERIFY(h.boxes.shown[0].title.isEmpty());
    QCOMPARE(h.boxes.shown[0].text, h.db().lastError());
    QVERIFY(!h.boxes.shown[0].text.isEmpty());
    QCOMPARE(*h.db().itemCount(), 1);
    // The window stays usable.
    h.boxes.shown.clear();
    h.insert(QStringLiteral("乙"), QStringLiteral("二"));
    QVERIFY(h.boxes.shown.isEmpty());
    QCOMPARE(h.box("Text1")->text(), QStringLiteral("【评审-20160309-01.mdb】2/2"));
}

void TestCounting::choosingThirdPublisher() {
    CountingHarness h;
    h.setup();
    const QStringList names{QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙"),
                            QStringLiteral("丁")};
    for (int i = 0; i < names.size(); ++i)
        h.insert(names[i], QStringLiteral("发布者%1").arg(i + 1));
    // Choosing the third publisher moves to the third item. Text1 counts from one (3/4), while
    // currentPosition counts from zero.
    h.choose("Issue", 2);
    QCOMPARE(h.list("Item")->currentText(), QStringLiteral("丙"));
    QCOMPARE(h.box("Text1")->text(), QStringLiteral("【评审-20160309-01.mdb】3/4"));
    // The tooltip carries the full folder path that the box text leaves out.
    QVERIFY(h.box("Text1")->toolTip().contains(h.dir.path()));
    QVERIFY(h.box("Text1")->toolTip().endsWith(QStringLiteral("】3/4")));
    h.choose("Item", 1);
    QCOMPARE(h.list("Issue")->currentText(), QStringLiteral("发布者2"));
    QCOMPARE(h.window->currentPosition(), 1);
}

void TestCounting::enterInListsChoosesNothing() {
    CountingHarness h;
    h.setup();
    h.insert(QStringLiteral("甲"), QStringLiteral("张三"));
    h.insert(QStringLiteral("乙"), QStringLiteral("李四"));
    // A new item by a publisher who already has one: Enter after typing the publisher keeps
    // both typed texts and the item on display.
    h.list("Item")->setEditText(QStringLiteral("丙"));
    h.list("Issue")->setEditText(QStringLiteral("张三"));
    h.list("Issue")->lineEdit()->setFocus();
    // Return in the publisher list must not jump to the existing item whose publisher is 张三, and
    // Enter in the name list must not either; both typed texts stay and the position stays at 1.
    QTest::keyClick(h.list("Issue")->lineEdit(), Qt::Key_Return);
    QTest::keyClick(h.list("Item")->lineEdit(), Qt::Key_Enter);
    QCOMPARE(h.window->currentPosition(), 1);
    QCOMPARE(h.list("Item")->currentText(), QStringLiteral("丙"));
    QCOMPARE(h.list("Issue")->currentText(), QStringLiteral("张三"));
    QCOMPARE(h.list("Item")->count(), 2);
    // The typed pair is still inserted as a new third item.
    QTest::mouseClick(h.button("Command3"), Qt::LeftButton);
    QVERIFY(h.boxes.shown.isEmpty());
    QCOMPARE(h.box("Text1")->text(), QStringLiteral("【评审-20160309-01.mdb】3/3"));
}

void TestCounting::wheelOverListsChoosesNothing_data() {
    QTest::addColumn<QString>("listName");
    QTest::addColumn<bool>("focused");
    QTest::newRow("Item") << "Item" << false;
    QTest::newRow("Issue") << "Issue" << false;
    QTest::newRow("Item with focus") << "Item" << true;
}

void TestCounting::wheelOverListsChoosesNothing() {
    QFETCH(QString, listName);
    QFETCH(bool, focused);
    CountingHarness h;
    h.setup();
    for (const char *name : {"甲", "乙", "丙"})
        h.insert(QString::fromUtf8(name), QStringLiteral("某"));
    h.choose("Item", 1);
    h.typeScores({"90", "80"});
    QComboBox *list = h.find<QComboBox>(listName);
    if (focused)
        list->setFocus();
    // The deltas would move the choice up once and down twice. The event goes both to the list and
    // to its line edit, since either could take it; the position and the typed scores must not
    // change.
    for (int delta : {-120, 120, 120}) {
        const QPointF at(20, 10);
        QWheelEvent wheel(at, list->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(list, &wheel);
        QCoreApplication::sendEvent(list->lineEdit(), &wheel);
    }
    QCOMPARE(h.window->currentPosition(), 1);
    QCOMPARE(h.list("Item")->currentText(), QStringLiteral("乙"));
    QCOMPARE(h.judge(0)->text(), QStringLiteral("90"));
    QCOMPARE(h.judge(1)->text(), QStringLiteral("80"));
}

void TestCounting::deleteAsksFirst() {
    CountingHarness h;
    h.setup();
    h.insert(QStringLiteral("甲"), QStringLiteral("一"));
    h.insert(QStringLiteral("乙"), QStringLiteral("二"));
    // Score the second item so that it has a score row.
    h.typeScores({QStringLiteral("80"), QStringLiteral("90"), QStringLiteral("85")});
    // Statistics on the second item stores its score row, so the delete below can be seen removing
    // it.
    QTest::mouseClick(h.button("Command5"), Qt::LeftButton);
    const QString id = *itemAt(h.db(), 1).itemId;
    QCOMPARE(scoreRowsOf(h.db(), id).size(), 1);
    h.choose("Item", 1);

    // A declined question leaves both the item and its score row.
    h.boxes.answers = {false};
    QTest::mouseClick(h.button("Command4"), Qt::LeftButton);
    QCOMPARE(h.boxes.shown.size(), 1);
    QCOMPARE(h.boxes.shown[0].text, QStringLiteral("确实要删除此项目吗？"));
    QCOMPARE(h.boxes.shown[0].icon, MessageBoxes::Icon::Question);
    QVERIFY(h.boxes.shown[0].title.isEmpty());
    QCOMPARE(*h.db().itemCount(), 2);
    QCOMPARE(scoreRowsOf(h.db(), id).size(), 1);

    h.boxes.answers = {true};
    QTest::mouseClick(h.button("Command4"), Qt::LeftButton);
    QCOMPARE(*h.db().itemCount(), 1);
    // An accepted delete removes the score row with the item, and the display falls back to the
    // one item left.
    QCOMPARE(scoreRowsOf(h.db(), id).size(), 0);
    QCOMPARE(h.list("Item")->count(), 1);
    QCOMPARE(h.list("Item")->currentText(), QStringLiteral("甲"));
    QCOMPARE(h.box("Text1")->text(), QStringLiteral("【评审-20160309-01.mdb】1/1"));
}

void TestCounting::deleteIsWholeOrNothing() {
    CountingHarness h;
    h.setup();
    h.insert(QStringLiteral("甲"), QStringLiteral("一"));
    h.typeScores({"90", "80", "70"});
    h.statistics(Qt::LeftButton);
    // Another program's trigger refuses to let score rows go.
    sqlite3 *raw = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(h.db().fullPath()).constData(), &raw), SQLITE_OK);
    QCOMPARE(sqlite3_exec(raw,
                          "create trigger keep before delete on 评委评分 "
                          "begin select raise(abort, 'kept'); end",
                          nullptr, nullptr, nullptr),
             SQLITE_OK);
    sqlite3_close(raw);
    h.boxes.answers = {true};
    QTest::mouseClick(h.button("Command4"), Qt::LeftButton);
    // The first box is the delete question, the second the error, which carries the trigger's
    // text.
    QCOMPARE(h.boxes.shown.size(), 2);
    QVERIFY2(h.boxes.shown[1].text.contains(QStringLiteral("kept")),
             qPrintable(h.boxes.shown[1].text));
    // The item stays with its score row.
    QCOMPARE(*h.db().itemCount(), 1);
    QCOMPARE(*itemAt(h.db(), 0).name, QStringLiteral("甲"));
    // The item and its score row are both still there, so nothing from the failed delete remained.
    QCOMPARE(scoreRowsOf(h.db(), QStringLiteral("1")).size(), 1);
}

void TestCounting::statistics_data() {
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<QString>("highest");
    QTest::addColumn<QString>("lowest");
    QTest::addColumn<QString>("average");
    QTest::addColumn<QString>("finalScore");
    QTest::addColumn<QString>("marker");
    // Worked numbers for scores 80, 85, 90, 95 and 70 with prior 88 and additional −1. Left: 95
    // and 70 are dropped, (80+85+90)/3 = 85, and 0.4×88 + 0.6×85 − 1 = 85.2.
    QTest::newRow("left drops the extremes") << Qt::LeftButton << "95"
                                             << "70"
                                             << "85"
                                             << "85.2" << QStringLiteral("去高低");
    // Right: all five count, 420/5 = 84, and 0.4×88 + 0.6×84 − 1 = 84.6. Highest and lowest then
    // show 否.
    QTest::newRow("right averages all")
        << Qt::RightButton << QStringLiteral("否") << QStringLiteral("否") << "84"
        << "84.6" << QStringLiteral("平均值");
    QTest::newRow("middle drops the extremes") << Qt::MiddleButton << "95"
                                               << "70"
                                               << "85"
                                               << "85.2" << QStringLiteral("去高低");
}

void TestCounting::statistics() {
    QFETCH(Qt::MouseButton, button);
    QFETCH(QString, highest);
    QFETCH(QString, lowest);
    QFETCH(QString, average);
    QFETCH(QString, finalScore);
    QFETCH(QString, marker);
    CountingHarness h;
    h.setup();
    h.insert(QStringLiteral("前一项"), QStringLiteral("甲"));
    h.insert(QStringLiteral("歌曲《春天》"), QStringLiteral("乙"));
    h.typeScores({"80", "85", "90", "95", "70"});
    h.box("Text6")->setText(QStringLiteral("88"));
    h.box("Text7")->setText(QStringLiteral("-1"));
    h.statistics(button);
    QVERIFY2(h.boxes.shown.isEmpty(), qPrintable(h.takeTexts().join('|')));

    // Shown again from storage.
    QCOMPARE(h.window->currentPosition(), 1);
    QCOMPARE(h.box("Text1")->text(), QStringLiteral("【评审-20160309-01.mdb】2/2"));
    QCOMPARE(h.box("Text3")->text(), highest);
    QCOMPARE(h.box("Text4")->text(), lowest);
    QCOMPARE(h.box("Text5")->text(), average);
    QCOMPARE(h.box("Text6")->text(), QStringLiteral("88"));
    QCOMPARE(h.box("Text7")->text(), QStringLiteral("-1"));
    QCOMPARE(h.box("Text8")->text(), finalScore);
    QCOMPARE(h.judge(3)->text(), QStringLiteral("95"));
    QCOMPARE(h.background(3), kRed);
    QCOMPARE(h.background(4), kYellow);
    QCOMPARE(h.background(0), kWhite);
    QVERIFY(h.judge(5)->text().isEmpty());
    // Text3 is bold only when the extremes were dropped.
    QCOMPARE(h.box("Text3")->font().bold(), button != Qt::RightButton);

    const ReviewItem item = itemAt(h.db(), 1);
    QCOMPARE(*item.highestScore, 95.0f);
    QCOMPARE(*item.lowestScore, 70.0f);
    QCOMPARE(*item.modeMarker, marker);
    QCOMPARE(*item.finalScore, finalScore.toFloat());
    const QVector<ScoreRow> rows = scoreRowsOf(h.db(), *item.itemId);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(*rows[0].scores[3], 95.0f);
    // An empty judge box is stored as 0, not as a missing value.
    QCOMPARE(*rows[0].scores[5], 0.0f);
    QCOMPARE(*rows[0].name, QStringLiteral("歌曲《春天》"));
    // The other item is untouched.
    QVERIFY(!itemAt(h.db(), 0).finalScore);
}

void TestCounting::statisticsFromKeyboardMenuKey() {
    CountingHarness h;
    h.setup();
    h.insert(QStringLiteral("甲"), QStringLiteral("一"));
    h.typeScores({"80", "85", "90", "95", "70"});
    // A context-menu event from the keyboard acts as the right button: all five count and the
    // average is 84.
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(5, 5), QPoint(5, 5));
    QCoreApplication::sendEvent(h.button("Command5"), &menuKey);
    QCOMPARE(h.box("Text5")->text(), QStringLiteral("84"));
    QCOMPARE(h.box("Text3")->text(), QStringLiteral("否"));
    // Space acts as the left button.
    h.button("Command5")->setFocus();
    QTest::keyClick(h.button("Command5"), Qt::Key_Space);
    QCOMPARE(h.box("Text5")->text(), QStringLiteral("85"));
    QCOMPARE(h.box("Text3")->text(), QStringLiteral("95"));
    // So does Enter.
    h.typeScores({"80", "85", "90", "95", "60"});
    h.button("Command5")->setFocus();
    QTest::keyClick(h.button("Command5"), Qt::Key_Return);
    QCOMPARE(h.box("Text4")->text(), QStringLiteral("60"));
    // Shift+F10 is the other context-menu key.
    QTest::keyClick(h.button("Command5"), Qt::Key_F10, Qt::ShiftModifier);
    // With 60 as the lowest, averaging all five gives 410/5 = 82.
    QCOMPARE(h.box("Text5")->text(), QStringLiteral("82"));
}

void TestCounting::statisticsKeepsAMiddleItemShown() {
    CountingHarness h;
    h.setup();
    for (const QString &name : {QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")})
        h.insert(name, QStringLiteral("某人"));
    h.choose("Item", 1);
    // Left drops 90 and 70, leaving 80; with no prior or additional score the final score is
    // 0.6×80 = 48.
    h.typeScores({"70", "80", "90"});
    h.statistics(Qt::LeftButton);
    QVERIFY2(h.boxes.shown.isEmpty(), qPrintable(h.takeTexts().join('|')));
    // The lists are refilled, and the item scored stays on display: neither the first nor the
    // last.
    QCOMPARE(h.window->currentPosition(), 1);
    QCOMPARE(h.list("Item")->currentText(), QStringLiteral("乙"));
    QCOMPARE(h.list("Item")->count(), 3);
    QCOMPARE(h.box("Text1")->text(), QStringLiteral("【评审-20160309-01.mdb】2/3"));
    QCOMPARE(h.box("Text8")->text(), QStringLiteral("48"));
    QCOMPARE(h.judge(2)->text(), QStringLiteral("90"));
}

void TestCounting::statisticsRefusedWithoutScores() {
    CountingHarness h;
    h.setup();
    h.insert(QStringLiteral("甲"), QStringLiteral("一"));
    QTest::mouseClick(h.button("Command5"), Qt::LeftButton);
    QCOMPARE(h.boxes.shown.size(), 1);
    QCOMPARE(h.boxes.shown[0].title, QStringLiteral("数据统计错误"));
    QCOMPARE(h.boxes.shown[0].text,
             QStringLiteral("请在“评分情况”区域输入相应评委的评分后，再点击此键进行统计。"));
    // The refused run stores no mode marker.
    QVERIFY(!itemAt(h.db(), 0).modeMarker);
}

void TestCounting::judgeBoxKeys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("warned");
    QTest::addColumn<QString>("boxAfter");
    // The box starts as 85 with the cursor at its end, so a typed character is appended. Letters,
    // minus and space bring the warning and still land in the box, as boxAfter records.
    QTest::newRow("digit") << int(Qt::Key_7) << "7" << false << "857";
    QTest::newRow("point") << int(Qt::Key_Period) << "." << false << "85.";
    QTest::newRow("letter") << int(Qt::Key_A) << "a" << true << "85a";
    QTest::newRow("minus") << int(Qt::Key_Minus) << "-" << true << "85-";
    // Backspace removes the 5; arrows, Delete and Enter leave the text as it was.
    QTest::newRow("backspace") << int(Qt::Key_Backspace) << "\b" << false << "8";
    QTest::newRow("left arrow") << int(Qt::Key_Left) << "" << false << "85";
    QTest::newRow("delete") << int(Qt::Key_Delete) << "" << false << "85";
    QTest::newRow("enter") << int(Qt::Key_Return) << "\r" << false << "85";
    QTest::newRow("space") << int(Qt::Key_Space) << " " << true << "85 ";
}

void TestCounting::judgeBoxKeys() {
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(bool, warned);
    QFETCH(QString, boxAfter);
    CountingHarness h;
    QLineEdit *box = h.judge(2);
    box->setText(QStringLiteral("85"));
    box->setFocus();
    // The box is given an explicit text with the key, so the test fixes what text each key brings.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(box, &press);
    QCOMPARE(box->text(), boxAfter);
    QCOMPARE(h.boxes.shown.size(), warned ? 1 : 0);
    if (warned) {
        QCOMPARE(h.boxes.shown[0].text, QStringLiteral("请输入数字！"));
        QCOMPARE(h.boxes.shown[0].title, QStringLiteral("错误！"));
        QCOMPARE(h.boxes.shown[0].icon, MessageBoxes::Icon::Critical);
    }
}

void TestCounting::judgeBoxTextFromOtherRoads_data() {
    QTest::addColumn<bool>("pasted");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("boxAfter");
    QTest::addColumn<bool>("warned");
    // With the cursor after the 8, the text goes between the 8 and the 5. Full-width digits and
    // points, and the ideographic point, are taken as ASCII: ８５ gives 8855 and 。５ gives 8.55.
    QTest::newRow("input method, full-width digits") << false << "８５"
                                                     << "8855" << false;
    QTest::newRow("input method, full-width point") << false << "５．５"
                                                    << "85.55" << false;
    QTest::newRow("input method, ideographic point") << false << "。５"
                                                     << "8.55" << false;
    // Text that is not wholly digits is refused whole: the box keeps 85 and the warning is shown.
    QTest::newRow("input method, pinyin") << false << "八十五"
                                          << "85" << true;
    QTest::newRow("input method, mixed") << false << "９x"
                                         << "85" << true;
    QTest::newRow("paste, digits") << true << "2.5"
                                   << "82.55" << false;
    QTest::newRow("paste, full-width") << true << "９０"
                                       << "8905" << false;
    QTest::newRow("paste, text") << true << "abc"
                                 << "85" << true;
    // 8, 1234567 and 5 together are too long, so only the first six characters, 812345, remain,
    // and no warning is shown.
    QTest::newRow("paste, too long") << true << "1234567"
                                     << "812345" << false;
}

void TestCounting::judgeBoxTextFromOtherRoads() {
    QFETCH(bool, pasted);
    QFETCH(QString, text);
    QFETCH(QString, boxAfter);
    QFETCH(bool, warned);
    CountingHarness h;
    QLineEdit *box = h.judge(2);
    box->setText(QStringLiteral("85"));
    box->setFocus();
    box->setCursorPosition(1);
    if (pasted) {
        // Ctrl+V as the X server delivers it: with the control character 22.
        QGuiApplication::clipboard()->setText(text);
        // The control character comes with the key, so it must be taken as a paste, not as a typed
        // non-digit.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
        QCoreApplication::sendEvent(box, &press);
    } else {
        // An input method commits its text as one event, not as key presses.
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QCoreApplication::sendEvent(box, &commit);
    }
    QCOMPARE(box->text(), boxAfter);
    QCOMPARE(h.boxes.shown.size(), warned ? 1 : 0);
    if (warned) {
        QCOMPARE(h.boxes.shown[0].text, QStringLiteral("请输入数字！"));
        QCOMPARE(h.boxes.shown[0].title, QStringLiteral("错误！"));
        QCOMPARE(h.boxes.shown[0].icon, MessageBoxes::Icon::Critical);
    }
}

// A theme and judges' names from the review database are shown as their characters, never as
// markup: a theme "<img src=…>" would otherwise make the label load a file.
void TestCounting::storedTextShownAsItStands() {
    CountingHarness h;
    h.theme = QStringLiteral("<b>粗</b><img src=\"/dev/null\">");
    h.setup();
    h.insert(QStringLiteral("甲"), QStringLiteral("一"));
    std::array<QString, JudgeCount> names;
    names[0] = QStringLiteral("<i>王</i>");
    QVERIFY(h.db().writeJudgeNames(names));
    QTest::mouseClick(h.button("Command8"), Qt::LeftButton);
    QCOMPARE(h.judgeLabel(0)->text(), QStringLiteral("<i>王</i>"));
    QVERIFY(h.find<QLabel>(QStringLiteral("Label1"))->text().contains(QStringLiteral("<b>粗</b>")));
    int marked = 0;
    for (QLabel *label : h.window->findChildren<QLabel *>()) {
        if (!label->text().contains(QLatin1Char('<')))
            continue;
        ++marked;
        QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(label->objectName()));
    }
    // Only the judge label and the theme label hold a '<', and both must be plain text.
    QCOMPARE(marked, 2);
}

void TestCounting::messageBoxTextShownAsItStands() {
    QtMessageBoxes boxes(QStringLiteral("评审"));
    Qt::TextFormat format = Qt::AutoText;
    QString shown;
    // Runs inside the box's own loop and reads the text and format it shows before closing it.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        format = box->textFormat();
        shown = box->text();
        box->accept();
    });
    const QString text = QStringLiteral("无法打开“<b>评审</b>.mdb”。");
    boxes.show(MessageBoxes::Icon::Critical, QString(), text);
    QCOMPARE(shown, text);
    // Plain text format means the tags in the file name are shown, not rendered.
    QCOMPARE(format, Qt::PlainText);
}

// A screen reader sets or edits a box's text through the accessibility interface, which the box
// does not announce as an edit: the length limit and the digit rule hold all the same.
void TestCounting::accessibilityTextKeepsTheBoxRules_data() {
    QTest::addColumn<QString>("boxName");
    QTest::addColumn<QString>("road");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("boxAfter");
    QTest::addColumn<bool>("warned");
    const QString ten = QStringLiteral("1234567890");
    // Ten digits set or replaced whole are cut to their first six, 123456.
    QTest::newRow("1号评委, set") << "Text9_0"
                                  << "set" << ten << "123456" << false;
    QTest::newRow("20号评委, set contents") << "Text9_19"
                                            << "replace" << ten << "123456" << false;
    // Inserted after the 8, the ten digits and the 5 together are cut to 812345.
    QTest::newRow("20号评委, insert") << "Text9_19"
                                      << "insert" << ten << "812345" << false;
    QTest::newRow("加上前次初审分, set") << "Text6"
                                         << "set" << ten << "123456" << false;
    QTest::newRow("加上项目附加分, set contents") << "Text7"
                                                  << "replace" << ten << "123456" << false;
    QTest::newRow("1号评委, letters") << "Text9_0"
                                      << "set"
                                      << "abc"
                                      << "85" << true;
    // Letters are refused and 85 stays; full-width digits are taken as 90.
    QTest::newRow("1号评委, full-width digits") << "Text9_0"
                                                << "replace"
                                                << "９０"
                                                << "90" << false;
}

void TestCounting::accessibilityTextKeepsTheBoxRules() {
    QFETCH(QString, boxName);
    QFETCH(QString, road);
    QFETCH(QString, text);
    QFETCH(QString, boxAfter);
    QFETCH(bool, warned);
    CountingHarness h;
    QLineEdit *box = h.find<QLineEdit>(boxName);
    // Loads 85 the way the program loads a value, not as a user edit.
    TypedEntry::load(box, QStringLiteral("85"));
    QAccessibleInterface *access = QAccessible::queryAccessibleInterface(box);
    QVERIFY(access && access->editableTextInterface());
    if (road == QLatin1String("set"))
        access->setText(QAccessible::Value, text);
    else if (road == QLatin1String("replace"))
        access->editableTextInterface()->replaceText(0, int(box->text().size()), text);
    else
        access->editableTextInterface()->insertText(1, text);
    QCOMPARE(box->text(), boxAfter);
    QCOMPARE(h.boxes.shown.size(), warned ? 1 : 0);
    if (warned)
        QCOMPARE(h.boxes.shown[0].text, QStringLiteral("请输入数字！"));
    // A value the program loads is still shown in full.
    TypedEntry::load(box, QStringLiteral("87.66667"));
    QCOMPARE(box->text(), QStringLiteral("87.66667"));
}

void TestCounting::scoreFromAnInputMethodCounts() {
    CountingHarness h;
    h.setup();
    h.insert(QStringLiteral("甲"), QStringLiteral("一"));
    h.typeScores({"90", "80"});
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("８５"));
    QCoreApplication::sendEvent(h.judge(2), &commit);
    // The right button averages all three: (90+80+85)/3 = 85, so the committed digits counted as
    // 85.
    h.statistics(Qt::RightButton);
    QVERIFY2(h.boxes.shown.isEmpty(), qPrintable(h.takeTexts().join('|')));
    QCOMPARE(h.box("Text5")->text(), QStringLiteral("85"));
    QCOMPARE(*scoreRowsOf(h.db(), *itemAt(h.db(), 0).itemId)[0].scores[2], 85.0f);

    // While names are edited the boxes take any text.
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(5, 5), QPoint(5, 5));
    QCoreApplication::sendEvent(h.button("Command8"), &menuKey);
    QInputMethodEvent name;
    name.setCommitString(QStringLiteral("张三"));
    QCoreApplication::sendEvent(h.judge(1), &name);
    QCOMPARE(h.judge(1)->text(), QStringLiteral("张三"));
    QVERIFY(h.boxes.shown.isEmpty());
}

void TestCounting::typingStopsAtSixCharacters_data() {
    QTest::addColumn<QString>("boxName");
    QTest::newRow("judge") << "Text9_4";
    QTest::newRow("prior") << "Text6";
    QTest::newRow("additional") << "Text7";
}

void TestCounting::typingStopsAtSixCharacters() {
    QFETCH(QString, boxName);
    CountingHarness h;
    QLineEdit *box = h.find<QLineEdit>(boxName);
    box->setFocus();
    QTest::keyClicks(box, QStringLiteral("12.34567"));
    // Typing stops once six characters are in the box.
    QCOMPARE(box->text(), QStringLiteral("12.345"));
    // A longer value put there by the program stays whole, and typing does not lengthen it.
    TypedEntry::load(box, QStringLiteral("87.66667"));
    QCOMPARE(box->text(), QStringLiteral("87.66667"));
    // Moves the cursor to the end without selecting, so the next key is appended.
    box->end(false);
    QTest::keyClicks(box, QStringLiteral("9"));
    QCOMPARE(box->text(), QStringLiteral("87.66667"));
    QTest::keyClick(box, Qt::Key_Backspace);
    // Backspace still works on the longer value, and only one character goes.
    QCOMPARE(box->text(), QStringLiteral("87.6666"));
}

void TestCounting::storedValuesShownInFull() {
    CountingHarness h;
    h.setup();
    h.insert(QStringLiteral("甲"), QStringLiteral("一"));
    // A prior score and an additional score with many decimals, as a converted sheet brings.
    QVERIFY(h.db().goToItem(0));
    ReviewItem item = *h.db().readItem();
    item.priorScore = 87.66667f;
    item.additionalScore = -12.125f;
    QVERIFY(h.db().updateItem(item));
    h.insert(QStringLiteral("乙"), QStringLiteral("二"));
    h.choose("Item", 0);
    QCOMPARE(h.box("Text6")->text(), QStringLiteral("87.66667"));
    QCOMPARE(h.box("Text7")->text(), QStringLiteral("-12.125"));

    // The statistics run stores and computes with them whole.
    h.typeScores({"80", "90", "70"});
    // Left drops 90 and 70, so 80 is the average used in the final score.
    h.statistics(Qt::LeftButton);
    QVERIFY2(h.boxes.shown.isEmpty(), qPrintable(h.takeTexts().join('|')));
    const ReviewItem stored = itemAt(h.db(), 0);
    QCOMPARE(*stored.priorScore, 87.66667f);
    QCOMPARE(*stored.additionalScore, -12.125f);
    // 0.4 × 87.66667 + 0.6 × 80 − 12.125 = 70.941668
    QCOMPARE(*stored.finalScore, 70.941668f);

    // Judge names of eight characters are edited and saved whole.
    std::array<QString, JudgeCount> names;
    names[0] = QStringLiteral("欧阳明月清风徐来");
    QVERIFY(h.db().writeJudgeNames(names));
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(5, 5), QPoint(5, 5));
    QCoreApplication::sendEvent(h.button("Command8"), &menuKey);
    QCOMPARE(h.judge(0)->text(), names[0]);
    // Command9 confirms the edited names and saves all eight characters of the first.
    QTest::mouseClick(h.button("Command9"), Qt::LeftButton);
    std::optional<JudgeNameRow> saved;
    QVERIFY(h.db().readJudgeNames(&saved));
    QCOMPARE(*saved->names[0], names[0]);
}

void TestCounting::hintPanel() {
    CountingHarness h;
    auto *hint = h.find<QTextEdit>(QStringLiteral("MoveInfo"));
    QPushButton *print = h.button("Command2");
    moveOver(print);
    QVERIFY(hint->isVisible());
    QCOMPARE(hint->toPlainText(), QStringLiteral("点击左键打印结果点击右键语音报分"));
    QCOMPARE(hint->x(), print->x());
    // Its two halves on two lines.
    QCOMPARE(hint->document()->firstBlock().layout()->lineCount(), 2);
    QPushButton *statistics = h.button("Command5");
    moveOver(statistics);
    QCOMPARE(
        hint->toPlainText(),
        QStringLiteral("点击左键统计时将去掉最高分及最低分；点击右键统计时则不去最高分及最低分。"));
    QCOMPARE(hint->x(), statistics->x());
    // 删除项目 has no hint and leaves the panel as it is.
    moveOver(h.button("Command4"));
    QVERIFY(hint->isVisible());
    // Moving onto a frame leaves the hint as it is; only the bare window background hides it.
    moveOver(h.find<QWidget>(QStringLiteral("Frame2")));
    QVERIFY(hint->isVisible());
    moveOver(h.window.get(), QPoint(1, 300));
    QVERIFY(!hint->isVisible());
}

void TestCounting::hintTexts_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("gap");
    // The gap minus the height is the space left between the hint's bottom and the button's top:
    // 43 − 41 = 2 and 30 − 28 = 2.
    QTest::newRow("数据统计")
        << "Command5"
        << QStringLiteral(
               "点击左键统计时将去掉最高分及最低分；点击右键统计时则不去最高分及最低分。")
        << QSize(151, 41) << 43;
    QTest::newRow("打印报分") << "Command2" << QStringLiteral("点击左键打印结果点击右键语音报分")
                              << QSize(101, 28) << 30;
    QTest::newRow("初始设置") << "Command1"
                              << QStringLiteral(
                                     "　　设置评审主题，选择评审数据库等。点击鼠标右键获得帮助。")
                              << QSize(127, 41) << 43;
    QTest::newRow("插入项目")
        << "Command3"
        << QStringLiteral("点击此键后，请在“评审项目”及“发布者”下拉列表中输入评审项目及发布者。")
        << QSize(151, 41) << 43;
    QTest::newRow("结果排序")
        << "Command6"
        << QStringLiteral("在排序界面点击表头上的字段名，将对相应表头内容按升序或降序排列。")
        << QSize(139, 41) << 43;
    QTest::newRow("切换评委") << "Command8"
                              << QStringLiteral(
                                     "　　点击左键切换评委姓名与编号；点击右键编辑评委姓名。")
                              << QSize(113, 41) << 43;
}

void TestCounting::hintTexts() {
    QFETCH(QString, button);
    QFETCH(QString, text);
    QFETCH(QSize, size);
    QFETCH(int, gap);
    CountingHarness h;
    h.setup();
    auto *hint = h.find<QTextEdit>(QStringLiteral("MoveInfo"));
    QPushButton *b = h.find<QPushButton>(button);
    moveOver(b);
    QVERIFY(hint->isVisible());
    QCOMPARE(hint->toPlainText(), text);
    // Left edge on the button's, bottom the same few pixels above it, the stated width, and
    // tall enough for every line of the hint to show.
    QCOMPARE(hint->x(), b->x());
    QCOMPARE(hint->width(), size.width());
    // QRect's bottom is inclusive, so one is added to get the first row below the hint.
    QCOMPARE(hint->geometry().bottom() + 1, b->y() - (gap - size.height()));
    QVERIFY(hint->height() >= size.height());
    // Up to four pixels above the stated height are allowed, and the text must fit without
    // scrolling either way.
    QVERIFY2(hint->height() <= size.height() + 4, qPrintable(QString::number(hint->height())));
    QVERIFY2(hint->document()->size().height() <= hint->viewport()->height(),
             qPrintable(QStringLiteral("%1 > %2")
                            .arg(hint->document()->size().height())
                            .arg(hint->viewport()->height())));
    QVERIFY(hint->document()->idealWidth() <= hint->viewport()->width());
    // The confirmation button of the judge names hides it.
    QTest::mousePress(h.button("Command8"), Qt::RightButton);
    moveOver(h.button("Command9"));
    QVERIFY(!hint->isVisible());
}

void TestCounting::editedNameStoredByStatistics() {
    CountingHarness h;
    h.setup();
    h.insert(QStringLiteral("旧名称"), QStringLiteral("甲"));
    // Changing the name's text and running statistics renames the item in place instead of adding
    // one, in both the item and its score row.
    h.list("Item")->setEditText(QStringLiteral("新名称"));
    h.typeScores({"90", "90", "85"});
    QTest::mouseClick(h.button("Command5"), Qt::LeftButton);
    QVERIFY(h.boxes.shown.isEmpty());
    QCOMPARE(h.list("Item")->itemText(0), QStringLiteral("新名称"));
    QCOMPARE(h.list("Item")->count(), 1);
    const ReviewItem item = itemAt(h.db(), 0);
    QCOMPARE(*item.name, QStringLiteral("新名称"));
    QCOMPARE(*scoreRowsOf(h.db(), *item.itemId)[0].name, QStringLiteral("新名称"));
    // Three scores: one remains after dropping, the final score is 0.6 × 90.
    QCOMPARE(h.box("Text5")->text(), QStringLiteral("90"));
    QCOMPARE(h.box("Text8")->text(), QStringLiteral("54"));
}

void TestCounting::scoringAfterDeletionKeepsOtherScores() {
    CountingHarness h;
    h.setup();
    for (const char *name : {"甲", "乙", "丙"})
        h.insert(QString::fromUtf8(name), QStringLiteral("某"));
    // 丙 is scored at position 3 and gets 项目ID "3".
    h.typeScores({"70", "71", "72"});
    // Left drops 72 and 70, leaving 71 as 丙's average.
    QTest::mouseClick(h.button("Command5"), Qt::LeftButton);
    QCOMPARE(*itemAt(h.db(), 2).itemId, QStringLiteral("3"));
    // 甲 goes; a new item now stands at position 3.
    h.choose("Item", 0);
    h.boxes.answers = {true};
    QTest::mouseClick(h.button("Command4"), Qt::LeftButton);
    h.insert(QStringLiteral("丁"), QStringLiteral("某"));
    h.typeScores({"90", "91", "92"});
    QTest::mouseClick(h.button("Command5"), Qt::LeftButton);
    QVERIFY(h.boxes.shown.size() == 1);  // only the delete question
    // After the delete, 丁 stands at the same position 丙 had when it was scored. A fresh id keeps 丁
    // from sharing 丙's score row.
    const QString newId = *itemAt(h.db(), 2).itemId;
    QVERIFY(newId != QStringLiteral("3"));
    // 丙 keeps its own scores.
    h.choose("Item", 1);
    QCOMPARE(h.list("Item")->currentText(), QStringLiteral("丙"));
    QCOMPARE(h.judge(0)->text(), QStringLiteral("70"));
    QCOMPARE(h.box("Text5")->text(), QStringLiteral("71"));
    h.choose("Item", 2);
    QCOMPARE(h.judge(0)->text(), QStringLiteral("90"));
}

void TestCounting::leaving() {
    CountingHarness h;
    h.boxes.answers = {false};
    // Declining the question on 退出系统 keeps the window open and does not quit.
    QTest::mouseClick(h.button("Command7"), Qt::LeftButton);
    QCOMPARE(h.boxes.shown.size(), 1);
    QCOMPARE(h.boxes.shown[0].text, QStringLiteral("确实要退出系统吗？"));
    QCOMPARE(h.boxes.shown[0].icon, MessageBoxes::Icon::Question);
    QVERIFY(h.window->isVisible());
    QCOMPARE(h.quitCalls, 0);

    h.boxes.answers = {false};
    // Closing the window asks the same question, and a refusal keeps it open.
    h.window->close();
    QVERIFY(h.window->isVisible());
    QCOMPARE(h.quitCalls, 0);

    h.boxes.answers = {true};
    h.window->close();
    QVERIFY(!h.window->isVisible());
    QCOMPARE(h.quitCalls, 1);
    // Three questions in all: one from the button and one from each close.
    QCOMPARE(h.boxes.shown.size(), 3);
}

QTEST_MAIN(TestCounting)
#include "tst_counting.moc"
