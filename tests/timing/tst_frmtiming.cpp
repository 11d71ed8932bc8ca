/*
 * Drives the real timing window through its widgets, tray menu and timer methods, with a fake
 * clock, waiter, wave player, message boxes and wall clock, so time and dialogs are fully
 * scripted. Each test builds a fresh WindowRig, which wires those fakes into a ClipPlayer and the
 * window and counts help and quit requests. Counted time moves only when a test advances clock.now
 * and then calls RunningTick or fires a timer, so every displayed time follows from those steps.
 * Data-driven tests pair a _data slot that adds columns and rows with a body that fetches them by
 * column name.
 */
#include <QClipboard>
#include <QtTest>
#include "shared/desktop/holdgate.h"
#include "shared/desktop/traypresence.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>

#include "mock/fakeclock.h"
#include "mock/fakemessageboxes.h"
#include "mock/fakewaveplayer.h"
#include "recordinghost.h"
#include "shared/audio/clipplayer.h"
#include "shared/desktop/traypresence.h"
#include "shared/desktop/updownbuttons.h"
#include "shared/desktop/windowflash.h"
#include "timing/frmtiming.h"
#include "timing/stagedisplay.h"

namespace {

// Application directory handed to the window; the sound paths expected in
// noticesSoundThroughThePlayer are built from it, so both must use the same value.
const QString kAppDir = QStringLiteral("/opt/guiheng/");

// The window with a notification area or without one, as the test decides.
class TestableFrmTiming : public FrmTiming {
public:
    using FrmTiming::FrmTiming;
    // Read by canHideToTray; tests change it between clockTick calls to make the notification area
    // appear or vanish.
    bool trayPresent = false;

protected:
    bool canHideToTray() const override { return trayPresent; }
};

// A solid 16×16 icon, so the window and its tray entry get an icon without loading a file.
QIcon testIcon() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::darkCyan);
    return QIcon(pixmap);
}

// Types each character as a key press with its text, as a keyboard or an input method gives it.
void typeText(QWidget *w, const QString &text) {
    for (const QChar c : text) {
        // Characters below 128 get the matching Qt key code, with letters upper-cased because Qt
        // key codes use capitals. Anything else gets key 0, so only its text reaches the filter.
        // For example, 'a' gives Qt::Key_A with text "a", and '５' gives 0 with text "５".
        QKeyEvent press(QEvent::KeyPress, c.unicode() < 128 ? QChar(c).toUpper().unicode() : 0,
                        Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, press.key(), Qt::NoModifier, QString(c));
        // Both events are sent straight to the widget, bypassing focus handling, so the box need
        // not be shown or focused.
        QApplication::sendEvent(w, &press);
        QApplication::sendEvent(w, &release);
    }
}

}  // namespace

// Delivers one timeout of a running window timer.
void fire(QTimer *timer) {
    // Fails at once if the timer is stopped, since a stopped timer would deliver nothing. A
    // QTimerEvent carrying the timer's id makes QTimer emit timeout synchronously, as the event
    // loop would, without waiting the interval.
    QVERIFY(timer->isActive());
    QTimerEvent event(timer->timerId());
    QCoreApplication::sendEvent(timer, &event);
}

// Members are built in declaration order. The clock comes before the waiter, and the player before
// the window, because each takes references to objects declared above it; reordering them would
// pass references to objects not yet built.
struct WindowRig {
    FakeClock clock;
    FakeWaiter waiter{clock};
    FakeWavePlayer wave;
    FakeMessageBoxes boxes;
    FakeWallClock wall;
    // The player shares the rig's clock, waiter, wave player and message boxes, so its calls show
    // up in the same fakes the tests inspect.
    ClipPlayer player{ClipPlayer::Variant::Timing, wave, clock, waiter, boxes};
    TestableFrmTiming window{player, boxes, clock, wall, kAppDir, testIcon()};
    int helpCount = 0;
    int quitCount = 0;

    WindowRig() {
        // Help and quit are only counted, so no viewer is launched and the process does not end.
        window.setHelpLauncher([this] { ++helpCount; });
        window.setQuitHandler([this] { ++quitCount; });
    }
    // Looks a child up by objectName and aborts the whole run with qFatal if none exists. A
    // renamed control then shows up at once instead of as a null dereference.
    template <typename T>
    T *find(const char *name) {
        T *w = window.findChild<T *>(QLatin1String(name));
        if (!w)
            qFatal("no control %s", name);
        return w;
    }
    QLineEdit *box(const char *name) { return find<QLineEdit>(name); }
    QPushButton *button(const char *name) { return find<QPushButton>(name); }
    QAction *item(const char *name) { return find<QAction>(name); }
    void click(const char *name) { QTest::mouseClick(button(name), Qt::LeftButton); }
    // Each step moves the fake clock by one second and calls RunningTick directly rather than
    // through Timer2. After a start, runTicks(3) shows "00:00:03".
    void runTicks(int n) {
        for (int i = 0; i < n; ++i) {
            clock.now += 1000;
            window.timer().RunningTick();
        }
    }
};

// Each private slot is one test, run by QTest in declaration order; a slot named X_data supplies
// the rows for X.
class TestFrmTiming : public QObject {
    Q_OBJECT
private slots:
    void captionsAndTooltips_data();
    void captionsAndTooltips();
    void startUpState();
    void windowIsFixedWithCloseBoxOnly();
    void fontsAndColours();
    void accessibleNamesFromLabels();
    void trayMenuItems();
    void digitFilter_data();
    void digitFilter();
    void textFromOtherRoads_data();
    void textFromOtherRoads();
    void controlKeysAndShortcutsPassSilently_data();
    void controlKeysAndShortcutsPassSilently();
    void blanksAreReadAtStart();
    void emptyLimitStartsAtZero();
    void spinnerBounds_data();
    void spinnerBounds();
    void enabledStatesThroughStartPauseStop();
    void stopAnsweredNoKeepsCounting();
    void trayStopDuringAHoldWaitsForItsEnd();
    void openBoxHoldsTheTicks();
    void trayItemsRunTheCommands();
    void clockTick();
    void minimisedWindowLeavesTheTaskBarOnlyWithATray();
    void exitAtTheNextClockTick();
    void flashShowsAndMinimisesThreeTimes();
    void flashOnWaylandUnmapsAndEndsShown();
    void noticesSoundThroughThePlayer();
    void helpFromButtonAndBareSurface();
    void closeBoxMinimises();
    void closeBoxOffersTheMenuWithoutATray();
    void alwaysOnTopFollowsTheBox();
    void stageDisplayFromTheTrayClosesWithEsc();
    void stageDisplayMirrorsTheFlashAndStaysShown();
};

