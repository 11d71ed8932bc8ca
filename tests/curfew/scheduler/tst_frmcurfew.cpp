/*
 * Drives the scheduler window FrmCurfew through a Rig of fakes and checks its start-up, settings
 * store, captions and tooltips, spinner limits, date picker, clock chimes, window blinking, tray
 * menu and timer order. Each test builds a Rig on folder() and usually calls start(). It then
 * works named child widgets and reads the window's accessors and the fakes' records: message boxes
 * shown, file dialog requests and answers, wave clips opened, and waits held. Persistence tests
 * write the store with a first Rig in an inner scope, let it be destroyed, then start a second Rig
 * on the same folder. The last test swaps in a wall clock that notes each reading, so the order of
 * the three timers is checked against real Qt timing.
 */
#include <QtTest>

#include <QAction>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include "curfew/scheduler/frmcalendar.h"
#include "curfew/scheduler/frmcurfew.h"
#include "curfewrig.h"
#include "mock/fakeclock.h"
#include "mock/fakefilepicker.h"
#include "mock/fakemessageboxes.h"
#include "mock/fakewaveplayer.h"
#include "shared/audio/clipplayer.h"
#include "shared/desktop/traypresence.h"
#include "shared/desktop/updownbuttons.h"

// Tests that skip start() see the window's design values; tests that call it see values loaded
// from, or created in, Curfew.mdb under the per-test folder.
class TestFrmCurfew : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs init() before every test function and every data row. Resetting the pointer
    // deletes the previous QTemporaryDir, which removes its folder, so no row ever finds a store
    // left by another.
    void init() {
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
    }

    void firstStartShowsWindowAndExplanation();
    void secondStartHidesToTrayAndReloads();
    void storeWithNoTaskStartsBlank();
    void unreadableStoreIsReported();
    void failedStoreIsReported();
    void clipPathMustBeWave();
    void captionsAndTooltips_data();
    void captionsAndTooltips();
    void browseFollowsAction_data();
    void browseFollowsAction();
    void browsedPathStaysWithItsRow();
    void cancelledDialogChangesNothing();
    void spinnerRanges_data();
    void spinnerRanges();
    void datePicker();
    void clockTickChimesAndExit();
    void blinkWindowEndsWhereItBegan_data();
    void blinkWindowEndsWhereItBegan();
    void reminderButtons();
    void hoverHelp();
    void closeBoxHidesAndTrayMenu();
    void timersAtStart();
    void timersDueTogetherRunInTheirOrder();

private:
    // Owned here so the folder lives for the whole test function, across the inner scopes that
    // destroy one Rig and start another.
    QScopedPointer<QTemporaryDir> m_dir;
    QString folder() const { return m_dir->path(); }
};

// With no store in the folder, start() creates Curfew.mdb and shows exactly one explanation box.
// That box has the exclamation icon, an empty title, and the first-run text with eight CRLF
// blank-line breaks.
void TestFrmCurfew::firstStartShowsWindowAndExplanation() {
    Rig rig(folder());
    rig.start();
    QVERIFY(QFileInfo::exists(folder() + QStringLiteral("/Curfew.mdb")));
    QCOMPARE(rig.boxes.shown.size(), 1);
    QCOMPARE(rig.boxes.shown[0].icon, MessageBoxes::Icon::Exclamation);
    QCOMPARE(rig.boxes.shown[0].title, QString());
    QCOMPARE(rig.boxes.shown[0].text, FrmCurfew::kFirstRunText);
    QCOMPARE(rig.boxes.shown[0].text.count(QStringLiteral("\r\n\r\n")), 8);
    QVERIFY(rig.window.isVisible());
    QVERIFY(!rig.window.isMinimized());
    QCOMPARE(rig.window.windowTitle(), QStringLiteral("晷衡定时任务系统 5.1"));
    // The first-run flag is already cleared by the time start() returns.
    QVERIFY(!rig.window.FirstRun());

    // Defaults of a new store over the window's design values.
    const bool ticked[7] = {false, true, true, true, true, false, true};
    // Index i is task row i; of the seven rows only rows 0 and 5 start unticked.
    for (int i = 0; i < 7; ++i)
        QCOMPARE(rig.window.taskTicked(i), ticked[i]);
    QCOMPARE(rig.window.taskAction(0), QStringLiteral("断开网络"));
    QCOMPARE(rig.window.taskAction(3), QStringLiteral("关闭电脑"));
    QCOMPARE(rig.window.taskAction(4), QStringLiteral("实时报时"));
    QCOMPARE(rig.window.taskAction(5), QStringLiteral("锁定电脑"));
    // The two arrays pair up by position and must both hold 14 entries. The numbers agree with the
    // Text1_ boxes of captionsAndTooltips, e.g. field 11 gives "12" and field 51 gives "00".
    // Fields 50 ("30") and 60 ("3") sit inside their own spinner ranges of 10..60 and 1..10.
    const int fields[] = {1, 11, 12, 13, 31, 32, 33, 41, 42, 43, 50, 51, 60, 61};
    const char *values[] = {"00", "12", "0", "0",  "23", "45", "0",
                            "1",  "15", "0", "30", "00", "3",  "0"};
    for (int i = 0; i < 14; ++i)
        QCOMPARE(rig.window.timeField(fields[i]), QString::fromLatin1(values[i]));
    QCOMPARE(rig.window.reminderMode(), 2);
    QCOMPARE(rig.window.reminderClipPath(), kAppDir + QStringLiteral("Advance3.wav"));
    // Chimes 0 and 1 start ticked and chime 2 does not; secondStartHidesToTrayAndReloads ties
    // chime 2 to Check1_10.
    QVERIFY(rig.window.chimeTicked(0));
    QVERIFY(rig.window.chimeTicked(1));
    QVERIFY(!rig.window.chimeTicked(2));
    // timersAtStart shows timer2 inactive before start(), so start() is what activates it.
    QVERIFY(rig.window.timer2()->isActive());
    // At rest the store button is shown, while AwokeLable and Command_1 are hidden;
    // blinkWindowEndsWhereItBegan swaps the first two while blinking.
    QVERIFY(rig.button(QStringLiteral("Command_0"))->isVisibleTo(&rig.window));
    QVERIFY(!rig.window.AwokeLable()->isVisibleTo(&rig.window));
    QVERIFY(!rig.button(QStringLiteral("Command_1"))->isVisibleTo(&rig.window));
    // Still the design caption, because no clock tick has run yet to write the weekday.
    QCOMPARE(rig.find<QLabel>(QStringLiteral("LabDate_2"))->text(), QStringLiteral("星期"));
}

