/*
 * Builds the timing window and drives it. Its buttons, tray items and the remote page's commands
 * all go to MeetingTimer (m_timer), which calls back through the setters here to change texts,
 * enabled states and ticks. Every setter that affects what the stage shows calls scheduleStage.
 * That folds any number of changes into one queued flushStage, which rebuilds StageFacts from the
 * timer and the widgets' texts and hands them to the model and the service. Three one-second
 * QTimers drive the clock, running and paused ticks, and all three skip while a message box is
 * open. Remote commands are checked against the same buttons, so a phone can do only what the
 * window currently allows.
 */
#include "frmtiming.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

#include "gaplabel.h"
#include "shared/audio/clipplayer.h"
#include "shared/audio/wallclock.h"
#include "shared/desktop/help.h"
#include "shared/desktop/messageboxes.h"
#include "shared/desktop/programsetup.h"
#include "shared/desktop/traypresence.h"
#include "shared/desktop/typedentry.h"
#include "shared/desktop/updownbuttons.h"
#include "shared/desktop/windowflash.h"
#include "stageboard.h"
#include "stagedisplay.h"

namespace {

const QString kFace = QStringLiteral("宋体");
const QString kLoadCaption = QStringLiteral("晷衡系统—会议报时系统 5.0");
const QString kShownCaption = QStringLiteral("晷衡会议报时系统");
const QString kTipPrefix = QStringLiteral("晷衡会议报时系统 ");
// Shown both by the key filter and by TypedEntry, so every way of entering a wrong character gets
// the same message.
const QString kDigitError = QStringLiteral("请输入“1～540”之间的数字！");
const QString kDigitErrorTitle = QStringLiteral("错误！");
const QString kSpinnerTip = QStringLiteral("上(下)按扭增(减)±1");

// Used both for the labels' gap and for placing the spinners, so the two stay in step.
const int kSpinnerWidth = 18;
const QColor kBlue(0, 0, 255);
const QColor kMagenta(255, 0, 255);
const QColor kPaleRed(255, 192, 192);

// A colour for the enabled control; a disabled one keeps the system's greyed look.
void setTextColour(QWidget *w, QPalette::ColorRole role, const QColor &colour) {
    QPalette p = w->palette();
    p.setColor(QPalette::Active, role, colour);
    p.setColor(QPalette::Inactive, role, colour);
    w->setPalette(p);
}

QLabel *makeLabel(QWidget *parent, const char *name, const QString &text, const QString &tip) {
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setToolTip(tip);
    return label;
}

// A large read-only time display: magenta figures on the tooltip background.
QLineEdit *makeDisplay(QWidget *parent, const char *name, const QString &tip) {
    // Starts at 00:00:00 and is written only through the show* setters.
    auto *box = new QLineEdit(QStringLiteral("00:00:00"), parent);
    box->setObjectName(QLatin1String(name));
    box->setToolTip(tip);
    box->setReadOnly(true);
    box->setAlignment(Qt::AlignCenter);
    box->setFont(suiteFont(kFace, 24, true));
    QPalette p = box->palette();
    // The box's background takes the palette's tooltip background.
    p.setColor(QPalette::Base, p.color(QPalette::ToolTipBase));
    p.setColor(QPalette::Text, kMagenta);
    box->setPalette(p);
    const QFontMetrics fm(box->font());
    // Measured on one more hour digit than the start text, plus 16 px for the frame.
    box->setMinimumWidth(fm.horizontalAdvance(QStringLiteral("000:00:00")) + 16);
    box->setMinimumHeight(fm.height() + 12);
    return box;
}

// A lengths box: at most three characters, 宋体 12 bold magenta, centred.
QLineEdit *makeLengthBox(QWidget *parent, const char *name, const QString &tip) {
    auto *box = new QLineEdit(parent);
    box->setObjectName(QLatin1String(name));
    box->setToolTip(tip);
    // Three characters at most. The input-method hint only suggests digits; the key filter and
    // TypedEntry do the refusing.
    box->setMaxLength(3);
    box->setAlignment(Qt::AlignCenter);
    box->setFont(suiteFont(kFace, 12, true));
    box->setInputMethodHints(Qt::ImhDigitsOnly);
    setTextColour(box, QPalette::Text, kMagenta);
    return box;
}

QPushButton *makeButton(QWidget *parent, const char *name, const QString &text,
                        const QString &tip) {
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(tip);
    QPalette p = button->palette();
    p.setColor(QPalette::Button, kPaleRed);  // pale red also while unavailable
    button->setPalette(p);
    // Without this the Button colour is not painted behind the button.
    button->setAutoFillBackground(true);
    return button;
}

}  // namespace