void TestFrmTiming::captionsAndTooltips_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("tip");
    // Each row is named after its control, so a failure names the control. An empty caption or tip
    // means the control shows no text or has no tooltip.
    auto row = [](const char *name, const char *caption, const char *tip) {
        QTest::newRow(name) << QString::fromUtf8(name) << QString::fromUtf8(caption)
                            << QString::fromUtf8(tip);
    };
    row("Label5", "系 统 时 间", "系统时间");
    row("Label8", "", "开始计时时间");
    row("Label9", "", "开始计时时间");
    row("Label4", "已 用 时 间", "已用时间（时：分：秒）");
    row("Label3", "剩 余 时 间",
        "剩余时间（时：分：秒），当已用时间超过全程时间后，剩余时间将显示为超过时间。");
    row("Label7", "暂 停 时 间", "暂停时间累计（时：分：秒）");
    row("Text4", "00:00:00", "已用时间累计");
    row("Text5", "00:00:00", "剩余时间或超过时间累计");
    row("Text6", "00:00:00", "暂停时间累计");
    row("Frame3", "定时长度（分钟）", "报时方式按框内四种方式排列组合");
    // The run of blanks in this caption leaves room for Text1 and UpDown1;
    // accessibleNamesFromLabels checks that they sit there.
    row("Label1", "定时        分钟", "全程定时时间长度（单位：分钟）");
    // The start-up value has a leading blank; blanksAreReadAtStart and spinnerBounds show that
    // such blanks are accepted.
    row("Text1", " 15", "可定时1～540分钟，缺省全程定时15分钟");
    row("UpDown1", "", "上(下)按扭增(减)±1");
    row("Label2", "提前        预报", "提前几分钟预报（单位：分钟）");
    row("Text2", " 3", "可提前1～540分钟预报，缺省提前3分钟预报");
    row("UpDown2", "", "上(下)按扭增(减)±1");
    row("Frame1", "报时方式", "报时方式按框内四种方式排列组合");
    row("Check1", "时间过半闪烁", "打勾时且时间过半，以闪烁方式报告");
    row("Check2", "时间过半声音", "打勾时且时间过半，以声音方式报告");
    row("Check3", "时间快到闪烁", "打勾时，以闪烁方式预报");
    row("Check4", "时间快到声音", "打勾时，以声音方式预报");
    row("Frame2", "报时声音", "报时声音可为框内三种声音类型之一");
    row("Option1", "警 铃", "");
    row("Option2", "音 乐", "");
    row("Option3", "语 音", "");
    row("Frame4", "", "");
    row("Command1", "开始计时", "开始计时后，可暂停计时并再次恢复计时");
    row("Command3", "暂停计时", "暂停计时/恢复计时开关，处理完突发事件后再恢复计时");
    row("Command2", "中止计时", "中止计时将复位系统，准备进行下一轮计时。");
    row("Command4", "使用说明", "开始计时后，可暂停计时并再次恢复计时");
}

void TestFrmTiming::captionsAndTooltips() {
    QFETCH(QString, name);
    WindowRig rig;
    QWidget *w = rig.window.findChild<QWidget *>(name);
    QVERIFY2(w, qPrintable(name));
    // The caption comes from whichever of these widget kinds the name finds. Any other widget
    // compares as empty text. A QCheckBox or QRadioButton is a QAbstractButton, so it takes the
    // third branch.
    QString caption;
    if (auto *l = qobject_cast<QLabel *>(w))
        caption = l->text();
    else if (auto *e = qobject_cast<QLineEdit *>(w))
        caption = e->text();
    else if (auto *b = qobject_cast<QAbstractButton *>(w))
        caption = b->text();
    else if (auto *g = qobject_cast<QGroupBox *>(w))
        caption = g->title();
    // QTEST compares against the named column of the current row.
    QTEST(caption, "caption");
    QTEST(w->toolTip(), "tip");
}

void TestFrmTiming::startUpState() {
    WindowRig rig;
    QCOMPARE(rig.window.windowTitle(), QStringLiteral("晷衡系统—会议报时系统 5.0"));
    // Before any start only Command1 and Command4 can be clicked. Check3 and Check4 and Option3
    // are preset. Timer1 runs while Timer2 and Timer3 wait.
    QVERIFY(rig.button("Command1")->isEnabled());
    QVERIFY(!rig.button("Command2")->isEnabled());
    QVERIFY(!rig.button("Command3")->isEnabled());
    QVERIFY(rig.button("Command4")->isEnabled());
    QVERIFY(!rig.find<QCheckBox>("Check1")->isChecked());
    QVERIFY(!rig.find<QCheckBox>("Check2")->isChecked());
    QVERIFY(rig.find<QCheckBox>("Check3")->isChecked());
    QVERIFY(rig.find<QCheckBox>("Check4")->isChecked());
    QVERIFY(rig.find<QRadioButton>("Option3")->isChecked());
    // Three characters fit the largest allowed value, 540; digitFilter shows that a fourth digit
    // is dropped.
    QCOMPARE(rig.box("Text1")->maxLength(), 3);
    QCOMPARE(rig.box("Text2")->maxLength(), 3);
    for (const char *name : {"Text4", "Text5", "Text6"})
        QVERIFY(rig.box(name)->isReadOnly());
    for (const char *name : {"Timer1", "Timer2", "Timer3"})
        QCOMPARE(rig.find<QTimer>(name)->interval(), 1000);
    QVERIFY(rig.find<QTimer>("Timer1")->isActive());
    QVERIFY(!rig.find<QTimer>("Timer2")->isActive());
    QVERIFY(!rig.find<QTimer>("Timer3")->isActive());
    QVERIFY(rig.find<QLabel>("Image1"));
    QCOMPARE(rig.window.timer().state(), TimerState::Idle);
    QVERIFY(!rig.window.timer().exitRequested());
}