// Settings stored by the button in one run come back in the next, and a store that exists keeps
// the window in the tray at start.
void TestFrmCurfew::secondStartHidesToTrayAndReloads() {
    {
        Rig first(folder());
        first.start();
        first.check(QStringLiteral("Check1_5"))->setChecked(true);
        first.check(QStringLiteral("Check1_2"))->setChecked(false);
        first.check(QStringLiteral("Check2_4"))->setChecked(true);
        first.check(QStringLiteral("Check1_10"))->setChecked(true);
        // Row 5 is switched to "打开文件" first, so its browse button Command4_5 is enabled for the
        // click below.
        first.choose(5, QStringLiteral("打开文件"));
        // The answer is queued before the click, because the fake picker hands out queued answers
        // in order.
        first.files.answers << QStringLiteral("/home/u/todo.txt");
        QTest::mouseClick(first.button(QStringLiteral("Command4_5")), Qt::LeftButton);
        // UpDown1_18 drives field 50, which starts at 30 and is capped at 60. The 40 steps
        // therefore end clamped at 60, as the reload checks, not at 70.
        auto *up = first.find<UpDownButtons>(QStringLiteral("UpDown1_18"));
        for (int i = 0; i < 40; ++i)
            up->stepUp();
        QTest::mouseClick(first.button(QStringLiteral("Command_0")), Qt::LeftButton);
        QCOMPARE(first.boxes.shown.size(), 1);  // only the first-run explanation
    }
    // This Rig opens the store written above, so no first-run box appears and the window starts
    // hidden and minimized.
    Rig second(folder());
    second.start();
    QVERIFY(second.boxes.shown.isEmpty());
    QVERIFY(!second.window.isVisible());
    QVERIFY(second.window.isMinimized());
    QVERIFY(second.window.timer2()->isActive());
    QVERIFY(second.window.taskTicked(5));
    QVERIFY(!second.window.taskTicked(2));
    QVERIFY(second.check(QStringLiteral("Check2_4"))->isChecked());
    QVERIFY(second.window.chimeTicked(2));
    QCOMPARE(second.window.timeField(50), QStringLiteral("60"));
    QCOMPARE(second.window.taskAction(5), QStringLiteral("打开文件"));
    QCOMPARE(second.window.OpenFilePath(5), QStringLiteral("/home/u/todo.txt"));
    // The browse button follows the reloaded action, so it is enabled again without any new
    // choice.
    QVERIFY(second.button(QStringLiteral("Command4_5"))->isEnabled());
    // When a path is set, the status line adds it in 【】 after the countdown sentence.
    QCOMPARE(second.window.statusLine(5),
             QStringLiteral("开始计时后，将显示“打开文件”的倒计时时间。【/home/u/todo.txt】"));

    // The tray menu's "显示窗体" brings it back.
    second.find<QAction>(QStringLiteral("ShowFrom"))->trigger();
    QVERIFY(second.window.isVisible());
    QVERIFY(!second.window.isMinimized());
}

// A store whose seven task rows are all unticked also reloads with every chime unticked and every
// exception field at "0". This holds even though the chimes and exception fields were never
// touched before storing.
void TestFrmCurfew::storeWithNoTaskStartsBlank() {
    {
        Rig first(folder());
        first.start();
        for (int i : {0, 1, 2, 3, 4, 5, 6})
            first.check(QStringLiteral("Check1_%1").arg(i))->setChecked(false);
        // Called directly rather than through Command_0, so the store is written without the
        // button path.
        first.window.storeSettings();
    }
    Rig second(folder());
    second.start();
    QVERIFY(second.boxes.shown.isEmpty());
    for (int i = 0; i < 7; ++i)
        QVERIFY(!second.window.taskTicked(i));
    for (int i = 0; i < 3; ++i)
        QVERIFY(!second.window.chimeTicked(i));
    for (int k = 0; k < 4; ++k)
        QCOMPARE(second.box(QStringLiteral("Text_Exception_%1").arg(k))->text(),
                 QStringLiteral("0"));
    // Even with nothing ticked, a store that exists means a start hidden in the tray.
    QVERIFY(!second.window.isVisible());
}