// m_timer is given the window itself and calls back into it, so the widgets must exist before
// initialise runs below. The service is created first, on the model m_stage, so flushStage can
// refresh it from the start.
FrmTiming::FrmTiming(ClipPlayer &player, MessageBoxes &boxes, MonotonicClock &clock,
                     WallClock &wallClock, const QString &appDir, const QIcon &icon,
                     QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_player(player),
      m_boxes(boxes),
      m_wallClock(wallClock),
      m_timer(*this, clock, wallClock, m_boxes, appDir),
      m_showHelp([] { ShowHelp(); }),
      m_quit([] { QCoreApplication::exit(0); }) {
    setObjectName(QStringLiteral("FrmTiming"));
    setWindowTitle(kLoadCaption);
    setWindowIcon(icon);
    setFont(suiteFont(kFace, 15.75));
    m_stageService = new StageService(m_stage, *this, clock, this);
    buildControls(appDir);
    buildTray(icon);

    // Start-up, in the order the window loads.
    m_text1->setText(QStringLiteral(" 15"));
    m_text2->setText(QStringLiteral(" 3"));
    // Only start is offered at start-up; pause and stop wait for the timer to enable them.
    m_command2->setEnabled(false);
    m_command3->setEnabled(false);
    // All three tick once a second. Only the clock tick starts here; the timer switches the other
    // two through setRunningTickOn and setPausedTickOn.
    for (QTimer *t : {m_timer1, m_timer2, m_timer3})
        t->setInterval(1000);
    m_timer1->start();
    // Runs last, once every widget it writes to exists.
    m_timer.initialise();

    // Fixed to the layout's size hint, so the window cannot be resized.
    setFixedSize(sizeHint());
}

FrmTiming::~FrmTiming() {
    // The pages and the display go before the model they show.
    if (m_stageService)
        m_stageService->stop();
    // The display is a child, and children are deleted only by ~QWidget, which runs after members
    // such as m_stage are gone. Deleting it here keeps it from outliving the model it shows.
    delete m_stageDisplay;
}

void FrmTiming::buildControls(const QString &appDir) {
    const QFont small = suiteFont(kFace, 14.25);
    const QColor highlight = palette().color(QPalette::Highlight);

    // Top band: the clock, the emblem and the start time.
    m_label5 = makeLabel(this, "Label5", QStringLiteral("系 统 时 间"), QStringLiteral("系统时间"));
    m_image1 = new QLabel(this);
    m_image1->setObjectName(QStringLiteral("Image1"));
    m_image1->setFixedSize(64, 64);
    m_image1->setAlignment(Qt::AlignCenter);
    // Read from the program folder; if the file is missing the label stays empty.
    const QPixmap emblem(appDir + QStringLiteral("icons/timing-emblem.png"));
    if (!emblem.isNull())
        m_image1->setPixmap(emblem.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    m_label8 = makeLabel(this, "Label8", QString(), QStringLiteral("开始计时时间"));
    m_label9 = makeLabel(this, "Label9", QString(), QStringLiteral("开始计时时间"));
    for (QLabel *l : {m_label5, m_label8, m_label9}) {
        l->setFont(small);
        setTextColour(l, QPalette::WindowText, kBlue);
    }
    const QFontMetrics smallMetrics(small);
    // Sized for a full date and time up front, so the label does not change width as the seconds
    // change.
    m_label5->setMinimumWidth(
        smallMetrics.horizontalAdvance(QStringLiteral("2026/12/31【00:00:00】")) + 8);
    m_label8->setMinimumWidth(smallMetrics.horizontalAdvance(QStringLiteral("计时开始于：")) + 4);
    m_label9->setMinimumWidth(smallMetrics.horizontalAdvance(QStringLiteral("【00:00:00】")) + 4);
    // Right-aligned so the caption sits against the start time beside it.
    m_label8->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // Middle band: elapsed left, rest centre, paused right.
    m_label4 = makeLabel(this, "Label4", QStringLiteral("已 用 时 间"),
                         QStringLiteral("已用时间（时：分：秒）"));
    m_label3 = makeLabel(this, "Label3", QStringLiteral("剩 余 时 间"),
                         QStringLiteral("剩余时间（时：分：秒），当已用时间超过全程时间后，"
                                        "剩余时间将显示为超过时间。"));
    m_label7 = makeLabel(this, "Label7", QStringLiteral("暂 停 时 间"),
                         QStringLiteral("暂停时间累计（时：分：秒）"));
    m_text4 = makeDisplay(this, "Text4", QStringLiteral("已用时间累计"));
    m_text5 = makeDisplay(this, "Text5", QStringLiteral("剩余时间或超过时间累计"));
    m_text6 = makeDisplay(this, "Text6", QStringLiteral("暂停时间累计"));
    for (QLabel *l : {m_label4, m_label3, m_label7}) {
        l->setAlignment(Qt::AlignCenter);
        setTextColour(l, QPalette::WindowText, highlight);
    }
    m_label4->setBuddy(m_text4);
    m_label3->setBuddy(m_text5);
    m_label7->setBuddy(m_text6);

    // Bottom band, group 1: the lengths. Each label's blanks make room for its box and spinner,
    // which sit over them.
    m_frame3 = new QGroupBox(QStringLiteral("定时长度（分钟）"), this);
    m_frame3->setObjectName(QStringLiteral("Frame3"));
    m_frame3->setToolTip(QStringLiteral("报时方式按框内四种方式排列组合"));
    m_label1 = new GapLabel(QStringLiteral("定时        分钟"), m_frame3);
    m_label1->setObjectName(QStringLiteral("Label1"));
    m_label1->setToolTip(QStringLiteral("全程定时时间长度（单位：分钟）"));
    m_label2 = new GapLabel(QStringLiteral("提前        预报"), m_frame3);
    m_label2->setObjectName(QStringLiteral("Label2"));
    m_label2->setToolTip(QStringLiteral("提前几分钟预报（单位：分钟）"));
    m_text1 =
        makeLengthBox(m_frame3, "Text1", QStringLiteral("可定时1～540分钟，缺省全程定时15分钟"));
    m_text2 =
        makeLengthBox(m_frame3, "Text2", QStringLiteral("可提前1～540分钟预报，缺省提前3分钟预报"));
    m_label1->setBuddy(m_text1);
    m_label2->setBuddy(m_text2);
    // Spinners run from 0 to kMaxMinutes and read the box's number with leadingNumber.
    m_upDown1 = new UpDownButtons(m_text1, 0, MeetingTimer::kMaxMinutes, m_frame3, leadingNumber);
    m_upDown2 = new UpDownButtons(m_text2, 0, MeetingTimer::kMaxMinutes, m_frame3, leadingNumber);
    m_upDown1->setObjectName(QStringLiteral("UpDown1"));
    m_upDown2->setObjectName(QStringLiteral("UpDown2"));
    for (UpDownButtons *u : {m_upDown1, m_upDown2}) {
        u->setToolTip(kSpinnerTip);
        u->setAccessibleName(kSpinnerTip);
    }
    for (GapLabel *label : {m_label1, m_label2})
        label->setGap(lengthBoxWidth() + kSpinnerWidth + 12);
    // Height allows for the group title, two box rows and 40 px of spacing.
    m_frame3->setMinimumSize(14 + m_label1->sizeHint().width() + 16,
                             QFontMetrics(m_frame3->font()).height() + 2 * lengthBoxHeight() + 40);
    // The filter calls placeLengthRows on each resize of the group, because the boxes are placed
    // by hand.
    m_frame3->installEventFilter(this);

    // Group 2: the notice switches.
    m_frame1 = new QGroupBox(QStringLiteral("报时方式"), this);
    m_frame1->setObjectName(QStringLiteral("Frame1"));
    m_frame1->setToolTip(QStringLiteral("报时方式按框内四种方式排列组合"));
    const char *checkNames[] = {"Check1", "Check2", "Check3", "Check4"};
    const QString checkCaptions[] = {QStringLiteral("时间过半闪烁"), QStringLiteral("时间过半声音"),
                                     QStringLiteral("时间快到闪烁"),
                                     QStringLiteral("时间快到声音")};
    const QString checkTips[] = {QStringLiteral("打勾时且时间过半，以闪烁方式报告"),
                                 QStringLiteral("打勾时且时间过半，以声音方式报告"),
                                 QStringLiteral("打勾时，以闪烁方式预报"),
                                 QStringLiteral("打勾时，以声音方式预报")};
    auto *checks = new QVBoxLayout(m_frame1);
    for (int i = 0; i < 4; ++i) {
        m_check[i] = new QCheckBox(checkCaptions[i], m_frame1);
        m_check[i]->setObjectName(QLatin1String(checkNames[i]));
        m_check[i]->setToolTip(checkTips[i]);
        // The half-time switches start off, the advance switches on.
        m_check[i]->setChecked(i >= 2);
        checks->addWidget(m_check[i]);
    }

    // Group 3: the sound kind.
    m_frame2 = new QGroupBox(QStringLiteral("报时声音"), this);
    m_frame2->setObjectName(QStringLiteral("Frame2"));
    m_frame2->setToolTip(QStringLiteral("报时声音可为框内三种声音类型之一"));
    const char *optionNames[] = {"Option1", "Option2", "Option3"};
    const QString optionCaptions[] = {QStringLiteral("警 铃"), QStringLiteral("音 乐"),
                                      QStringLiteral("语 音")};
    auto *options = new QVBoxLayout(m_frame2);
    for (int i = 0; i < 3; ++i) {
        m_option[i] = new QRadioButton(optionCaptions[i], m_frame2);
        m_option[i]->setObjectName(QLatin1String(optionNames[i]));
        options->addWidget(m_option[i]);
    }
    // The third sound kind is the default.
    m_option[2]->setChecked(true);

    // Group 4: the commands.
    m_frame4 = new QGroupBox(this);
    m_frame4->setObjectName(QStringLiteral("Frame4"));
    // Names do not follow layout order: Command3 (pause) sits second and Command2 (stop) third.
    m_command1 = makeButton(m_frame4, "Command1", QStringLiteral("开始计时"),
                            QStringLiteral("开始计时后，可暂停计时并再次恢复计时"));
    m_command3 = makeButton(m_frame4, "Command3", QStringLiteral("暂停计时"),
                            QStringLiteral("暂停计时/恢复计时开关，处理完突发事件后再恢复计时"));
    m_command2 = makeButton(m_frame4, "Command2", QStringLiteral("中止计时"),
                            QStringLiteral("中止计时将复位系统，准备进行下一轮计时。"));
    m_command4 = makeButton(m_frame4, "Command4", QStringLiteral("使用说明"),
                            QStringLiteral("开始计时后，可暂停计时并再次恢复计时"));
    auto *commands = new QVBoxLayout(m_frame4);
    for (QPushButton *b : {m_command1, m_command3, m_command2, m_command4})
        commands->addWidget(b);

    // Group captions in the caption colour; their contents keep the ordinary text colours.
    for (QGroupBox *g : {m_frame3, m_frame1, m_frame2}) {
        // The palette is saved before the caption colours change, then written back into each
        // direct child for every colour group. The length boxes keep their own magenta Text
        // colour.
        const QPalette inner = g->palette();
        setTextColour(g, QPalette::Text, highlight);
        setTextColour(g, QPalette::WindowText, highlight);
        for (QWidget *child : g->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            QPalette p = child->palette();
            for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
                if (child != m_text1 && child != m_text2)
                    p.setColor(group, QPalette::Text, inner.color(group, QPalette::Text));
                p.setColor(group, QPalette::WindowText, inner.color(group, QPalette::WindowText));
            }
            child->setPalette(p);
        }
    }

    // The three bands.
    auto *top = new QHBoxLayout;
    top->addWidget(m_label5, 1, Qt::AlignLeft | Qt::AlignVCenter);
    top->addWidget(m_image1, 0, Qt::AlignCenter);
    auto *started = new QHBoxLayout;
    started->setSpacing(0);
    started->addStretch(1);
    started->addWidget(m_label8);
    started->addWidget(m_label9);
    top->addLayout(started, 1);

    auto *middle = new QGridLayout;
    middle->setHorizontalSpacing(16);
    middle->addWidget(m_label4, 0, 0);
    middle->addWidget(m_label3, 0, 1);
    middle->addWidget(m_label7, 0, 2);
    middle->addWidget(m_text4, 1, 0);
    middle->addWidget(m_text5, 1, 1);
    middle->addWidget(m_text6, 1, 2);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_frame3);
    bottom->addWidget(m_frame1);
    bottom->addWidget(m_frame2);
    bottom->addWidget(m_frame4);

    auto *bands = new QVBoxLayout(this);
    bands->setContentsMargins(14, 10, 14, 12);
    bands->setSpacing(10);
    bands->addLayout(top);
    bands->addLayout(middle);
    bands->addLayout(bottom);
    // The stage strip goes under the three bands.
    bands->addWidget(buildStageStrip());

    // The three ticks.
    m_timer1 = new QTimer(this);
    m_timer2 = new QTimer(this);
    m_timer3 = new QTimer(this);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer2->setObjectName(QStringLiteral("Timer2"));
    m_timer3->setObjectName(QStringLiteral("Timer3"));
    // The timing ticks keep an even pace; the counts follow the monotonic clock in any case.
    m_timer2->setTimerType(Qt::PreciseTimer);
    m_timer3->setTimerType(Qt::PreciseTimer);
    // An open message box holds the three ticks as a flash does: the clock display stands still
    // and the timing's seconds are counted once the box is answered.
    connect(m_timer1, &QTimer::timeout, this, [this] {
        if (!m_boxes.isOpen())
            clockTick();
    });
    connect(m_timer2, &QTimer::timeout, this, [this] {
        if (!m_boxes.isOpen())
            m_timer.RunningTick();
    });
    connect(m_timer3, &QTimer::timeout, this, [this] {
        if (!m_boxes.isOpen())
            m_timer.PausedTick();
    });

    // A click on stop goes to StopTiming, which is the path that asks the operator; remote stops
    // bypass it.
    connect(m_command1, &QPushButton::clicked, this, [this] { m_timer.StartTiming(); });
    connect(m_command3, &QPushButton::clicked, this, [this] { m_timer.TogglePause(); });
    connect(m_command2, &QPushButton::clicked, this, [this] { m_timer.StopTiming(); });
    connect(m_command4, &QPushButton::clicked, this, [this] { m_showHelp(); });

    // Typed keys are checked in eventFilter before the box sees them.
    m_text1->installEventFilter(this);
    m_text2->installEventFilter(this);
    // Text from an input method, a paste or a drop is held to what the key filter lets through.
    for (QLineEdit *box : {m_text1, m_text2}) {
        // Covers what the key filter cannot see: input-method text, pastes and drops. A blank is
        // allowed, and anything refused raises the same error box.
        auto *entry = new TypedEntry(box, 0);
        entry->setDigitsOnly(QStringLiteral(" "), {}, [this] {
            m_boxes.ask(MessageBoxes::Icon::Critical, kDigitErrorTitle, kDigitError, true);
        });
    }
}