void TestFrmTiming::windowIsFixedWithCloseBoxOnly() {
    WindowRig rig;
    const Qt::WindowFlags flags = rig.window.windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    // A minimum size equal to the maximum size means the window cannot be resized.
    QCOMPARE(rig.window.minimumSize(), rig.window.maximumSize());
    // showAtStart brings the window up minimised.
    rig.window.showAtStart();
    QVERIFY(rig.window.isMinimized());
}

void TestFrmTiming::fontsAndColours() {
    WindowRig rig;
    QCOMPARE(rig.window.font().pointSizeF(), 15.75);
    for (const char *name : {"Label5", "Label8", "Label9"}) {
        QLabel *l = rig.find<QLabel>(name);
        QCOMPARE(l->font().pointSizeF(), 14.25);
        QCOMPARE(l->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    }
    for (const char *name : {"Text4", "Text5", "Text6"}) {
        QLineEdit *e = rig.box(name);
        QCOMPARE(e->font().pointSizeF(), 24.0);
        QVERIFY(e->font().bold());
        QCOMPARE(e->alignment(), Qt::AlignCenter);
        QCOMPARE(e->palette().color(QPalette::Text), QColor(255, 0, 255));
        // The time boxes' background is tied to the window palette's tooltip base rather than to a
        // fixed colour.
        QCOMPARE(e->palette().color(QPalette::Base),
                 rig.window.palette().color(QPalette::ToolTipBase));
    }
    for (const char *name : {"Text1", "Text2"}) {
        QLineEdit *e = rig.box(name);
        QCOMPARE(e->font().pointSizeF(), 12.0);
        QVERIFY(e->font().bold());
        QCOMPARE(e->alignment(), Qt::AlignCenter);
        QCOMPARE(e->palette().color(QPalette::Text), QColor(255, 0, 255));
    }
    const QColor highlight = rig.window.palette().color(QPalette::Highlight);
    for (const char *name : {"Label3", "Label4", "Label7"})
        QCOMPARE(rig.find<QLabel>(name)->palette().color(QPalette::WindowText), highlight);
    for (const char *name : {"Command1", "Command2", "Command3", "Command4"})
        QCOMPARE(rig.button(name)->palette().color(QPalette::Button), QColor(255, 192, 192));
    // Group captions in the caption colour, their contents in the ordinary one.
    QCOMPARE(rig.find<QGroupBox>("Frame1")->palette().color(QPalette::WindowText), highlight);
    QCOMPARE(rig.find<QCheckBox>("Check1")->palette().color(QPalette::WindowText),
             rig.window.palette().color(QPalette::WindowText));
}

void TestFrmTiming::accessibleNamesFromLabels() {
    WindowRig rig;
    // Each value box is the buddy of the label in front of it, so the label's text names the box.
    QCOMPARE(rig.find<QLabel>("Label4")->buddy(), rig.box("Text4"));
    QCOMPARE(rig.find<QLabel>("Label3")->buddy(), rig.box("Text5"));
    QCOMPARE(rig.find<QLabel>("Label7")->buddy(), rig.box("Text6"));
    QCOMPARE(rig.find<QLabel>("Label1")->buddy(), rig.box("Text1"));
    QCOMPARE(rig.find<QLabel>("Label2")->buddy(), rig.box("Text2"));
    // The boxes sit over the blanks of their labels and leave both words visible.
    QLabel *label1 = rig.find<QLabel>("Label1");
    // Geometry is settled only once the window has been shown and exposed.
    rig.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
    const QRect text1 = rig.box("Text1")->geometry();
    const QRect spin1 = rig.find<QWidget>("UpDown1")->geometry();
    // X position where the first word of Label1's caption ends. The box must start at or after it,
    // and the spinner must end before the last word starts, measured back from the label's right
    // edge.
    const int wordsEnd =
        label1->x() + label1->fontMetrics().horizontalAdvance(QStringLiteral("定时"));
    QVERIFY(text1.left() >= wordsEnd);
    QVERIFY(spin1.right() < label1->x() + label1->width() -
                                label1->fontMetrics().horizontalAdvance(QStringLiteral("分钟")));
}

void TestFrmTiming::trayMenuItems() {
    WindowRig rig;
    QMenu *menu = rig.window.tray()->popupRight();
    QCOMPARE(menu->title(), QStringLiteral("定时报时子系统"));
    QStringList names, captions;
    QList<bool> enabled;
    for (QAction *a : menu->actions()) {
        names << a->objectName();
        captions << a->text();
        enabled << a->isEnabled();
    }
    // The program's six items, then after a separator the stage display and its board.
    QCOMPARE(names, (QStringList{"StartKey", "PauseKey", "ReKey", "StopKey", "NormalKey", "ExitKey",
                                 "", "StageKey", "StageBoardKey"}));
    QCOMPARE(captions, (QStringList{"开始定时", "暂停计时", "恢复计时", "中止定时", "正常窗口",
                                    "退出系统", "", "演讲者大屏", "讲台页与遥控"}));
    // Index six is the separator between the program's items and the stage items. A separator has
    // an empty objectName and text, which is why the lists above have empty entries there.
    QVERIFY(menu->actions().at(6)->isSeparator());
    // Only the pause, resume and stop items start disabled; everything else can be used before any
    // timing.
    QCOMPARE(enabled, (QList<bool>{true, false, false, false, true, true, true, true, true}));
}

void TestFrmTiming::digitFilter_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("boxes");
    // Column before is set directly, keys are typed one by one, and boxes counts error messages. A
    // refused character leaves the text unchanged and raises exactly one message. A full-width
    // digit becomes its ASCII digit, and blanks pass silently. A fourth digit is cut by maxLength
    // with no message.
    QTest::newRow("letter refused") << "1"
                                    << "a"
                                    << "1" << 1;
    QTest::newRow("point refused") << "1"
                                   << "."
                                   << "1" << 1;
    QTest::newRow("minus refused") << ""
                                   << "-"
                                   << "" << 1;
    QTest::newRow("full-width digit taken as the digit") << ""
                                                         << "５"
                                                         << "5" << 0;
    QTest::newRow("digits pass") << ""
                                 << "540"
                                 << "540" << 0;
    QTest::newRow("blank passes") << "1"
                                  << " 5"
                                  << "1 5" << 0;
    QTest::newRow("digits up to three") << ""
                                        << "9999"
                                        << "999" << 0;
}