// Junk bytes where the store should be: start() reports it in a critical box with its own title.
// That text names the moved-aside file, with a ".bad-" suffix built from the wall clock. The
// first-run explanation follows, as if no store had existed.
void TestFrmCurfew::unreadableStoreIsReported() {
    QFile file(folder() + QStringLiteral("/Curfew.mdb"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a database");
    file.close();
    Rig rig(folder());
    rig.start();
    QCOMPARE(rig.boxes.shown.size(), 2);
    QCOMPARE(rig.boxes.shown[0].icon, MessageBoxes::Icon::Critical);
    QCOMPARE(rig.boxes.shown[0].title, QStringLiteral("数据库打开错误！"));
    QVERIFY(rig.boxes.shown[0].text.contains(QStringLiteral("Curfew.mdb.bad-20261215-101112")));
    QCOMPARE(rig.boxes.shown[1].text, FrmCurfew::kFirstRunText);
    QVERIFY(rig.window.isVisible());
    // Start-up carries on after the error, with the window shown and the timer running.
    QVERIFY(rig.window.timer2()->isActive());
}

// A non-empty directory placed at pendingPath() makes the store step fail. The failure shows as
// one critical box under the same title that opening errors use.
void TestFrmCurfew::failedStoreIsReported() {
    Rig rig(folder());
    rig.start();
    QVERIFY(QDir().mkpath(rig.window.store().pendingPath() + QStringLiteral("/x")));
    // Clears the first-run box so only the box from the click is counted.
    rig.boxes.shown.clear();
    QTest::mouseClick(rig.button(QStringLiteral("Command_0")), Qt::LeftButton);
    QCOMPARE(rig.boxes.shown.size(), 1);
    QCOMPARE(rig.boxes.shown[0].icon, MessageBoxes::Icon::Critical);
    QCOMPARE(rig.boxes.shown[0].title, QStringLiteral("数据库打开错误！"));
    QVERIFY(!rig.boxes.shown[0].text.isEmpty());
}

// A clip path that is not a .wav file is not kept across a reload. The reminder clip falls back to
// the default Advance3.wav.
void TestFrmCurfew::clipPathMustBeWave() {
    {
        Rig first(folder());
        first.start();
        first.box(QStringLiteral("Text2_6"))->setText(QStringLiteral("/home/u/song.mp3"));
        first.window.storeSettings();
    }
    Rig second(folder());
    second.start();
    QCOMPARE(second.window.reminderClipPath(), kAppDir + QStringLiteral("Advance3.wav"));
}

// Each row names a child widget with its expected caption and tooltip; an empty tip means the
// widget has no tooltip. Full-width digits and runs of spaces in the captions are part of the
// expected text and must match exactly.
void TestFrmCurfew::captionsAndTooltips_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("tip");
    QTest::newRow("Check1_0") << "Check1_0"
                              << "１、"
                              << "";
    QTest::newRow("Check1_6")
        << "Check1_6"
        << "７、"
        << "建议播放音乐的长度不超过50秒，以5秒为最佳。过长的音乐可能会导致系统不响应任务。";
    QTest::newRow("Check1_8") << "Check1_8"
                              << "整点报时"
                              << "每小时报时一次";
    QTest::newRow("Check1_9") << "Check1_9"
                              << "半点报时"
                              << "每半小时报时一次";
    QTest::newRow("Check1_10") << "Check1_10"
                               << "刻点报时"
                               << "每刻钟报时一次";
    QTest::newRow("Check2_0") << "Check2_0"
                              << "周一"
                              << "";
    QTest::newRow("Check2_6") << "Check2_6"
                              << "周日"
                              << "";
    QTest::newRow("Label1_0") << "Label1_0"
                              << "１、在              的       时       分       秒，系统将自动"
                              << "";
    QTest::newRow("Label1_5") << "Label1_5"
                              << "６、键盘、鼠标二者同时连续       分       秒无操作，系统将自动"
                              << "";
    QTest::newRow("Label3") << "Label3"
                            << "７、执行1～6项任务前       分       秒，播放下面音乐提醒："
                            << "";
    QTest::newRow("Label2") << "Label2"
                            << "８、提醒方式"
                            << "";
    QTest::newRow("Label5") << "Label5"
                            << "９、定点报时"
                            << "此项为第５项的特例。";
    QTest::newRow("Text90") << "Text90"
                            << "2010-01-01"
                            << "鼠标点击此处日期，将弹出定时日期输入界面。";
    QTest::newRow("Text1_11") << "Text1_11"
                              << "12"
                              << "时间只能通过右边的微调按钮修改。";
    QTest::newRow("Text1_51") << "Text1_51"
                              << "00"
                              << "键鼠同时无操作时间，只能通过右边的微调按钮修改。";
    QTest::newRow("Text1_61") << "Text1_61"
                              << "0"
                              << "提前预报时间，只能通过右边的微调按钮修改。";
    QTest::newRow("Command4_2") << "Command4_2"
                                << "浏览"
                                << "指定打开的文件或关闭的程序。";
    QTest::newRow("Command1") << "Command1"
                              << "浏览"
                              << "指定报时提醒的音乐文件";
    QTest::newRow("Command2") << "Command2"
                              << "测试"
                              << "播放下面显示的音乐文件";
    QTest::newRow("Command3") << "Command3"
                              << "默认"
                              << "恢复系统默认的提醒音乐";
    QTest::newRow("Command7") << "Command7"
                              << "“实时报时”测试"
                              << "实时语音报时";
    QTest::newRow("Option1_0") << "Option1_0"
                               << "语音提醒(指定的播放文件)"
                               << "";
    QTest::newRow("Option1_1") << "Option1_1"
                               << "窗体时隐时现"
                               << "";
    QTest::newRow("Option1_2") << "Option1_2"
                               << "两者同时提醒"
                               << "";
    QTest::newRow("LabException_0") << "LabException_0"
                                    << "例外设置"
                                    << "";
    QTest::newRow("LabException_2")
        << "LabException_2"
        << "　　按月计，以下不为０的日期例外。即在此期间，不执行第１～６项任务："
        << "输入０，表示不设置例外。";
    QTest::newRow("Text_Exception_3") << "Text_Exception_3"
                                      << "0"
                                      << "例外日期，只能通过右边的按钮修改。";
    QTest::newRow("Command_0") << "Command_0"
                               << "存储设置"
                               << "";
    QTest::newRow("Command_1") << "Command_1"
                               << "开始计时"
                               << "";
    QTest::newRow("AwokeLable") << "AwokeLable"
                                << " 第１项 报时提醒"
                                << "当前提醒项";
    QTest::newRow("CommHelp") << "CommHelp"
                              << "详细使用说明"
                              << "";
    QTest::newRow("Command5") << "Command5"
                              << " 去华军软件园 升级此软件"
                              << "华军软件园升级页面";
    QTest::newRow("Command6") << "Command6"
                              << " 去多特软件站 升级此软件"
                              << "多特软件站升级页面";
}

// The Rig is never started, so these rows check design values, not values loaded from a store.
void TestFrmCurfew::captionsAndTooltips() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, tip);
    Rig rig(folder());  // design values: no start-up
    QWidget *w = rig.find<QWidget>(name);
    QString shown;
    // The three widget kinds each have their own text(). Any other kind leaves shown empty, so its
    // row passes only if the expected caption is empty.
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        shown = b->text();
    else if (auto *l = qobject_cast<QLabel *>(w))
        shown = l->text();
    else if (auto *e = qobject_cast<QLineEdit *>(w))
        shown = e->text();
    QCOMPARE(shown, text);
    QCOMPARE(w->toolTip(), tip);
}