void FrmTiming::buildTray(const QIcon &icon) {
    // The tip starts at a zero elapsed time; clockTick keeps it current.
    m_tray = new TrayPresence(this, icon, kTipPrefix + QStringLiteral("00:00:00"),
                              QStringLiteral("定时报时子系统"), this);
    m_tray->setObjectName(QStringLiteral("cSysTray1"));
    if (QMenu *menu = m_tray->popupRight())
        menu->setObjectName(QStringLiteral("Popup_right"));
    // Six items for the timing and the window, then, after a separator, two for the stage.
    m_startKey = m_tray->addItem(QStringLiteral("StartKey"), QStringLiteral("开始定时"));
    m_pauseKey = m_tray->addItem(QStringLiteral("PauseKey"), QStringLiteral("暂停计时"));
    m_reKey = m_tray->addItem(QStringLiteral("ReKey"), QStringLiteral("恢复计时"));
    m_stopKey = m_tray->addItem(QStringLiteral("StopKey"), QStringLiteral("中止定时"));
    m_normalKey = m_tray->addItem(QStringLiteral("NormalKey"), QStringLiteral("正常窗口"));
    m_exitKey = m_tray->addItem(QStringLiteral("ExitKey"), QStringLiteral("退出系统"));
    // The stage display and its board follow the program's own six items.
    if (QMenu *menu = m_tray->popupRight())
        menu->addSeparator();
    m_stageKey = m_tray->addItem(QStringLiteral("StageKey"), QStringLiteral("演讲者大屏"));
    m_boardKey = m_tray->addItem(QStringLiteral("StageBoardKey"), QStringLiteral("讲台页与遥控"));
    connect(m_stageKey, &QAction::triggered, this, &FrmTiming::toggleStageDisplay);
    connect(m_boardKey, &QAction::triggered, this, &FrmTiming::openStageBoard);
    // A menu start goes through startFromMenu, which checks the start button first.
    connect(m_startKey, &QAction::triggered, this, &FrmTiming::startFromMenu);
    connect(m_pauseKey, &QAction::triggered, this, [this] { m_timer.TogglePause(); });
    connect(m_reKey, &QAction::triggered, this, [this] { m_timer.TogglePause(); });
    connect(m_stopKey, &QAction::triggered, this, [this] { m_timer.StopTiming(); });
    connect(m_normalKey, &QAction::triggered, m_tray, &TrayPresence::RestoreWindow);
    connect(m_exitKey, &QAction::triggered, this, [this] { m_timer.requestExit(); });
    // The window hides to the tray on close only when the tray check allows it.
    m_tray->setTrayCheck([this] { return canHideToTray(); });
    m_tray->setHideOnClose(true);
}