void TestFrmTiming::digitFilter() {
    QFETCH(QString, before);
    QFETCH(QString, keys);
    // Both setting boxes share the filter, so each row runs against each box, with a fresh rig so
    // messages do not add up.
    for (const char *name : {"Text1", "Text2"}) {
        WindowRig rig;
        QLineEdit *box = rig.box(name);
        box->setText(before);
        typeText(box, keys);
        QTEST(box->text(), "after");
        QTEST(int(rig.boxes.shown.size()), "boxes");
        for (const FakeMessageBoxes::Shown &shown : rig.boxes.shown) {
            QCOMPARE(shown.icon, MessageBoxes::Icon::Critical);
            QCOMPARE(shown.title, QStringLiteral("错误！"));
            QCOMPARE(shown.text, QStringLiteral("请输入“1～540”之间的数字！"));
            QVERIFY(shown.question);  // Yes and No
        }
    }
}

// Text from an input method or a paste is held to what the key filter lets through.
void TestFrmTiming::textFromOtherRoads_data() {
    QTest::addColumn<bool>("pasted");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("boxes");
    // Each row starts from "5" with the cursor at the end after setText, so accepted text is
    // appended: "１２" becomes "512". Words or a decimal point reject the whole insert, leave "5"
    // and raise one message.
    QTest::newRow("input method, full-width") << false << "１２"
                                              << "512" << 0;
    QTest::newRow("input method, words") << false << "十二"
                                         << "5" << 1;
    QTest::newRow("paste, digits") << true << "12"
                                   << "512" << 0;
    QTest::newRow("paste, full-width") << true << "３０"
                                       << "530" << 0;
    QTest::newRow("paste, point") << true << "1.5"
                                  << "5" << 1;
}

void TestFrmTiming::textFromOtherRoads() {
    QFETCH(bool, pasted);
    QFETCH(QString, text);
    for (const char *name : {"Text1", "Text2"}) {
        WindowRig rig;
        QLineEdit *box = rig.box(name);
        box->setText(QStringLiteral("5"));
        box->setFocus();
        if (pasted) {
            QGuiApplication::clipboard()->setText(text);
            // Ctrl+V reaches QLineEdit's own paste handling, which reads the clipboard text set on
            // the line above.
            QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        } else {
            // A commit-only input method event, with no preedit text, inserts text the way an
            // input method finishes a word.
            QInputMethodEvent commit;
            commit.setCommitString(text);
            QApplication::sendEvent(box, &commit);
        }
        QTEST(box->text(), "after");
        QTEST(int(rig.boxes.shown.size()), "boxes");
        for (const FakeMessageBoxes::Shown &shown : rig.boxes.shown)
            QCOMPARE(shown.text, QStringLiteral("请输入“1～540”之间的数字！"));
    }
}

// Keys as the X server delivers them: Delete comes with the control character 127.
void TestFrmTiming::controlKeysAndShortcutsPassSilently_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("after");
    // Column cursor is where the key acts within "15". Delete at 0 removes the 1, and Backspace at
    // 2 removes the 5. Escape and Ctrl+Shift+A leave the text as it is.
    QTest::newRow("delete") << int(Qt::Key_Delete) << int(Qt::NoModifier) << "\x7f" << 0 << "5";
    QTest::newRow("backspace") << int(Qt::Key_Backspace) << int(Qt::NoModifier) << "\b" << 2 << "1";
    QTest::newRow("escape") << int(Qt::Key_Escape) << int(Qt::NoModifier) << "\x1b" << 2 << "15";
    QTest::newRow("ctrl+shift+a") << int(Qt::Key_A) << int(Qt::ControlModifier | Qt::ShiftModifier)
                                  << "A" << 2 << "15";
}

void TestFrmTiming::controlKeysAndShortcutsPassSilently() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(int, cursor);
    WindowRig rig;
    QLineEdit *box = rig.box("Text1");
    box->setText(QStringLiteral("15"));
    box->setCursorPosition(cursor);
    QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
    QApplication::sendEvent(box, &press);
    QTEST(box->text(), "after");
    // None of these keys may raise a message, even though each carries text that is not a digit.
    QCOMPARE(rig.boxes.shown.size(), 0);
}

void TestFrmTiming::blanksAreReadAtStart() {
    WindowRig rig;
    QLineEdit *text1 = rig.box("Text1");
    text1->selectAll();
    QTest::keyClick(text1, Qt::Key_Backspace);
    QTest::keyClicks(text1, "1 5");
    // The blank typed between the digits is kept, and no message appears.
    QCOMPARE(text1->text(), QStringLiteral("1 5"));
    QVERIFY(rig.boxes.shown.isEmpty());
    rig.click("Command1");
    // Starting reads "1 5" as fifteen minutes: 15 × 60 = 900 seconds.
    QCOMPARE(int(rig.window.timer().totalSeconds()), 900);
}

void TestFrmTiming::emptyLimitStartsAtZero() {
    WindowRig rig;
    rig.box("Text1")->clear();
    rig.click("Command1");
    // An empty limit starts a timing of zero seconds. After one tick the rest label switches to
    // the overtime caption, and the rest box shows the one second past the limit.
    QCOMPARE(int(rig.window.timer().totalSeconds()), 0);
    rig.runTicks(1);
    QCOMPARE(rig.find<QLabel>("Label3")->text(), QStringLiteral("超 过 时 间"));
    QCOMPARE(rig.box("Text5")->text(), QStringLiteral("00:00:01"));
}