// Only "打开文件" and "关闭程序" enable Command4_2 and give it its own tooltip and a prompt to browse. The
// seven other actions disable it, restore the design tooltip and leave only the countdown
// sentence. Nine rows in all, matching the nine combo items checked below.
void TestFrmCurfew::browseFollowsAction_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("tip");
    QTest::addColumn<QString>("line");
    const QString design = QStringLiteral("指定打开的文件或关闭的程序。");
    QTest::newRow("打开文件")
        << "打开文件" << true << "指定要打开的文件"
        << "开始计时后，将显示“打开文件”的倒计时时间。请点击“浏览”键指定要打开的文件。";
    QTest::newRow("关闭程序")
        << "关闭程序" << true << "指定要关闭的文件"
        << "开始计时后，将显示“关闭程序”的倒计时时间。请点击“浏览”键指定要关闭的程序。";
    // QTest::newRow takes a char pointer tag, and QString::fromUtf8 turns the same UTF-8 literal
    // into the column value.
    for (const char *a :
         {"关闭电脑", "重启电脑", "锁定电脑", "切换用户", "定时提醒", "断开网络", "实时报时"})
        QTest::newRow(a)
            << QString::fromUtf8(a) << false << design
            << QStringLiteral("开始计时后，将显示“%1”的倒计时时间。").arg(QString::fromUtf8(a));
}

void TestFrmCurfew::browseFollowsAction() {
    QFETCH(QString, action);
    QFETCH(bool, enabled);
    QFETCH(QString, tip);
    QFETCH(QString, line);
    Rig rig(folder());
    rig.start();
    // The combo is not editable, so only its nine listed actions can be chosen.
    QCOMPARE(rig.combo(2)->count(), 9);
    QVERIFY(!rig.combo(2)->isEditable());
    rig.choose(2, action);
    QCOMPARE(rig.button(QStringLiteral("Command4_2"))->isEnabled(), enabled);
    QCOMPARE(rig.button(QStringLiteral("Command4_2"))->toolTip(), tip);
    QCOMPARE(rig.window.statusLine(2), line);
}

// A browsed path belongs to the action it was browsed under. After switching row 2 away and back
// to "打开文件" the open path returns, while the close-program path of that row stays empty.
void TestFrmCurfew::browsedPathStaysWithItsRow() {
    Rig rig(folder());
    rig.start();
    rig.choose(2, QStringLiteral("打开文件"));
    rig.files.answers << QStringLiteral("/home/u/a.txt");
    QTest::mouseClick(rig.button(QStringLiteral("Command4_2")), Qt::LeftButton);
    QCOMPARE(rig.files.requests.size(), 1);
    // The filter uses "|" between the description and the pattern, and the suggested file name is
    // the bare pattern "*.*".
    QCOMPARE(rig.files.requests[0].filter, QStringLiteral("所有文件 (*.*)|*.*"));
    QCOMPARE(rig.files.requests[0].fileName, QStringLiteral("*.*"));
    QCOMPARE(rig.window.OpenFilePath(2), QStringLiteral("/home/u/a.txt"));
    // Just after browsing, the status line holds the path alone. After switching back, it is the
    // countdown sentence ending in 【path】.
    QCOMPARE(rig.window.statusLine(2), QStringLiteral("/home/u/a.txt"));
    rig.choose(2, QStringLiteral("关闭电脑"));
    QVERIFY(!rig.button(QStringLiteral("Command4_2"))->isEnabled());
    rig.choose(2, QStringLiteral("打开文件"));
    QCOMPARE(rig.window.OpenFilePath(2), QStringLiteral("/home/u/a.txt"));
    QVERIFY(rig.window.statusLine(2).endsWith(QStringLiteral("【/home/u/a.txt】")));
    QVERIFY(rig.window.CloseProgramPath(2).isEmpty());
}

// Three answers are queued: an empty string as a cancel, the bare pattern "*.wav" as if no file
// were picked, and a real file. Neither of the first two clicks may change the reminder clip; only
// the third one sets it.
void TestFrmCurfew::cancelledDialogChangesNothing() {
    Rig rig(folder());
    rig.start();
    const QString clip = rig.window.reminderClipPath();
    rig.files.answers << QString() << QStringLiteral("*.wav") << QStringLiteral("/snd/bell.wav");
    QTest::mouseClick(rig.button(QStringLiteral("Command1")), Qt::LeftButton);
    QTest::mouseClick(rig.button(QStringLiteral("Command1")), Qt::LeftButton);
    QCOMPARE(rig.window.reminderClipPath(), clip);
    QCOMPARE(rig.files.requests[0].filter,
             QStringLiteral("声音文件（*.wav）|*.wav|所有文件 (*.*)|*.*"));
    // The request also carries the default extension without its dot.
    QCOMPARE(rig.files.requests[0].defaultExtension, QStringLiteral("wav"));
    QTest::mouseClick(rig.button(QStringLiteral("Command1")), Qt::LeftButton);
    QCOMPARE(rig.window.reminderClipPath(), QStringLiteral("/snd/bell.wav"));
}