// Centred on its screen's free area, then shown minimised.
void FrmTiming::showAtStart() {
    if (const QScreen *screen = this->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    showMinimized();
}

// Writes the date and time in the system's short format. It also keeps the tray and the title in
// step: the title shows the elapsed time while minimised. Exit requests are only noted by the
// timer and acted on here, so quitting waits for the next clock tick, and that tick is skipped
// while a box is open.
void FrmTiming::clockTick() {
    const QDateTime now = m_wallClock.now();
    m_label5->setText(QLocale::system().toString(now.date(), QLocale::ShortFormat) +
                      now.time().toString(QStringLiteral("【HH:mm:ss】")));
    m_tray->followWindowState();
    setWindowTitle(isMinimized() ? m_text4->text() : kShownCaption);
    setTrayTip(kTipPrefix + m_text4->text());
    if (m_timer.exitRequested())
        m_quit();
}

// The tray item is on whatever the button says, so the button's state decides.
void FrmTiming::startFromMenu() {
    if (m_command1->isEnabled())
        m_timer.StartTiming();
    repaint();
}

bool FrmTiming::canHideToTray() const {
    return TrayPresence::systemTrayAvailable();
}

// The sound falls back to voice when neither of the first two options is checked. The switches are
// read by checkState.
MeetingSettings FrmTiming::readSettings() {
    MeetingSettings s;
    s.limitText = m_text1->text();
    s.advanceText = m_text2->text();
    s.sound = m_option[0]->isChecked()   ? SoundKind::Alarm
              : m_option[1]->isChecked() ? SoundKind::Music
                                         : SoundKind::Voice;
    s.halfFlash = m_check[0]->checkState() == Qt::Checked;
    s.halfSound = m_check[1]->checkState() == Qt::Checked;
    s.advanceFlash = m_check[2]->checkState() == Qt::Checked;
    s.advanceSound = m_check[3]->checkState() == Qt::Checked;
    return s;
}

void FrmTiming::setLimitText(const QString &text) {
    m_text1->setText(text);
}
void FrmTiming::setAdvanceText(const QString &text) {
    m_text2->setText(text);
}
// Setters that change what the stage or the phone shows call scheduleStage; setStartCaption and
// setStartTime do not.
void FrmTiming::showElapsed(const QString &text) {
    m_text4->setText(text);
    scheduleStage();
}
void FrmTiming::showRest(const QString &text) {
    m_text5->setText(text);
    scheduleStage();
}
void FrmTiming::showPaused(const QString &text) {
    m_text6->setText(text);
    scheduleStage();
}
void FrmTiming::setRestLabel(const QString &text) {
    m_label3->setText(text);
    scheduleStage();
}
void FrmTiming::setStartCaption(const QString &text) {
    m_label8->setText(text);
}
void FrmTiming::setStartTime(const QString &text) {
    m_label9->setText(text);
}
void FrmTiming::setPauseCaption(const QString &text) {
    m_command3->setText(text);
    scheduleStage();
}

void FrmTiming::setTrayTip(const QString &text) {
    if (m_tray)
        m_tray->setTip(text);
}

// These enabled states are what remoteControls and remoteCommand read, so the phone follows them.
void FrmTiming::setCommandsEnabled(bool start, bool pause, bool stop) {
    m_command1->setEnabled(start);
    m_command3->setEnabled(pause);
    m_command2->setEnabled(stop);
    scheduleStage();
}

void FrmTiming::setMenuItemsEnabled(bool start, bool pause, bool resume, bool stop) {
    m_startKey->setEnabled(start);
    m_pauseKey->setEnabled(pause);
    m_reKey->setEnabled(resume);
    m_stopKey->setEnabled(stop);
}

void FrmTiming::setSettingsEnabled(bool enabled) {
    m_frame1->setEnabled(enabled);
    m_frame2->setEnabled(enabled);
    m_frame3->setEnabled(enabled);
    scheduleStage();
}

// Stopping a QTimer that is not running does nothing, so repeated calls are harmless.
void FrmTiming::setRunningTickOn(bool on) {
    if (on)
        m_timer2->start();
    else
        m_timer2->stop();
}

void FrmTiming::setPausedTickOn(bool on) {
    if (on)
        m_timer3->start();
    else
        m_timer3->stop();
}

void FrmTiming::playWave(const QString &path) {
    m_player.PlayWave(path);
}
void FrmTiming::closeClip() {
    m_player.Close();
}

// Three rounds of a one-second lit half and a half-second dark half make six Delay calls. Each
// half is mirrored into the model's flash state, and the flash ends dark and off.
void FrmTiming::flashForm() {
    // The stage shows the tick that brought the notice, and lights up with each "on" half; it
    // stays where it is throughout.
    flushStage();
    WindowFlash flash(this);
    for (int i = 0; i < 3; ++i) {
        flash.on();
        m_stage.setFlash(true, true);
        m_player.Delay(1000);
        flash.off();
        m_stage.setFlash(true, false);
        m_player.Delay(500);
    }
    flash.end();
    m_stage.setFlash(false, false);
}

int FrmTiming::lengthBoxWidth() const {
    // Room for three digits plus 16 px.
    return QFontMetrics(m_text1->font()).horizontalAdvance(QStringLiteral("000")) + 16;
}

int FrmTiming::lengthBoxHeight() const {
    return QFontMetrics(m_text1->font()).height() + 10;
}

// The two length rows share the height of their group evenly; each box and spinner sit over the
// blanks of the label that frames them.
void FrmTiming::placeLengthRows() {
    const int boxWidth = lengthBoxWidth();
    const int boxHeight = lengthBoxHeight();
    const QRect inner = m_frame3->contentsRect();
    // Rows start below the group's title.
    const int top = QFontMetrics(m_frame3->font()).height() + 4;
    // Free height is split into three equal spaces, above, between and below the two rows, never
    // under 4 px. Example: bottom 120, top 20, row height 30 gives (120 − 20 − 60) / 3 = 13,
    // putting the rows at y 33 and 76.
    const int space = qMax(4, (inner.bottom() - top - 2 * boxHeight) / 3);
    int y = top + space;
    for (auto [label, box, spin] :
         {std::tuple{m_label1, m_text1, m_upDown1}, std::tuple{m_label2, m_text2, m_upDown2}}) {
        label->resize(label->sizeHint());
        // The label is centred on the row's height and the box sits 5 px into the label's blank.
        label->move(14, y + (boxHeight - label->height()) / 2);
        const int x = 14 + label->gapStart() + 5;
        box->setGeometry(x, y, boxWidth, boxHeight);
        spin->setGeometry(x + boxWidth + 1, y, kSpinnerWidth, boxHeight);
        y += boxHeight + space;
    }
}

// The digit filter: control keys and the blank pass, digits pass, everything else is refused
// with a message.
bool FrmTiming::eventFilter(QObject *watched, QEvent *event) {
    // The display closing, by Esc or otherwise, unchecks the button. Signals are blocked so
    // showStageDisplay(false) does not run again.
    if (watched == m_stageDisplay && event->type() == QEvent::Hide) {
        const QSignalBlocker quiet(m_openStage);
        m_openStage->setChecked(false);
    }
    if (watched == m_frame3 && event->type() == QEvent::Resize)
        placeLengthRows();
    if (watched == m_text1 || watched == m_text2) {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            // A Ctrl shortcut types no character into the box.
            const bool shortcut = key->modifiers() & Qt::ControlModifier;
            // Returning true swallows the key, so the refused character never reaches the box.
            if (!shortcut && refuseCharacters(key->text()))
                return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// A key with no text, such as an arrow, passes because the loop does not run. One refused
// character refuses the whole key and raises the error box.
bool FrmTiming::refuseCharacters(const QString &text) {
    // Full-width digits count as the digits they stand for; the box takes them as such.
    for (const QChar c : TypedEntry::asciiDigits(text)) {
        // Delete arrives as the control character 127: it is a control key like Backspace.
        if (c.unicode() < 33 || c.unicode() == 127 ||
            (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            continue;
        m_boxes.ask(MessageBoxes::Icon::Critical, kDigitErrorTitle, kDigitError, true);
        return true;
    }
    return false;
}

void FrmTiming::mousePressEvent(QMouseEvent *event) {
    // A right click on the window's bare background, with no widget under it, opens help.
    if (event->button() == Qt::RightButton && !childAt(event->position().toPoint())) {
        m_showHelp();
        return;
    }
    QWidget::mousePressEvent(event);
}

// The stage strip under the window's four groups: the stage display, its monitor, the board of
// the lectern page and the chair's phone, the message to the speaker and the window's
// always-on-top box. It leaves the three bands above as they are.
QWidget *FrmTiming::buildStageStrip() {
    auto *strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("StageStrip"));
    strip->setFont(suiteFont(kFace, 12));
    auto *rows = new QVBoxLayout(strip);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);

    auto *first = new QHBoxLayout;
    m_onTop = new QCheckBox(QStringLiteral("窗口置顶"), strip);
    m_onTop->setObjectName(QStringLiteral("AlwaysOnTop"));
    m_onTop->setToolTip(QStringLiteral("打勾时，本窗口总在其他窗口之上"));
    // The box's toggle drives the window flag through setAlwaysOnTop.
    connect(m_onTop, &QCheckBox::toggled, this, &FrmTiming::setAlwaysOnTop);
    auto *screenCaption = new QLabel(QStringLiteral("大屏显示器："), strip);
    m_screens = new QComboBox(strip);
    m_screens->setObjectName(QStringLiteral("StageScreen"));
    screenCaption->setBuddy(m_screens);
    // Refilled whenever a screen is added or removed, keeping the earlier choice while it still
    // exists.
    fillScreens();
    connect(qGuiApp, &QGuiApplication::screenAdded, this, &FrmTiming::fillScreens);
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &FrmTiming::fillScreens);
    m_openStage = new QPushButton(QStringLiteral("演讲者大屏"), strip);
    m_openStage->setObjectName(QStringLiteral("OpenStage"));
    m_openStage->setToolTip(
        QStringLiteral("在所选显示器上全屏显示剩余时间，按 Esc 或再按本按钮关闭"));
    m_openStage->setCheckable(true);
    // Toggled, not clicked: a screen reader's "toggle" action sets the state without a click.
    connect(m_openStage, &QPushButton::toggled, this, &FrmTiming::showStageDisplay);
    m_openBoard = new QPushButton(QStringLiteral("讲台页与遥控…"), strip);
    m_openBoard->setObjectName(QStringLiteral("OpenStageBoard"));
    m_openBoard->setToolTip(QStringLiteral("讲台平板电脑和主持人手机的二维码"));
    connect(m_openBoard, &QPushButton::clicked, this, &FrmTiming::openStageBoard);
    first->addWidget(m_onTop);
    first->addStretch(1);
    first->addWidget(screenCaption);
    first->addWidget(m_screens);
    first->addWidget(m_openStage);
    first->addWidget(m_openBoard);

    auto *second = new QHBoxLayout;
    auto *messageCaption = new QLabel(QStringLiteral("提示演讲者："), strip);
    m_message = new QComboBox(strip);
    m_message->setObjectName(QStringLiteral("StageMessage"));
    m_message->setEditable(true);
    // Typed messages are shown but never added to the list.
    m_message->setInsertPolicy(QComboBox::NoInsert);
    m_message->addItems({QStringLiteral("请抓紧时间"), QStringLiteral("请准备结束"),
                         QStringLiteral("请结束发言"), QStringLiteral("请放慢语速"),
                         QStringLiteral("请大声一点")});
    m_message->setMinimumContentsLength(12);
    // The same 40-character limit the model enforces.
    m_message->lineEdit()->setMaxLength(40);
    messageCaption->setBuddy(m_message);
    m_showMessage = new QPushButton(QStringLiteral("显示提示"), strip);
    m_showMessage->setObjectName(QStringLiteral("ShowStageMessage"));
    m_clearMessage = new QPushButton(QStringLiteral("清除提示"), strip);
    m_clearMessage->setObjectName(QStringLiteral("ClearStageMessage"));
    connect(m_showMessage, &QPushButton::clicked, this,
            [this] { showStageMessage(m_message->currentText()); });
    connect(m_clearMessage, &QPushButton::clicked, this, [this] { showStageMessage(QString()); });
    second->addWidget(messageCaption);
    second->addWidget(m_message, 1);
    second->addWidget(m_showMessage);
    second->addWidget(m_clearMessage);

    rows->addLayout(first);
    rows->addLayout(second);

    // The chair's phone shows the window's settings as they stand.
    for (QCheckBox *box : m_check)
        connect(box, &QCheckBox::toggled, this, &FrmTiming::scheduleStage);
    // Edits and switch changes reach the phone through the same coalesced flush.
    for (QLineEdit *box : {m_text1, m_text2})
        connect(box, &QLineEdit::textChanged, this, &FrmTiming::scheduleStage);
    return strip;
}

void FrmTiming::fillScreens() {
    const QList<QScreen *> screens = QGuiApplication::screens();
    // Read before clear(), which resets the index.
    const int before = m_screens->currentIndex();
    m_screens->clear();
    for (int i = 0; i < screens.size(); ++i) {
        const QRect g = screens.at(i)->geometry();
        m_screens->addItem(
            QStringLiteral("%1号（%2×%3）").arg(i + 1).arg(g.width()).arg(g.height()));
    }
    // The monitor the window is not on, where there is one: the speaker's.
    int chosen = before >= 0 && before < screens.size() ? before : -1;
    // With no earlier choice, the last screen that is not the window's is picked, or 0 when there
    // is none. Example: window on the first of three screens picks index 2.
    if (chosen < 0) {
        chosen = 0;
        for (int i = 0; i < screens.size(); ++i)
            if (screens.at(i) != screen())
                chosen = i;
    }
    m_screens->setCurrentIndex(chosen);
}

QScreen *FrmTiming::chosenScreen() const {
    const QList<QScreen *> screens = QGuiApplication::screens();
    const int i = m_screens->currentIndex();
    // Falls back to the window's own screen when nothing valid is chosen.
    return i >= 0 && i < screens.size() ? screens.at(i) : screen();
}

void FrmTiming::toggleStageDisplay() {
    // Goes by real visibility, not the button's check, so the tray item works after a display
    // closed on its own.
    const bool open = m_stageDisplay && m_stageDisplay->isVisible();
    m_openStage->setChecked(!open);
    showStageDisplay(!open);
}

void FrmTiming::showStageDisplay(bool on) {
    if (!on) {
        if (m_stageDisplay && m_stageDisplay->isVisible())
            m_stageDisplay->close();
        return;
    }
    // The display is created once and kept. The event filter watches its Hide, to uncheck the
    // button.
    if (!m_stageDisplay) {
        m_stageDisplay = new StageDisplay(m_stage, this);
        m_stageDisplay->installEventFilter(this);
    }
    // Flushed first so the display opens on the current figures.
    flushStage();
    m_stageDisplay->showOn(chosenScreen());
}

void FrmTiming::openStageBoard() {
    // Created on first use and then reused; raise and activate bring it forward when it is already
    // open.
    if (!m_stageBoard)
        m_stageBoard = new StageBoard(*m_stageService, m_boxes, this);
    m_stageBoard->show();
    m_stageBoard->raise();
    m_stageBoard->activateWindow();
}

void FrmTiming::setAlwaysOnTop(bool on) {
    // Keeps the box in step when called from elsewhere. The resulting toggled signal re-enters
    // here and finds nothing to change.
    if (m_onTop->isChecked() != on)
        m_onTop->setChecked(on);
    if (bool(windowFlags() & Qt::WindowStaysOnTopHint) == on)
        return;
    // Changing a flag takes the window down; it comes back as it was.
    const bool visible = isVisible();
    const bool minimised = isMinimized();
    // Setting a window flag on a shown window hides it, so it is shown again, minimised if it was.
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (visible)
        minimised ? showMinimized() : show();
}

void FrmTiming::showStageMessage(const QString &message) {
    // The model does the trimming and cutting.
    m_stage.setMessage(message);
}

StageFacts FrmTiming::stageFacts() const {
    StageFacts f;
    f.state = m_timer.state();
    f.elapsedSeconds = m_timer.elapsedSeconds();
    f.totalSeconds = m_timer.totalSeconds();
    f.noticeSecond = m_timer.noticeSecond();
    f.elapsedText = m_text4->text();
    f.restText = m_text5->text();
    f.pausedText = m_text6->text();
    // Overtime is read from the rest label showing the timer's overtime caption.
    f.overtime = m_label3->text() == MeetingTimer::overtimeLabel();
    return f;
}

void FrmTiming::scheduleStage() {
    // Any number of calls before the event loop runs lead to one flushStage.
    if (m_stagePending)
        return;
    m_stagePending = true;
    QMetaObject::invokeMethod(this, &FrmTiming::flushStage, Qt::QueuedConnection);
}

void FrmTiming::flushStage() {
    // Cleared first, so a change made during the flush schedules another one.
    m_stagePending = false;
    m_stage.follow(stageFacts());
    if (m_stageService)
        m_stageService->refreshControls();
}

RemoteControls FrmTiming::remoteControls() const {
    RemoteControls c;
    // Pause and resume share one button. Which one is offered is read from its caption, which
    // equals the resume caption while paused.
    const bool paused = m_command3->text() == MeetingTimer::resumeCaption();
    c.start = m_command1->isEnabled();
    c.pause = m_command3->isEnabled() && !paused;
    c.resume = m_command3->isEnabled() && paused;
    c.stop = m_command2->isEnabled();
    // Settings count as open only when both the lengths and the switch groups are enabled.
    c.settings = m_frame3->isEnabled() && m_frame1->isEnabled();
    c.limitText = m_text1->text();
    c.advanceText = m_text2->text();
    for (int i = 0; i < 4; ++i)
        c.switches[std::size_t(i)] = m_check[i]->checkState() == Qt::Checked;
    return c;
}

namespace {

const QString kWindowBusy = QStringLiteral("计时窗口正在等待操作员回答，请稍后再试。");
const QString kSettingsLocked = QStringLiteral("计时进行中，不能修改设置。");

QString notNow(const QString &caption) {
    return QStringLiteral("现在不能%1。").arg(caption);
}

}  // namespace

// Returns an empty string when the command ran, or else the reason it was refused. Each command is
// allowed only when the matching window button is enabled. A stop runs through stopConfirmed, so
// no question is asked.
QString FrmTiming::remoteCommand(const QString &name) {
    // A question or a message of the window's own is open: its answer comes first.
    if (m_boxes.isOpen())
        return kWindowBusy;
    if (name == QLatin1String("start")) {
        if (!m_command1->isEnabled())
            return notNow(m_command1->text());
        m_timer.StartTiming();
    } else if (name == QLatin1String("pause") || name == QLatin1String("resume")) {
        const QString wanted = name == QLatin1String("pause") ? MeetingTimer::pauseCaption()
                                                              : MeetingTimer::resumeCaption();
        // The phone's button said what the window's said; the window may have moved on since.
        if (!m_command3->isEnabled() || m_command3->text() != wanted)
            return notNow(wanted);
        m_timer.TogglePause();
    } else if (name == QLatin1String("stop")) {
        if (!m_command2->isEnabled())
            return notNow(m_command2->text());
        m_timer.stopConfirmed();
    } else {
        return QStringLiteral("无法识别的请求，请刷新页面。");
    }
    return QString();
}

QString FrmTiming::remoteLimit(int minutes) {
    if (m_boxes.isOpen())
        return kWindowBusy;
    if (!m_frame3->isEnabled())
        return kSettingsLocked;
    // As the spinner writes it: a plain number.
    m_text1->setText(QString::number(qBound(0, minutes, int(MeetingTimer::kMaxMinutes))));
    return QString();
}

QString FrmTiming::remoteAdvance(int minutes) {
    if (m_boxes.isOpen())
        return kWindowBusy;
    if (!m_frame3->isEnabled())
        return kSettingsLocked;
    m_text2->setText(QString::number(qBound(0, minutes, int(MeetingTimer::kMaxMinutes))));
    return QString();
}

QString FrmTiming::remoteSwitch(int index, bool on) {
    if (m_boxes.isOpen())
        return kWindowBusy;
    // An unknown switch is refused with the unknown-request message before the lock is checked.
    if (index < 0 || index > 3)
        return QStringLiteral("无法识别的请求，请刷新页面。");
    if (!m_frame1->isEnabled())
        return kSettingsLocked;
    m_check[index]->setChecked(on);
    return QString();
}