void TestFrmTiming::spinnerBounds_data() {
    QTest::addColumn<QString>("spinner");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("ups");
    QTest::addColumn<int>("downs");
    QTest::addColumn<QString>("result");
    // Each row sets the box text, clicks up ups times and then down downs times. " 15" plus one
    // gives "16", and "539" plus three stops at "540". "1" minus three stops at "0". A typed "999"
    // minus one is held to 540 first, giving "539". An empty box counts from 0, so two ups give
    // "2".
    QTest::newRow("from the start-up text") << "UpDown1"
                                            << "Text1"
                                            << " 15" << 1 << 0 << "16";
    QTest::newRow("never above 540") << "UpDown1"
                                     << "Text1"
                                     << "539" << 3 << 0 << "540";
    QTest::newRow("never below 0") << "UpDown1"
                                   << "Text1"
                                   << "1" << 0 << 3 << "0";
    QTest::newRow("above 540 typed") << "UpDown2"
                                     << "Text2"
                                     << "999" << 0 << 1 << "539";
    QTest::newRow("empty box") << "UpDown2"
                               << "Text2"
                               << "" << 2 << 0 << "2";
    QTest::newRow("advance down") << "UpDown2"
                                  << "Text2"
                                  << " 3" << 0 << 1 << "2";
}

void TestFrmTiming::spinnerBounds() {
    QFETCH(QString, spinner);
    QFETCH(QString, box);
    QFETCH(QString, start);
    QFETCH(int, ups);
    QFETCH(int, downs);
    WindowRig rig;
    auto *updown = rig.window.findChild<UpDownButtons *>(spinner);
    QVERIFY(updown);
    QLineEdit *edit = rig.window.findChild<QLineEdit *>(box);
    edit->setText(start);
    rig.window.show();
    for (int i = 0; i < ups; ++i)
        QTest::mouseClick(updown->upButton(), Qt::LeftButton);
    for (int i = 0; i < downs; ++i)
        QTest::mouseClick(updown->downButton(), Qt::LeftButton);
    QTEST(edit->text(), "result");
}

void TestFrmTiming::enabledStatesThroughStartPauseStop() {
    WindowRig rig;
    rig.window.show();
    // Returns 1 when all the groups and the sampled controls are enabled, 0 when all are disabled,
    // and -1 for any mix. A single compare then catches a control that did not follow its group.
    auto settingsOn = [&] {
        const bool on = rig.find<QGroupBox>("Frame1")->isEnabled();
        // Everything in the groups follows them.
        for (const char *name : {"Frame2", "Frame3"})
            if (rig.find<QGroupBox>(name)->isEnabled() != on)
                return -1;
        for (const char *name : {"Text1", "Text2", "UpDown1", "UpDown2", "Check1", "Option1"})
            if (rig.find<QWidget>(name)->isEnabled() != on)
                return -1;
        return on ? 1 : 0;
    };
    QCOMPARE(settingsOn(), 1);

    rig.click("Command1");
    QVERIFY(!rig.button("Command1")->isEnabled());
    QVERIFY(rig.button("Command2")->isEnabled());
    QVERIFY(rig.button("Command3")->isEnabled());
    QCOMPARE(settingsOn(), 0);
    QVERIFY(rig.find<QTimer>("Timer2")->isActive());
    QCOMPARE(rig.find<QLabel>("Label8")->text(), QStringLiteral("计时开始于："));
    QCOMPARE(rig.find<QLabel>("Label9")->text(), QStringLiteral("【14:05:09】"));

    rig.click("Command3");
    // A paused timing swaps Timer2 for Timer3, and the pause button's caption turns into the
    // resume caption.
    QCOMPARE(rig.button("Command3")->text(), QStringLiteral("恢复计时"));
    QVERIFY(!rig.find<QTimer>("Timer2")->isActive());
    QVERIFY(rig.find<QTimer>("Timer3")->isActive());
    QVERIFY(!rig.item("PauseKey")->isEnabled());
    QVERIFY(rig.item("ReKey")->isEnabled());

    rig.click("Command3");
    QCOMPARE(rig.button("Command3")->text(), QStringLiteral("暂停计时"));
    QVERIFY(rig.find<QTimer>("Timer2")->isActive());
    QVERIFY(!rig.find<QTimer>("Timer3")->isActive());

    rig.runTicks(2);
    // The next question, the stop confirmation, is answered Yes.
    rig.boxes.answers = {true};
    rig.click("Command2");
    QVERIFY(rig.button("Command1")->isEnabled());
    QVERIFY(!rig.button("Command2")->isEnabled());
    QVERIFY(!rig.button("Command3")->isEnabled());
    QCOMPARE(settingsOn(), 1);
    QVERIFY(!rig.find<QTimer>("Timer2")->isActive());
    QVERIFY(!rig.find<QTimer>("Timer3")->isActive());
    QCOMPARE(rig.find<QLabel>("Label9")->text(), QString());
    // After the stop, the elapsed box keeps the last count of two ticks. The tray tip is reset to
    // zero, and the last call to the wave player closes it.
    QCOMPARE(rig.box("Text4")->text(), QStringLiteral("00:00:02"));
    QCOMPARE(rig.window.tray()->tip(), QStringLiteral("晷衡会议报时系统 00:00:00"));
    QCOMPARE(rig.wave.calls.last(), QStringLiteral("close"));
}

void TestFrmTiming::stopAnsweredNoKeepsCounting() {
    WindowRig rig;
    rig.click("Command1");
    rig.runTicks(3);
    rig.boxes.answers = {false};
    rig.click("Command2");
    // Answered No, the single question closes and Timer2 keeps running. Three ticks plus one more
    // show 00:00:04.
    QCOMPARE(rig.boxes.shown.size(), 1);
    QVERIFY(rig.find<QTimer>("Timer2")->isActive());
    rig.runTicks(1);
    QCOMPARE(rig.box("Text4")->text(), QStringLiteral("00:00:04"));
}