void TestFrmCurfew::spinnerRanges_data() {
    QTest::addColumn<QString>("spinner");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    // Each row gives a spinner number, the Text1_ field it drives and that field's limits: 0..23
    // for hours, 0..59 for minutes and seconds. Field 50 runs 10..60 and field 60 runs 1..10.
    const struct {
        int spinner, field, min, max;
    } table[] = {{3, 1, 0, 23},   {9, 11, 0, 23},  {6, 21, 0, 23},  {12, 31, 0, 23},
                 {15, 41, 0, 23}, {4, 2, 0, 59},   {5, 3, 0, 59},   {10, 12, 0, 59},
                 {11, 13, 0, 59}, {7, 22, 0, 59},  {8, 23, 0, 59},  {13, 32, 0, 59},
                 {14, 33, 0, 59}, {16, 42, 0, 59}, {17, 43, 0, 59}, {18, 50, 10, 60},
                 {0, 51, 0, 59},  {19, 60, 1, 10}, {1, 61, 0, 59}};
    for (const auto &r : table)
        QTest::addRow("UpDown1(%d)", r.spinner)
            << QStringLiteral("UpDown1_%1").arg(r.spinner)
            << QStringLiteral("Text1_%1").arg(r.field) << r.min << r.max;
    // The four exception spinners each drive a Text_Exception_ field that runs from 0 to 31.
    for (int k = 0; k < 4; ++k)
        QTest::addRow("UpDown_Exception(%d)", k)
            << QStringLiteral("UpDown_Exception_%1").arg(k)
            << QStringLiteral("Text_Exception_%1").arg(k) << 0 << 31;
}

// Run on design values. The 100 down clicks exceed any range here, so the field must stop at its
// minimum, not wrap. One up click then shows minimum + 1, proving the up button works. The 100
// programmatic steps must stop at the maximum.
void TestFrmCurfew::spinnerRanges() {
    QFETCH(QString, spinner);
    QFETCH(QString, field);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    Rig rig(folder());
    auto *updown = rig.find<UpDownButtons>(spinner);
    QLineEdit *box = rig.box(field);
    // The fields are read-only, so the spinner buttons are the only way to change them; only the
    // Text1_ boxes also cap their length at 4.
    QVERIFY(box->isReadOnly());
    if (field.startsWith(QLatin1String("Text1_")))
        QCOMPARE(box->maxLength(), 4);
    for (int i = 0; i < 100; ++i)
        QTest::mouseClick(updown->downButton(), Qt::LeftButton);
    QCOMPARE(box->text(), QString::number(minimum));
    QTest::mouseClick(updown->upButton(), Qt::LeftButton);
    QCOMPARE(box->text(), QString::number(minimum + 1));
    for (int i = 0; i < 100; ++i)
        updown->stepUp();
    QCOMPARE(box->text(), QString::number(maximum));
}

// rig.window.datePicker() stays readable while the picker is open, so each opening is handled by a
// zero-delay timer. That timer runs inside the picker's event loop and then dismisses the picker.
void TestFrmCurfew::datePicker() {
    Rig rig(folder());
    rig.start();
    const QString before = rig.box(QStringLiteral("Text90"))->text();
    QString caption, today, yearField;
    // First opening, by a click on the date: a day is clicked.
    QTest::mouseClick(rig.box(QStringLiteral("Text90")), Qt::LeftButton);
    QTimer::singleShot(0, [&] {
        FrmCalendar *picker = rig.window.datePicker();
        QVERIFY(picker && picker->isVisible());
        caption = picker->windowTitle();
        today = picker->findChild<QLineEdit *>(QStringLiteral("Text2"))->text();
        auto *year = picker->findChild<QLineEdit *>(QStringLiteral("Text1"));
        auto *updown = picker->findChild<UpDownButtons *>(QStringLiteral("UpDown1"));
        // One step on the picker's own year spinner moves both its year field and its month view
        // to one year above the wall clock's.
        updown->stepUp();
        yearField = year->text();
        QCOMPARE(picker->monthView()->yearShown(), 2027);
        // Emitting clicked with a date is enough to pick it: the picker hides, and the window's
        // task date and Text90 take that day.
        emit picker->monthView()->clicked(QDate(2027, 3, 8));
    });
    QTRY_VERIFY(caption.size() > 0);
    // After a pick the picker is hidden but still exists, unlike after the close box below.
    QTRY_VERIFY(rig.window.datePicker() && !rig.window.datePicker()->isVisible());
    QCOMPARE(caption, QStringLiteral("请输入“定时日期”"));
    // The picker's "当前日期" field shows the wall clock's day in short form.
    QCOMPARE(today, shortDateText(QDate(2026, 12, 15)));
    QCOMPARE(yearField, QStringLiteral("2027"));
    QCOMPARE(rig.window.taskDate(), QDate(2027, 3, 8));
    QCOMPARE(rig.box(QStringLiteral("Text90"))->text(), shortDateText(QDate(2027, 3, 8)));
    QVERIFY(rig.box(QStringLiteral("Text90"))->text() != before);

    // A later opening keeps the first day's "当前日期"; the close box changes nothing.
    rig.wall.time = rig.wall.time.addDays(3);
    QString todayAgain;
    QTimer::singleShot(0, [&] {
        FrmCalendar *picker = rig.window.datePicker();
        todayAgain = picker->findChild<QLineEdit *>(QStringLiteral("Text2"))->text();
        picker->close();
    });
    // openDatePicker returns only once the picker is dismissed, so the lambda has run by the time
    // the comparisons below read its values.
    rig.window.openDatePicker();
    // While the picker object lives on, reopening it keeps the day it first showed, not the moved
    // wall clock.
    QCOMPARE(todayAgain, shortDateText(QDate(2026, 12, 15)));
    QCOMPARE(rig.window.taskDate(), QDate(2027, 3, 8));
    // Closing by the close box keeps the picked date, and the picker object goes away afterwards,
    // so the test waits for datePicker() to become null.
    QTRY_VERIFY(!rig.window.datePicker());

    // Once closed, it starts afresh from today's date.
    QTimer::singleShot(0, [&] {
        FrmCalendar *picker = rig.window.datePicker();
        todayAgain = picker->findChild<QLineEdit *>(QStringLiteral("Text2"))->text();
        picker->reject();
    });
    rig.window.openDatePicker();
    // A fresh picker reads the wall clock again, so it shows the day three days later.
    QCOMPARE(todayAgain, shortDateText(QDate(2026, 12, 18)));
}

// With all three chimes ticked, Sunday ticked as a weekday exception, and the 13th as a day
// exception, the tick at 20:00 on a Sunday the 13th plays one clip. That tick also rewrites both
// date labels and sets both exception flags.
void TestFrmCurfew::clockTickChimesAndExit() {
    Rig rig(folder());
    rig.start();
    for (int i = 8; i <= 10; ++i)
        rig.check(QStringLiteral("Check1_%1").arg(i))->setChecked(true);
    rig.check(QStringLiteral("Check2_6"))->setChecked(true);  // Sunday
    rig.box(QStringLiteral("Text_Exception_1"))->setText(QStringLiteral("13"));
    // Only the wall clock and a direct clockTick() matter here, so no real timer has to fire.
    rig.wall.time = QDateTime(QDate(2026, 12, 13), QTime(20, 0, 0));
    rig.wave.calls.clear();
    rig.window.clockTick();
    QCOMPARE(rig.openedClips(), QStringList{kAppDir + QStringLiteral("020.wav")});
    QCOMPARE(rig.find<QLabel>(QStringLiteral("LabDate_0"))->text(), QStringLiteral("2026-12-13"));
    QCOMPARE(rig.find<QLabel>(QStringLiteral("LabDate_2"))->text(), QStringLiteral("星 期 日"));
    QVERIFY(rig.window.WeekdayException());
    QVERIFY(rig.window.DayException());

    rig.wave.calls.clear();
    // The half-hour tick at 9:30 speaks the time. The hour is one clip, "9.wav", and the 30
    // minutes are "3.wav" then "10.wav", framed by the chime clips. The next day matches neither
    // exception, so both flags clear.
    rig.wall.time = QDateTime(QDate(2026, 12, 14), QTime(9, 30, 0));
    rig.window.clockTick();
    QStringList expected;
    for (const char *c :
         {"叮咚.wav", "现在时间.wav", "9.wav", "POINT.WAV", "3.wav", "10.wav", "SCOPE.WAV"})
        expected << kAppDir + QString::fromUtf8(c);
    QCOMPARE(rig.openedClips(), expected);
    QVERIFY(!rig.window.WeekdayException());
    QVERIFY(!rig.window.DayException());

    // Out of sight the clock labels wait for the window to come back.
    rig.window.close();
    rig.wall.time = QDateTime(QDate(2026, 12, 15), QTime(9, 31, 5));
    rig.window.clockTick();
    QCOMPARE(rig.find<QLabel>(QStringLiteral("LabDate_0"))->text(), QStringLiteral("2026-12-14"));
    rig.find<QAction>(QStringLiteral("ShowFrom"))->trigger();
    QCOMPARE(rig.find<QLabel>(QStringLiteral("LabDate_0"))->text(), QStringLiteral("2026-12-15"));
    QCOMPARE(rig.find<QLabel>(QStringLiteral("LabDate_2"))->text(), QStringLiteral("星 期 二"));

    // "“实时报时”测试" speaks with seconds.
    rig.wave.calls.clear();
    rig.wall.time = QDateTime(QDate(2026, 12, 14), QTime(21, 7, 55));
    QTest::mouseClick(rig.button(QStringLiteral("Command7")), Qt::LeftButton);
    // At 21:07:55 the test button speaks twelve clips, the last one for seconds.
    QCOMPARE(rig.openedClips().size(), 12);
    QCOMPARE(rig.openedClips().last(), kAppDir + QStringLiteral("Second.WAV"));

    // "退出系统" ends the program at the next tick, before anything else.
    rig.wave.calls.clear();
    rig.wall.time = QDateTime(QDate(2026, 12, 14), QTime(10, 0, 0));
    // The exit action only marks the request: quitCount stays 0 until the next tick. That tick
    // quits before chiming, so no clip opens even though 10:00 is on the hour with every chime
    // ticked.
    rig.find<QAction>(QStringLiteral("ExitSys"))->trigger();
    QCOMPARE(rig.quitCount, 0);
    rig.window.clockTick();
    QCOMPARE(rig.quitCount, 1);
    QVERIFY(rig.wave.calls.isEmpty());
}

void TestFrmCurfew::blinkWindowEndsWhereItBegan_data() {
    QTest::addColumn<bool>("shown");
    QTest::newRow("shown") << true;
    QTest::newRow("hidden in the tray") << false;
}