// While the stop question is open no tick runs: the clock display stands still and no second
// is counted. Answered No, the next tick counts the seconds the question took.
// "中止定时" chosen in a StatusNotifierItem host's menu during a flash reaches the program as a
// queued call: its question opens only once the flash is over.
void TestFrmTiming::trayStopDuringAHoldWaitsForItsEnd() {
    WindowRig rig;
    rig.click("Command1");
    rig.runTicks(2);
    auto *tray = rig.find<TrayPresence>("cSysTray1");
    QAction *stop = nullptr;
    for (QAction *a : tray->iconMenu()->actions())
        if (a->text() == QStringLiteral("中止定时"))
            stop = a;
    QVERIFY(stop);
    rig.boxes.answers = {true};
    // While the gate is held, processEvents delivers the queued trigger, yet no question opens and
    // Timer2 keeps running.
    HoldGate::begin();
    QMetaObject::invokeMethod(stop, "trigger", Qt::QueuedConnection);
    QCoreApplication::processEvents();
    QCOMPARE(rig.boxes.shown.size(), 0);
    QVERIFY(rig.find<QTimer>("Timer2")->isActive());
    // Ending the hold does not open the question synchronously. It comes on a later pass of the
    // event loop, which QTRY_COMPARE spins until the count reaches one; the accepted stop has then
    // stopped Timer2.
    HoldGate::end();
    QCOMPARE(rig.boxes.shown.size(), 0);
    QTRY_COMPARE(rig.boxes.shown.size(), 1);
    QVERIFY(!rig.find<QTimer>("Timer2")->isActive());
}

void TestFrmTiming::openBoxHoldsTheTicks() {
    WindowRig rig;
    rig.click("Command1");
    rig.runTicks(3);
    // Refreshes Label5 from the wall clock, so clockText is the value from before the question
    // opens.
    rig.window.clockTick();
    const QString clockText = rig.find<QLabel>("Label5")->text();
    QString elapsedWhileOpen;
    // Runs while the question is open. Five seconds pass on both clocks and both timers fire, yet
    // the elapsed box must still read 00:00:03 afterwards.
    rig.boxes.whileOpen = [&] {
        for (int i = 0; i < 5; ++i) {
            rig.clock.now += 1000;
            rig.wall.time = rig.wall.time.addSecs(1);
            fire(rig.find<QTimer>("Timer1"));
            fire(rig.find<QTimer>("Timer2"));
        }
        elapsedWhileOpen = rig.box("Text4")->text();
    };
    rig.boxes.answers = {false};
    rig.click("Command2");
    QCOMPARE(elapsedWhileOpen, QStringLiteral("00:00:03"));
    QCOMPARE(rig.find<QLabel>("Label5")->text(), clockText);
    rig.boxes.whileOpen = nullptr;
    // 3 counted seconds + 5 spent in the question + 1 now = 9, so the held seconds are caught up
    // at the first tick after the box closes.
    rig.clock.now += 1000;
    fire(rig.find<QTimer>("Timer2"));
    QCOMPARE(rig.box("Text4")->text(), QStringLiteral("00:00:09"));
    rig.wall.time = rig.wall.time.addSecs(1);
    fire(rig.find<QTimer>("Timer1"));
    QVERIFY(rig.find<QLabel>("Label5")->text() != clockText);
}

void TestFrmTiming::trayItemsRunTheCommands() {
    WindowRig rig;
    rig.item("StartKey")->trigger();
    QCOMPARE(rig.window.timer().state(), TimerState::Running);
    // A running timing enables only the pause and stop items; after the stop, only the start item
    // is enabled.
    QCOMPARE(QList<bool>({rig.item("StartKey")->isEnabled(), rig.item("PauseKey")->isEnabled(),
                          rig.item("ReKey")->isEnabled(), rig.item("StopKey")->isEnabled()}),
             (QList<bool>{false, true, false, true}));
    // Starting again from the menu while a timing runs does nothing.
    rig.runTicks(4);
    rig.window.startFromMenu();
    QCOMPARE(rig.box("Text4")->text(), QStringLiteral("00:00:04"));

    rig.item("PauseKey")->trigger();
    QCOMPARE(rig.window.timer().state(), TimerState::Paused);
    rig.item("ReKey")->trigger();
    QCOMPARE(rig.window.timer().state(), TimerState::Running);
    rig.boxes.answers = {true};
    rig.item("StopKey")->trigger();
    QCOMPARE(rig.window.timer().state(), TimerState::Idle);
    QCOMPARE(QList<bool>({rig.item("StartKey")->isEnabled(), rig.item("PauseKey")->isEnabled(),
                          rig.item("ReKey")->isEnabled(), rig.item("StopKey")->isEnabled()}),
             (QList<bool>{true, false, false, false}));

    rig.window.showMinimized();
    // NormalKey brings a minimised window back to a visible, normal one.
    rig.item("NormalKey")->trigger();
    QVERIFY(!rig.window.isMinimized());
    QVERIFY(rig.window.isVisible());
}

void TestFrmTiming::clockTick() {
    WindowRig rig;
    rig.window.show();
    rig.wall.time = QDateTime(QDate(2026, 3, 14), QTime(9, 5, 7));
    rig.click("Command1");
    rig.runTicks(3);
    rig.window.clockTick();
    // The system's short date: the tests run under C.UTF-8 (zh_CN.UTF-8 also known here).
    const QHash<QString, QString> shortDates = {{"C", "14 Mar 2026"}, {"zh_CN", "2026/3/14"}};
    const QString locale = QLocale::system().name();
    QVERIFY2(shortDates.contains(locale), qPrintable(locale));
    // Label5 shows the system short date, then the wall time in brackets.
    QCOMPARE(rig.find<QLabel>("Label5")->text(),
             shortDates.value(locale) + QStringLiteral("【09:05:07】"));
    // With the window shown and not minimised the title is the fixed name; the tray tip carries
    // the elapsed time after three ticks.
    QCOMPARE(rig.window.windowTitle(), QStringLiteral("晷衡会议报时系统"));
    QCOMPARE(rig.window.tray()->tip(), QStringLiteral("晷衡会议报时系统 00:00:03"));
    // A clock tick alone does not quit when no exit has been asked for.
    QCOMPARE(rig.quitCount, 0);
}