// Both rows check that blinking ends with the window in the state it began in, whether it started
// shown or hidden in the tray.
void TestFrmCurfew::blinkWindowEndsWhereItBegan() {
    QFETCH(bool, shown);
    Rig rig(folder());
    rig.start();
    if (!shown) {
        rig.window.close();
        QVERIFY(!rig.window.isVisible());
    }
    QList<bool> visibleDuringHold, awokeDuringHold;
    // Each wait of the fake waiter is an instant in the middle of the blink, so the window's state
    // is sampled there.
    rig.waiter.onHold = [&](qint64) {
        visibleDuringHold << rig.window.isVisible();
        awokeDuringHold << (rig.window.AwokeLable()->isVisibleTo(&rig.window) &&
                            !rig.button(QStringLiteral("Command_0"))->isVisibleTo(&rig.window));
    };
    rig.waiter.holds.clear();
    rig.window.BlinkWindow();
    // Eight waits alternate between a scaled 1000 and a scaled 500, starting with 1000. The window
    // is shown during each 1000 wait and hidden during each 500 wait. Throughout, AwokeLable is
    // visible in place of the store button.
    QCOMPARE(rig.waiter.holds.size(), 8);
    for (int i = 0; i < 8; ++i) {
        QCOMPARE(rig.waiter.holds[i], onCurfewScale(i % 2 == 0 ? 1000 : 500));
        QCOMPARE(visibleDuringHold[i], i % 2 == 0);
        QVERIFY(awokeDuringHold[i]);
    }
    // Afterwards visibility is restored, the window is minimized exactly when it started hidden,
    // and the store button is back.
    QCOMPARE(rig.window.isVisible(), shown);
    QCOMPARE(rig.window.isMinimized(), !shown);
    QVERIFY(!rig.window.AwokeLable()->isVisibleTo(&rig.window));
    QVERIFY(rig.button(QStringLiteral("Command_0"))->isVisibleTo(&rig.window));
}

// The test button plays whatever path Text2_6 holds, after a first wait of a scaled 650. The
// default button puts the clip back to Advance3.wav.
void TestFrmCurfew::reminderButtons() {
    Rig rig(folder());
    rig.start();
    rig.box(QStringLiteral("Text2_6"))->setText(QStringLiteral("/snd/x.wav"));
    rig.waiter.holds.clear();
    rig.wave.calls.clear();
    QTest::mouseClick(rig.button(QStringLiteral("Command2")), Qt::LeftButton);
    QVERIFY(rig.waiter.holds.size() >= 1);
    QCOMPARE(rig.waiter.holds[0], onCurfewScale(650));
    QCOMPARE(rig.openedClips(), QStringList{QStringLiteral("/snd/x.wav")});
    QTest::mouseClick(rig.button(QStringLiteral("Command3")), Qt::LeftButton);
    QCOMPARE(rig.window.reminderClipPath(), kAppDir + QStringLiteral("Advance3.wav"));
}

// Entering the store button shows the read-only MoveInfo help at a height of 100. Moving within
// the button keeps it. Moving on to Frame1 and then the tab widget hides it.
void TestFrmCurfew::hoverHelp() {
    Rig rig(folder());
    rig.start();
    auto *info = rig.find<QTextEdit>(QStringLiteral("MoveInfo"));
    QVERIFY(!info->isVisibleTo(&rig.window));
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(rig.button(QStringLiteral("Command_0")), &enter);
    QVERIFY(info->isVisibleTo(&rig.window));
    QVERIFY(info->isReadOnly());
    QCOMPARE(
        info->toPlainText(),
        QStringLiteral("    点击“存储设置”将存储钩选的定时任务。每次启动系统时将根据存储的信息，"
                       "自动启动定时任务。"));
    QCOMPARE(info->height(), 100);
    // Moving on over the button keeps it, even as the button passes the move on to its frame.
    QPushButton *store = rig.button(QStringLiteral("Command_0"));
    const QPointF inside(store->width() / 2, store->height() / 2);
    QMouseEvent overButton(QEvent::MouseMove, inside, store->mapToGlobal(inside), Qt::NoButton,
                           Qt::NoButton, Qt::NoModifier);
    // The move is sent to the button itself, with a position inside it, so the help must survive a
    // move that the button forwards to its frame.
    QApplication::sendEvent(store, &overButton);
    QVERIFY(info->isVisibleTo(&rig.window));
    QTest::mouseMove(rig.find<QWidget>(QStringLiteral("Frame1")), QPoint(2, 2));
    QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), QPointF(2, 2), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(rig.find<QWidget>(QStringLiteral("SSTab1")), &move);
    QVERIFY(!info->isVisibleTo(&rig.window));

    // A right click on the tabs opens the manual.
    QTest::mousePress(rig.find<QWidget>(QStringLiteral("SSTab1")), Qt::RightButton);
    QCOMPARE(rig.helpCount, 1);
    QTest::mouseClick(rig.button(QStringLiteral("CommHelp")), Qt::LeftButton);
    QCOMPARE(rig.helpCount, 2);
}

void TestFrmCurfew::closeBoxHidesAndTrayMenu() {
    Rig rig(folder());
    rig.start();
    QVERIFY(rig.window.isVisible());
    // close() returns false: the close box does not close the window, it hides it and minimizes it
    // to the tray.
    QVERIFY(!rig.window.close());
    QVERIFY(!rig.window.isVisible());
    QVERIFY(rig.window.isMinimized());
    QCOMPARE(rig.window.tray()->tip(), QStringLiteral("晷衡定时任务系统"));
    QMenu *menu = rig.window.tray()->popupRight();
    QCOMPARE(menu->title(), QStringLiteral("定时关机子系统"));
    // The tray's right-click menu holds exactly two actions, ShowFrom then ExitSys, in that order.
    QCOMPARE(menu->actions().size(), 2);
    QCOMPARE(menu->actions()[0]->objectName(), QStringLiteral("ShowFrom"));
    QCOMPARE(menu->actions()[0]->text(), QStringLiteral("显示窗体"));
    QCOMPARE(menu->actions()[1]->objectName(), QStringLiteral("ExitSys"));
    QCOMPARE(menu->actions()[1]->text(), QStringLiteral("退出系统"));
    // A double click on the tray icon does the same as ShowFrom.
    rig.window.tray()->handleActivation(QSystemTrayIcon::DoubleClick);
    QVERIFY(rig.window.isVisible());
    QVERIFY(!rig.window.isMinimized());
}

void TestFrmCurfew::timersAtStart() {
    Rig rig(folder());
    // Before start() no timer runs; the hooks and the fake clock are put in place first so the
    // first ticks are counted.
    QVERIFY(!rig.window.timer2()->isActive());
    int engineTicks = 0, realTimeTicks = 0;
    rig.window.setEngineTick([&] { ++engineTicks; });
    rig.window.setRealTimeTick([&] { ++realTimeTicks; });
    rig.window.timers().setClock(rig.clock);
    rig.start();
    QCOMPARE(rig.window.timer1()->interval(), 1000);
    QCOMPARE(rig.window.timer2()->interval(), 1000);
    QCOMPARE(rig.window.timer3()->interval(), 1500);
    for (OrderedTimers::Timer *t : {rig.window.timer1(), rig.window.timer2(), rig.window.timer3()})
        QVERIFY(t->isActive());
    // Timers 1 and 2 both fall due after 1000 ms, which sets the first wake-up; timer 3 comes at
    // 1500.
    QCOMPARE(rig.window.timers().nextWakeIn(), 1000);
    // At 1500 ms, Timer2 has fallen due once and Timer3 once, so each of their hooks has run
    // exactly one time.
    rig.clock.now += 1500;
    rig.window.timers().runDue();
    QCOMPARE(engineTicks, 1);
    QCOMPARE(realTimeTicks, 1);
    // Tab 1 of SSTab1 carries a leading space in its caption and holds realTimePage().
    QCOMPARE(rig.find<QTabWidget>(QStringLiteral("SSTab1"))->tabText(1),
             QStringLiteral(" 实时控制"));
    QCOMPARE(rig.find<QTabWidget>(QStringLiteral("SSTab1"))->widget(1), rig.window.realTimePage());
}

namespace {

// The time of day, with a note of each reading: the clock tick of Timer1 reads it once a tick.
class ReadingWallClock : public WallClock {
public:
    // Run on each reading, before the fixed time is returned, so every reading becomes a tick
    // note.
    std::function<void()> onRead;
    QDateTime now() const override {
        if (onRead)
            onRead();
        // Always the same moment, so the ticks do no date-dependent work that could differ between
        // wake-ups.
        return QDateTime(QDate(2026, 12, 15), QTime(10, 11, 12));
    }
};

}  // namespace

// When the clock tick, the engine tick and the control tick fall due in the same wake-up (every
// 3 s), they run in that order: Timer1, then Timer2, then Timer3.
void TestFrmCurfew::timersDueTogetherRunInTheirOrder() {
    // This test uses real Qt timing, not the Rig, so a FakeClock only backs the player's waits,
    // while the window's timers run on the event loop.
    FakeClock clock;
    FakeWaiter waiter{clock};
    FakeWavePlayer wave;
    FakeMessageBoxes boxes;
    FakeFilePicker files;
    ReadingWallClock wall;
    ClipPlayer player{ClipPlayer::Variant::JuryCurfew, wave, clock, waiter, boxes};
    TestableFrmCurfew window(player, boxes, files, wall, kAppDir,
                             folder() + QStringLiteral("/Curfew.mdb"), testIcon());
    // A no-op quit handler keeps a tick from ending the test program.
    window.setQuitHandler([] {});
    window.startUp();
    window.showAtStart();

    // Each tick noted with its moment; ticks less than 25 ms apart came in one wake-up (the
    // wake-ups of the three intervals lie at least 500 ms apart).
    QElapsedTimer elapsed;
    elapsed.start();
    QList<QPair<int, qint64>> ticks;
    // Ticks are labelled 1, 2 and 3 for Timer1, Timer2 and Timer3, so a sorted wake-up means they
    // ran in order.
    wall.onRead = [&] { ticks.append({1, elapsed.elapsed()}); };
    window.setEngineTick([&] { ticks.append({2, elapsed.elapsed()}); });
    window.setRealTimeTick([&] { ticks.append({3, elapsed.elapsed()}); });
    int together = 0;
    QList<int> outOfOrder;  // the first wake-up whose ticks ran out of order
    // Groups the notes into wake-ups, breaking wherever two notes lie 25 ms or more apart. With
    // intervals of 1000, 1000 and 1500 ms, all three fall together every 3000 ms, e.g. notes at
    // 3000, 3001 and 3002 form one group {1, 2, 3}. The count of full groups is rebuilt on every
    // call. outOfOrder, once set, is kept, so the first disorder found is the one reported.
    const auto look = [&] {
        together = 0;
        for (qsizetype i = 0; i < ticks.size();) {
            QList<int> wake{ticks[i].first};
            qsizetype j = i + 1;
            for (; j < ticks.size() && ticks[j].second - ticks[j - 1].second < 25; ++j)
                wake << ticks[j].first;
            if (wake.size() == 3)
                ++together;
            if (outOfOrder.isEmpty() && !std::is_sorted(wake.begin(), wake.end()))
                outOfOrder = wake;
            i = j;
        }
        // Stops waiting as soon as two full wake-ups have been seen or any wake-up was out of
        // order.
        return together >= 2 || !outOfOrder.isEmpty();
    };
    // Thirty seconds allow about ten wake-ups where all three timers are due together.
    QTRY_VERIFY2_WITH_TIMEOUT(look(), "two wake-ups with all three timers due never came", 30000);
    QString order;
    // Spells out the bad order for the failure message, e.g. " Timer2 Timer1 Timer3".
    for (int timer : outOfOrder)
        order += QStringLiteral(" Timer%1").arg(timer);
    QVERIFY2(outOfOrder.isEmpty(), qPrintable(QStringLiteral("one wake-up ran") + order));
}

QTEST_MAIN(TestFrmCurfew)
#include "tst_frmcurfew.moc"