void TestFrmTiming::minimisedWindowLeavesTheTaskBarOnlyWithATray() {
    // Runs once with a notification area and once without. With one, the minimised window is
    // hidden at the next clock tick; without one, it stays visible in the task bar.
    for (const bool tray : {true, false}) {
        WindowRig rig;
        rig.window.trayPresent = tray;
        rig.window.showAtStart();
        rig.window.clockTick();
        QCOMPARE(rig.window.isVisible(), !tray);
        // Minimised, the caption is the elapsed time.
        QCOMPARE(rig.window.windowTitle(), QStringLiteral("00:00:00"));
        // RestoreWindow shows the window again, but the title returns to the program name only at
        // the next clock tick.
        rig.window.tray()->RestoreWindow();
        QVERIFY(rig.window.isVisible());
        QCOMPARE(rig.window.windowTitle(), QStringLiteral("00:00:00"));
        rig.window.clockTick();
        QCOMPARE(rig.window.windowTitle(), QStringLiteral("晷衡会议报时系统"));
    }
    // Hidden in the notification area when that goes away: back to the task bar, minimised.
    WindowRig rig;
    rig.window.trayPresent = true;
    rig.window.showAtStart();
    rig.window.clockTick();
    QVERIFY(rig.window.isHidden());
    // The area's disappearance is noticed at the next clock tick, which brings the hidden window
    // back minimised.
    rig.window.trayPresent = false;
    rig.window.clockTick();
    QVERIFY(rig.window.isVisible());
    QVERIFY(rig.window.isMinimized());
}

void TestFrmTiming::exitAtTheNextClockTick() {
    WindowRig rig;
    rig.click("Command1");
    rig.runTicks(2);
    // The exit item asks no question and does not quit at once; the quit handler runs at the next
    // clockTick.
    rig.item("ExitKey")->trigger();
    QCOMPARE(rig.quitCount, 0);
    QVERIFY(rig.boxes.shown.isEmpty());
    rig.window.clockTick();
    QCOMPARE(rig.quitCount, 1);
    // The labels and the tip are refreshed before the end.
    QCOMPARE(rig.window.tray()->tip(), QStringLiteral("晷衡会议报时系统 00:00:02"));
}

void TestFrmTiming::flashShowsAndMinimisesThreeTimes() {
    for (const bool minimised : {true, false}) {
        WindowRig rig;
        if (minimised)
            rig.window.showMinimized();
        else
            rig.window.show();
        QStringList seen;
        // Logs every hold the flash makes, together with the window's state at that moment.
        rig.waiter.onHold = [&](qint64 ms) {
            seen << QStringLiteral("%1 %2 %3")
                        .arg(ms)
                        .arg(rig.window.isMinimized() ? "minimised" : "normal")
                        .arg(rig.window.isVisible() ? "visible" : "hidden");
        };
        const qint64 before = rig.clock.now;
        rig.window.flashForm();
        const QString shown = QStringLiteral("1000 normal visible");
        const QString down = QStringLiteral("500 minimised visible");
        // Three cycles of 1000 ms shown and 500 ms minimised give 3 × 1500 = 4500 ms on the fake
        // clock. The window ends in whatever state it started in.
        QCOMPARE(seen, (QStringList{shown, down, shown, down, shown, down}));
        QCOMPARE(rig.clock.now - before, 4500);
        QCOMPARE(rig.window.isMinimized(), minimised);
    }
}

// A Wayland program cannot bring back a window it minimised: the "off" halves unmap the window,
// and a window found minimised (as Timing starts) ends shown rather than lost.
void TestFrmTiming::flashOnWaylandUnmapsAndEndsShown() {
    // Forces the unmap behaviour whatever the platform. The scope guard clears it even when a
    // QCOMPARE returns early, so later tests get the usual behaviour.
    WindowFlash::setPlatformOffForTests(WindowFlash::Off::Unmap);
    auto restore = qScopeGuard([] { WindowFlash::clearPlatformOffForTests(); });
    WindowRig rig;
    rig.window.showMinimized();
    QStringList seen;
    rig.waiter.onHold = [&](qint64 ms) {
        seen << QStringLiteral("%1 %2 %3")
                    .arg(ms)
                    .arg(rig.window.isMinimized() ? "minimised" : "normal")
                    .arg(rig.window.isVisible() ? "visible" : "hidden");
    };
    rig.window.flashForm();
    const QString shown = QStringLiteral("1000 normal visible");
    // The off halves hide the window instead of minimising it. The window ends visible and not
    // minimised, though it started minimised.
    const QString down = QStringLiteral("500 normal hidden");
    QCOMPARE(seen, (QStringList{shown, down, shown, down, shown, down}));
    QVERIFY(rig.window.isVisible());
    QVERIFY(!rig.window.isMinimized());
}

// A notice plays its clip through the program's player and flashes with the real window.
void TestFrmTiming::noticesSoundThroughThePlayer() {
    WindowRig rig;
    // A one-minute limit with advance 0 and Option1 selected: over 60 ticks the player is closed,
    // opened and played for the advance clip, then again for the time-up clip.
    rig.box("Text1")->setText(QStringLiteral("1"));
    rig.box("Text2")->setText(QStringLiteral("0"));
    rig.find<QRadioButton>("Option1")->setChecked(true);
    rig.click("Command1");
    rig.runTicks(60);
    const QString advance = kAppDir + QStringLiteral("advance1.wav");
    const QString timeUp = kAppDir + QStringLiteral("already1.wav");
    QCOMPARE(rig.wave.calls,
             (QStringList{"close", "open:" + advance, "play", "close", "open:" + timeUp, "play"}));
    // Two flashes of 4.5 s each.
    QCOMPARE(rig.waiter.holds.size(), 12);
    QCOMPARE(rig.box("Text4")->text(), QStringLiteral("00:01:00"));
    // The seconds the flashes held are counted at the next tick.
    rig.clock.now += 1000;
    rig.window.timer().RunningTick();
    // The two 4.5 s flashes moved the fake clock 9 s and this tick adds 1 s, so elapsed is 60 + 10
    // s. Past the one-minute limit, the rest box shows 10 s over.
    QCOMPARE(rig.box("Text4")->text(), QStringLiteral("00:01:10"));
    QCOMPARE(rig.box("Text5")->text(), QStringLiteral("00:00:10"));
    QCOMPARE(rig.find<QLabel>("Label3")->text(), QStringLiteral("超 过 时 间"));
}

void TestFrmTiming::helpFromButtonAndBareSurface() {
    WindowRig rig;
    rig.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
    rig.click("Command4");
    QCOMPARE(rig.helpCount, 1);
    // Right button on the window's own surface, between the controls.
    QPoint bare(2, 2);
    // The point is checked to have no child, so the press lands on the window itself.
    QVERIFY(!rig.window.childAt(bare));
    QTest::mousePress(&rig.window, Qt::RightButton, {}, bare);
    QCOMPARE(rig.helpCount, 2);
    // Not on a control, and not with the left button.
    QTest::mousePress(rig.box("Text4"), Qt::RightButton);
    QTest::mousePress(&rig.window, Qt::LeftButton, {}, bare);
    QCOMPARE(rig.helpCount, 2);
}

void TestFrmTiming::closeBoxMinimises() {
    WindowRig rig;
    rig.window.trayPresent = true;
    rig.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
    // close() returns false because the close event is refused. The window minimises instead, and
    // with a tray present no menu pops up.
    QVERIFY(!rig.window.close());
    QVERIFY(rig.window.isMinimized());
    QVERIFY(!rig.window.findChild<QMenu *>("Popup_right")->isVisible());
    rig.window.clockTick();
    // The next clock tick hides the minimised window and sets the elapsed time as its title.
    QVERIFY(!rig.window.isVisible());
    QCOMPARE(rig.window.windowTitle(), QStringLiteral("00:00:00"));
}

// Without a notification area the close box minimises and also offers the icon's menu, so
// "退出系统" stays within reach.
void TestFrmTiming::closeBoxOffersTheMenuWithoutATray() {
    WindowRig rig;
    rig.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
    QVERIFY(!rig.window.close());
    QVERIFY(rig.window.isMinimized());
    QMenu *menu = rig.window.findChild<QMenu *>("Popup_right");
    QVERIFY(menu->isVisible());
    // Exit chosen from the offered menu takes effect at the next clock tick, as with the tray
    // item.
    rig.item("ExitKey")->trigger();
    rig.window.clockTick();
    QCOMPARE(rig.quitCount, 1);
}

// The box keeps the window above the others while ticked; the window stays shown throughout.
void TestFrmTiming::alwaysOnTopFollowsTheBox() {
    WindowRig rig;
    rig.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
    auto *box = rig.find<QCheckBox>("AlwaysOnTop");
    QVERIFY(!box->isChecked());
    QVERIFY(!(rig.window.windowFlags() & Qt::WindowStaysOnTopHint));
    box->click();
    // In Qt, changing window flags hides a widget until it is shown again, so the isVisible checks
    // make sure the window was brought back each time.
    QVERIFY(rig.window.windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(rig.window.isVisible());
    // The window's own hints are kept.
    QVERIFY(rig.window.windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!(rig.window.windowFlags() & Qt::WindowMinimizeButtonHint));
    box->click();
    QVERIFY(!(rig.window.windowFlags() & Qt::WindowStaysOnTopHint));
    QVERIFY(rig.window.isVisible());
}

void TestFrmTiming::stageDisplayFromTheTrayClosesWithEsc() {
    WindowRig rig;
    // StageKey opens the stage display full screen, and the OpenStage toggle button is checked to
    // match.
    rig.item("StageKey")->trigger();
    StageDisplay *stage = rig.window.stageDisplay();
    QVERIFY(stage);
    QVERIFY(QTest::qWaitForWindowExposed(stage));
    QVERIFY(stage->isFullScreen());
    QCOMPARE(stage->windowTitle(), QStringLiteral("演讲者大屏"));
    QVERIFY(rig.button("OpenStage")->isChecked());
    rig.click("Command1");
    rig.runTicks(1);
    // With the default 15-minute limit one tick leaves 00:14:59. QTRY_COMPARE spins the event loop
    // until the stage shows it.
    QTRY_COMPARE(stage->findChild<QLabel *>("StageFigure")->text(), QStringLiteral("00:14:59"));
    QCOMPARE(stage->findChild<QLabel *>("StagePhase")->text(), QStringLiteral("计时中"));
    // Esc closes the stage and also unchecks OpenStage, keeping the button and the window in step.
    QTest::keyClick(stage, Qt::Key_Escape);
    QVERIFY(!stage->isVisible());
    QVERIFY(!rig.button("OpenStage")->isChecked());
    // The button opens it again, and closes it.
    rig.button("OpenStage")->click();
    QVERIFY(stage->isVisible());
    rig.button("OpenStage")->click();
    QVERIFY(!stage->isVisible());
}

// During a flash the stage lights up in the "on" halves and never hides.
void TestFrmTiming::stageDisplayMirrorsTheFlashAndStaysShown() {
    WindowRig rig;
    rig.window.show();
    rig.window.toggleStageDisplay();
    StageDisplay *stage = rig.window.stageDisplay();
    QVERIFY(QTest::qWaitForWindowExposed(stage));
    QList<bool> lit, shown;
    // Samples the stage view's lit flag and the stage's visibility at each hold of the flash.
    rig.waiter.onHold = [&](qint64) {
        lit << rig.window.stage().view().flashLit;
        shown << stage->isVisible();
    };
    rig.window.flashForm();
    QCOMPARE(lit, (QList<bool>{true, false, true, false, true, false}));
    QCOMPARE(shown, (QList<bool>{true, true, true, true, true, true}));
    // Once the flash is over, the stage view no longer reports flashing.
    QVERIFY(!rig.window.stage().view().flashing);
}

// QTEST_MAIN creates the application object the widgets need and runs every slot. The moc include
// supplies the meta-object for the Q_OBJECT class defined in this .cpp file.
QTEST_MAIN(TestFrmTiming)
#include "tst_frmtiming.moc"
