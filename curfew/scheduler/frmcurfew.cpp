/*
 * Builds the scheduler's main window. The task tab has six timed rows, the reminder, the reminder
 * mode, the chimes and the exceptions; there is also a real-time page that other code fills, a
 * help tab, a tray presence and three timers on one time base. Each timer tick goes through
 * runTimerWork, so no tick starts while another is running. formState and applyFormState move the
 * whole task form to and from a TaskFormState for the store, and single-field accessors let other
 * code read the rows. startUp must run before showAtStart: it loads the store, fills the clock
 * labels and starts all three timers.
 */
#include "frmcurfew.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScreen>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "curfew/actions/spokentime.h"
#include "curfew/scheduler/frmcalendar.h"
#include "curfew/scheduler/sentencelabel.h"
#include "shared/audio/clipplayer.h"
#include "shared/audio/wallclock.h"
#include "shared/desktop/filepicker.h"
#include "shared/desktop/help.h"
#include "shared/desktop/messageboxes.h"
#include "shared/desktop/programsetup.h"
#include "shared/desktop/traypresence.h"
#include "shared/desktop/updownbuttons.h"
#include "shared/desktop/windowflash.h"

const QString FrmCurfew::kTitle = QStringLiteral("晷衡定时任务系统 5.1");
const QString FrmCurfew::kTrayTip = QStringLiteral("晷衡定时任务系统");
// The paragraphs are joined with blank lines in CRLF form; resized shows this text once, on the
// first run.
const QString FrmCurfew::kFirstRunText =
    QStringList{
        QStringLiteral("　　欢迎您使用本系统。您可以直接应用系统默认钩选的定时任务，　"),
        QStringLiteral("也可以根据需要自己钩选定时任务，但要注意点击“存储设置”键保　"),
        QStringLiteral("存设置。再次动系统时，系统将自动读取存储的信息，并开始计时，  "),
        QStringLiteral("执行定时任务。"),
        QStringLiteral("　　点击系统界面右上角的关闭键（×），将隐藏系统界面为定时器　"),
        QStringLiteral("图标并放置于右下角的任务栏通知区。下次运行此系统时，将直接隐  "),
        QStringLiteral("藏系统界面为定时器图标并放置于右下角的任务栏通知区。若想再次　"),
        QStringLiteral("显示此界面，请用鼠标左键双击任务栏通知区定时器图标；若想退出  "),
        QStringLiteral("本系统，请用鼠标右键单击任务栏通知区定时器图标，再选择退出。"),
    }
        .join(QStringLiteral("\r\n\r\n"));

namespace {

const QString kFace = QStringLiteral("宋体");
const QString kStoreErrorTitle = QStringLiteral("数据库打开错误！");
const QString kDefaultClip = QStringLiteral("Advance3.wav");
const QString kRowTimeTip = QStringLiteral("时间只能通过右边的微调按钮修改。");
const QString kIdleTip = QStringLiteral("键鼠同时无操作时间，只能通过右边的微调按钮修改。");
const QString kAdvanceTip = QStringLiteral("提前预报时间，只能通过右边的微调按钮修改。");
const QString kDateTip = QStringLiteral("鼠标点击此处日期，将弹出定时日期输入界面。");
const QString kReminderTip = QStringLiteral(
    "建议播放音乐的长度不超过50秒，以5秒为最佳。过长的音乐可能会导致系统不响应任务。");
const QString kChimeTip = QStringLiteral("此项为第５项的特例。");
const QString kExceptionTip = QStringLiteral("输入０，表示不设置例外。");
const QString kStatusDesign = QStringLiteral("开始计时后，将显示“关闭计算机”的倒计时时间。");
const QString kMoveInfoText = QStringLiteral(
    "    点击“存储设置”将存储钩选的定时任务。每次启动系统时将根据存储的信息，自动启动定时任务。");
// Entry i is the number of task i+1, so rowName(0) gives "第１项".
const QString kFullWidthDigits[10] = {
    QStringLiteral("１"), QStringLiteral("２"),  QStringLiteral("３"), QStringLiteral("４"),
    QStringLiteral("５"), QStringLiteral("６"),  QStringLiteral("７"), QStringLiteral("８"),
    QStringLiteral("９"), QStringLiteral("１０")};
const int kSpinnerWidth = 16;

// Task rows 1-6: sentence, and for each time field its number, design text, spinner and range.
struct FieldSpec {
    int n;
    const char *design;
    int spinner;
    int minimum;
    int maximum;
};
struct RowSpec {
    const char *sentence;
    FieldSpec fields[3];
    int fieldCount;
};
// Each sentence has as many runs of spaces as buildTaskTab gives it widgets: four in row 1 (the
// date and three times), three in rows 2-5 and two in row 6, whose minutes range from 10 to 60.
const RowSpec kRows[6] = {
    {"１、在              的       时       分       秒，系统将自动",
     {{1, "00", 3, 0, 23}, {2, "00", 4, 0, 59}, {3, "00", 5, 0, 59}},
     3},
    {"２、在每天上午下班时间       时       分       秒，系统将自动",
     {{11, "12", 9, 0, 23}, {12, "00", 10, 0, 59}, {13, "00", 11, 0, 59}},
     3},
    {"３、在每天下午下班时间       时       分       秒，系统将自动",
     {{21, "18", 6, 0, 23}, {22, "00", 7, 0, 59}, {23, "00", 8, 0, 59}},
     3},
    {"４、在每天晚上就寝时间       时       分       秒，系统将自动",
     {{31, "23", 12, 0, 23}, {32, "30", 13, 0, 59}, {33, "00", 14, 0, 59}},
     3},
    {"５、从现在开始起，每隔       时       分       秒，系统将自动",
     {{41, "04", 15, 0, 23}, {42, "15", 16, 0, 59}, {43, "00", 17, 0, 59}},
     3},
    {"６、键盘、鼠标二者同时连续       分       秒无操作，系统将自动",
     {{50, "30", 18, 10, 60}, {51, "00", 0, 0, 59}, {}},
     2},
};
// Row 6 starts at index 1, so its two fields are minutes and seconds.
const QString kUnits[3] = {QStringLiteral("时"), QStringLiteral("分"), QStringLiteral("秒")};

void setTooltipColours(QWidget *w) {
    // Gives a read-only text box the palette's tooltip colours.
    QPalette p = w->palette();
    p.setColor(QPalette::Base, p.color(QPalette::ToolTipBase));
    p.setColor(QPalette::Text, p.color(QPalette::ToolTipText));
    w->setPalette(p);
}

QPushButton *makeButton(QWidget *parent, const QString &name, const QString &text,
                        const QString &tip) {
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setToolTip(tip);
    return button;
}

QLabel *makeLabel(QWidget *parent, const QString &name, const QString &text) {
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

QString rowName(int row) {
    return QStringLiteral("第") + kFullWidthDigits[row] + QStringLiteral("项");
}

}  // namespace

FrmCurfew::FrmCurfew(ClipPlayer &player, MessageBoxes &boxes, FilePicker &files,
                     WallClock &wallClock, const QString &appDir, const QString &storePath,
                     const QIcon &icon, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_player(player),
      m_boxes(boxes),
      m_files(files),
      m_wallClock(wallClock),
      m_appDir(appDir),
      m_store(storePath, appDir),
      m_showHelp([] { ShowHelp(); }),
      m_openPage([this](int page) { OpenDownloadPage(page, this); }),
      m_quit([] { QCoreApplication::exit(0); }) {
    setObjectName(QStringLiteral("FrmCurfew"));
    setWindowTitle(kTitle);
    setWindowIcon(icon);
    setFont(suiteFont(kFace, 10.5));
    // Mouse tracking lets MouseMove reach the window with no button pressed, which mouseMoveEvent
    // needs to hide the store help.
    setMouseTracking(true);

    m_ssTab1 = new QTabWidget(this);
    m_ssTab1->setObjectName(QStringLiteral("SSTab1"));
    // The pages start without a parent; addTab makes the tab widget their parent.
    m_taskPage = new QWidget;
    m_taskPage->setObjectName(QStringLiteral("TaskPage"));
    m_realTimePage = new QWidget;
    m_realTimePage->setObjectName(QStringLiteral("RealTimePage"));
    m_helpPage = new QWidget;
    m_helpPage->setObjectName(QStringLiteral("HelpPage"));
    m_ssTab1->addTab(m_taskPage, QStringLiteral(" 定时任务"));
    // The page stays empty here; the program's builder puts the real-time switches on it through
    // realTimePage().
    m_ssTab1->addTab(m_realTimePage, QStringLiteral(" 实时控制"));
    m_ssTab1->addTab(m_helpPage, QStringLiteral(" 使用说明"));
    // buildTaskTab must run before the event-filter loop below, which uses m_frame1 built there.
    buildTaskTab(m_taskPage);
    buildHelpTab(m_helpPage);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(m_ssTab1);

    // Moving over the window's background, the store frame or the tabs hides the hover help;
    // a right click there opens the manual.
    for (QWidget *w : {static_cast<QWidget *>(m_ssTab1), m_taskPage, m_realTimePage, m_helpPage,
                       static_cast<QWidget *>(m_frame1)}) {
        // Tracking makes each area report moves with no button pressed, which the filter needs to
        // hide the store help.
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }

    // One time base for the three timers: the clock tick, the schedule engine (one tick a second
    // while timing runs) and the real-time control (every 1.5 s from the start). Due together,
    // they run in that order.
    m_timers = new OrderedTimers(this);
    // Nothing runs until startUp starts Timer1 and Timer3; Timer2 starts from startTiming.
    m_timer1 = m_timers->add(QStringLiteral("Timer1"), 1000,
                             [this] { runTimerWork([this] { clockTick(); }); });
    m_timer2 = m_timers->add(QStringLiteral("Timer2"), 1000, [this] {
        // The engine and real-time callbacks are empty until they are set from outside; until then
        // these timers fire and do nothing.
        if (m_engineTick)
            runTimerWork(m_engineTick);
    });
    m_timer3 = m_timers->add(QStringLiteral("Timer3"), 1500, [this] {
        if (m_realTimeTick)
            runTimerWork(m_realTimeTick);
    });

    // m_tray must exist before the first clock tick, which asks it whether exit was requested.
    buildTray(icon);
    // The window is fixed to the size the finished layout asks for.
    setFixedSize(sizeHint());
}

FrmCurfew::~FrmCurfew() = default;

void FrmCurfew::runTimerWork(const std::function<void()> &work) {
    // A reminder or an action may run a nested event loop (a box, a wait for a reply) in which
    // the timers fire again. No tick starts inside another one; a tick due meanwhile is dropped,
    // as one due during a hold is, and the next one comes a second later.
    if (m_timerWorkRunning)
        return;
    m_timerWorkRunning = true;
    // The guard clears the flag however work ends, so a tick that returns early or throws does not
    // block every later tick.
    const auto done = qScopeGuard([this] { m_timerWorkRunning = false; });
    work();
}

QLineEdit *FrmCurfew::makeTimeField(QWidget *parent, int n, const QString &design,
                                    const QString &tip, const QString &accessible) {
    // n is the field's number from FieldSpec; storing the field at m_text1[n] is how timeField,
    // formState and applyFormState find it again.
    auto *field = new QLineEdit(design, parent);
    field->setObjectName(QStringLiteral("Text1_%1").arg(n));
    field->setReadOnly(true);
    field->setAlignment(Qt::AlignCenter);
    // Up to four characters are allowed, but the width fits three digits plus 12 pixels.
    field->setMaxLength(4);
    field->setToolTip(tip);
    field->setAccessibleName(accessible);
    field->setFixedWidth(QFontMetrics(field->font()).horizontalAdvance(QStringLiteral("000")) + 12);
    m_text1[n] = field;
    return field;
}

// Puts a field and its arrows into one box with no margin or spacing, so they touch; the arrows
// are kept at m_upDown1[spinner], and the box is as tall as the field.
QWidget *FrmCurfew::fieldWithSpinner(QLineEdit *field, int spinner, int minimum, int maximum) {
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    field->setParent(box);
    row->addWidget(field);
    auto *updown = new UpDownButtons(field, minimum, maximum, box);
    updown->setObjectName(QStringLiteral("UpDown1_%1").arg(spinner));
    updown->setFixedWidth(kSpinnerWidth);
    row->addWidget(updown);
    m_upDown1[spinner] = updown;
    box->setFixedHeight(field->sizeHint().height());
    return box;
}

void FrmCurfew::buildTaskTab(QWidget *page) {
    const QFont bold = suiteFont(kFace, 10.5, true);
    const QStringList actions = taskActionNames();
    auto *rows = new QGridLayout;
    rows->setHorizontalSpacing(6);
    rows->setVerticalSpacing(2);
    // line counts grid rows: each task row and the reminder row take two, and rows 8 and 9 take
    // one each.
    int line = 0;

    // Task rows 1-6.
    for (int row = 0; row < 6; ++row) {
        const RowSpec &rowLayout = kRows[row];
        auto *check = new QCheckBox(kFullWidthDigits[row] + QStringLiteral("、"));
        check->setObjectName(QStringLiteral("Check1_%1").arg(row));
        check->setFont(bold);
        m_check1[row] = check;
        // Ticking the row is the user's word for the action it shows.
        connect(check, &QCheckBox::toggled, this, [this, row](bool on) {
            if (on)
                m_rowNote[row].clear();
        });
        auto *label = new SentenceLabel(QString::fromUtf8(rowLayout.sentence), page);
        label->setObjectName(QStringLiteral("Label1_%1").arg(row));
        QList<QWidget *> gaps;
        if (row == 0) {
            // Only row 1 has a date; a left click on it opens the picker through the event filter.
            m_text90 = new QLineEdit(QStringLiteral("2010-01-01"));
            m_text90->setObjectName(QStringLiteral("Text90"));
            m_text90->setReadOnly(true);
            m_text90->setAlignment(Qt::AlignCenter);
            m_text90->setToolTip(kDateTip);
            m_text90->setAccessibleName(QStringLiteral("第１项 日期"));
            m_text90->setCursor(Qt::PointingHandCursor);
            m_text90->setFixedWidth(
                QFontMetrics(m_text90->font()).horizontalAdvance(QStringLiteral("0000-00-00")) +
                14);
            m_text90->installEventFilter(this);
            gaps << m_text90;
        }
        const QString tip = row == 5 ? kIdleTip : kRowTimeTip;
        for (int f = 0; f < rowLayout.fieldCount; ++f) {
            const FieldSpec &fs = rowLayout.fields[f];
            // f counts fields from 0; row 6 (index 5) begins at minutes, so its unit index is f+1.
            const QString unit = kUnits[row == 5 ? f + 1 : f];
            QLineEdit *field = makeTimeField(nullptr, fs.n, QString::fromLatin1(fs.design), tip,
                                             rowName(row) + QLatin1Char(' ') + unit);
            gaps << fieldWithSpinner(field, fs.spinner, fs.minimum, fs.maximum);
        }
        label->setGapWidgets(gaps);
        label->setLeadingWidget(check, 2);
        m_label1[row] = label;

        auto *combo = new QComboBox(page);
        combo->setObjectName(QStringLiteral("Combo1_%1").arg(row));
        combo->setEditable(false);
        combo->addItems(actions);
        combo->setToolTip(QStringLiteral("任务下拉列表"));
        combo->setAccessibleName(QStringLiteral("任务下拉列表"));
        m_combo1[row] = combo;
        // activated fires only when the user picks an item, not when resetControls or
        // applyFormState call setCurrentText, so loading never rewrites a status line.
        connect(combo, &QComboBox::activated, this, [this, row] { actionChosen(row); });

        auto *browse =
            makeButton(page, QStringLiteral("Command4_%1").arg(row), QStringLiteral("浏览"),
                       QStringLiteral("指定打开的文件或关闭的程序。"));
        // Enabled later, in startUp and actionChosen, only for the actions that need a file.
        browse->setEnabled(false);
        m_command4[row] = browse;
        connect(browse, &QPushButton::clicked, this, [this, row] { browseTarget(row); });

        auto *status = new QLineEdit(kStatusDesign, page);
        status->setObjectName(QStringLiteral("Text2_%1").arg(row));
        status->setReadOnly(true);
        status->setFocusPolicy(Qt::NoFocus);
        status->setAccessibleName(rowName(row) + QStringLiteral(" 倒计时"));
        setTooltipColours(status);
        m_text2[row] = status;

        rows->addWidget(label, line, 0);
        rows->addWidget(combo, line, 1);
        rows->addWidget(browse, line, 2);
        // The status line sits under its row and spans all three columns.
        rows->addWidget(status, line + 1, 0, 1, 3);
        line += 2;
    }

    // Row 7: the advance reminder.
    m_check1[6] = new QCheckBox(QStringLiteral("７、"));
    m_check1[6]->setObjectName(QStringLiteral("Check1_6"));
    m_check1[6]->setFont(bold);
    m_check1[6]->setToolTip(kReminderTip);
    m_label3 = new SentenceLabel(
        QStringLiteral("７、执行1～6项任务前       分       秒，播放下面音乐提醒："), page);
    m_label3->setObjectName(QStringLiteral("Label3"));
    // Field 60 holds the minutes (1-10, spinner 19) and field 61 the seconds (0-59, spinner 1).
    m_label3->setGapWidgets(
        {fieldWithSpinner(makeTimeField(nullptr, 60, QStringLiteral("3"), kAdvanceTip,
                                        QStringLiteral("提前预报 分")),
                          19, 1, 10),
         fieldWithSpinner(makeTimeField(nullptr, 61, QStringLiteral("0"), kAdvanceTip,
                                        QStringLiteral("提前预报 秒")),
                          1, 0, 59)});
    m_label3->setLeadingWidget(m_check1[6], 2);
    m_command1 = makeButton(page, QStringLiteral("Command1"), QStringLiteral("浏览"),
                            QStringLiteral("指定报时提醒的音乐文件"));
    m_command2 = makeButton(page, QStringLiteral("Command2"), QStringLiteral("测试"),
                            QStringLiteral("播放下面显示的音乐文件"));
    m_command3 = makeButton(page, QStringLiteral("Command3"), QStringLiteral("默认"),
                            QStringLiteral("恢复系统默认的提醒音乐"));
    m_text2[6] = new QLineEdit(QStringLiteral("执行定时操作前，提醒播放的音乐文件。"), page);
    m_text2[6]->setObjectName(QStringLiteral("Text2_6"));
    m_text2[6]->setToolTip(kReminderTip);
    m_text2[6]->setAccessibleName(QStringLiteral("提醒音乐文件"));
    auto *clipButtons = new QHBoxLayout;
    clipButtons->setSpacing(4);
    clipButtons->addWidget(m_command1);
    clipButtons->addWidget(m_command2);
    clipButtons->addWidget(m_command3);
    rows->addWidget(m_label3, line, 0);
    rows->addLayout(clipButtons, line, 1, 1, 2);
    rows->addWidget(m_text2[6], line + 1, 0, 1, 3);
    line += 2;
    connect(m_command1, &QPushButton::clicked, this, &FrmCurfew::browseClip);
    connect(m_command2, &QPushButton::clicked, this, [this] {
        // The test waits 650 ms and plays the path exactly as written in the field, without the
        // program-folder prefix that playClip adds.
        m_player.Delay(650);
        m_player.PlayWave(m_text2[6]->text());
    });
    connect(m_command3, &QPushButton::clicked, this,
            [this] { m_text2[6]->setText(m_appDir + kDefaultClip); });

    // Row 8: the reminder mode.
    m_label2 = makeLabel(page, QStringLiteral("Label2"), QStringLiteral("８、提醒方式"));
    m_label2->setFont(bold);
    m_options = new QButtonGroup(this);
    auto *modes = new QHBoxLayout;
    modes->addWidget(m_label2);
    const QString optionCaptions[3] = {QStringLiteral("语音提醒(指定的播放文件)"),
                                       QStringLiteral("窗体时隐时现"),
                                       QStringLiteral("两者同时提醒")};
    for (int i = 0; i < 3; ++i) {
        m_option1[i] = new QRadioButton(optionCaptions[i], page);
        m_option1[i]->setObjectName(QStringLiteral("Option1_%1").arg(i));
        // Button ids follow ReminderMode's order: 0 voice, 1 blink, 2 both, and 2 is checked at
        // start.
        m_options->addButton(m_option1[i], i);
        modes->addWidget(m_option1[i]);
    }
    m_option1[2]->setChecked(true);
    modes->addStretch(1);
    rows->addLayout(modes, line++, 0, 1, 3);

    // Row 9: the chimes.
    m_label5 = makeLabel(page, QStringLiteral("Label5"), QStringLiteral("９、定点报时"));
    m_label5->setFont(bold);
    m_label5->setToolTip(kChimeTip);
    m_chimeFrame = new QGroupBox(page);
    m_chimeFrame->setObjectName(QStringLiteral("Frame3"));
    m_chimeFrame->setToolTip(kChimeTip);
    auto *chimes = new QHBoxLayout(m_chimeFrame);
    chimes->setContentsMargins(6, 2, 6, 2);
    const QString chimeCaptions[3] = {QStringLiteral("整点报时"), QStringLiteral("半点报时"),
                                      QStringLiteral("刻点报时")};
    const QString chimeTips[3] = {QStringLiteral("每小时报时一次"),
                                  QStringLiteral("每半小时报时一次"),
                                  QStringLiteral("每刻钟报时一次")};
    for (int i = 0; i < 3; ++i) {
        auto *box = new QCheckBox(chimeCaptions[i], m_chimeFrame);
        box->setObjectName(QStringLiteral("Check1_%1").arg(8 + i));
        box->setToolTip(chimeTips[i]);
        // The chime boxes are m_check1[8] to [10], in the order readClock expects: hourly,
        // half-hourly, quarter-hourly.
        m_check1[8 + i] = box;
        chimes->addWidget(box);
    }
    m_command7 = makeButton(page, QStringLiteral("Command7"), QStringLiteral("“实时报时”测试"),
                            QStringLiteral("实时语音报时"));
    // Mode 3 also speaks the seconds.
    connect(m_command7, &QPushButton::clicked, this, [this] { announceTime(3); });
    auto *chimeRow = new QHBoxLayout;
    chimeRow->addWidget(m_label5);
    chimeRow->addWidget(m_chimeFrame);
    chimeRow->addWidget(m_command7);
    chimeRow->addStretch(1);
    rows->addLayout(chimeRow, line++, 0, 1, 3);

    // Exceptions, top right.
    m_exceptionFrame = new QGroupBox(page);
    m_exceptionFrame->setObjectName(QStringLiteral("Frame2"));
    auto *exceptions = new QVBoxLayout(m_exceptionFrame);
    auto *title =
        makeLabel(m_exceptionFrame, QStringLiteral("LabException_0"), QStringLiteral("例外设置"));
    title->setFont(suiteFont(kFace, 12, true));
    title->setAlignment(Qt::AlignCenter);
    auto *byWeek =
        makeLabel(m_exceptionFrame, QStringLiteral("LabException_1"),
                  QStringLiteral("　　按周计，钩选日期例外。即在钩选日期，不执行第１～６项任务："));
    byWeek->setWordWrap(true);
    auto *weekdays = new QGridLayout;
    const QString dayNames[7] = {QStringLiteral("周一"), QStringLiteral("周二"),
                                 QStringLiteral("周三"), QStringLiteral("周四"),
                                 QStringLiteral("周五"), QStringLiteral("周六"),
                                 QStringLiteral("周日")};
    for (int i = 0; i < 7; ++i) {
        m_check2[i] = new QCheckBox(dayNames[i], m_exceptionFrame);
        m_check2[i]->setObjectName(QStringLiteral("Check2_%1").arg(i));
        // Four boxes to a row: Monday to Thursday on the first, Friday to Sunday on the second;
        // the index order is the one readClock's weekday boxes use.
        weekdays->addWidget(m_check2[i], i / 4, i % 4);
    }
    auto *byMonth = makeLabel(
        m_exceptionFrame, QStringLiteral("LabException_2"),
        QStringLiteral("　　按月计，以下不为０的日期例外。即在此期间，不执行第１～６项任务："));
    byMonth->setToolTip(kExceptionTip);
    byMonth->setWordWrap(true);
    auto *days = new QHBoxLayout;
    for (int k = 0; k < 4; ++k) {
        auto *field = new QLineEdit(QStringLiteral("0"));
        field->setObjectName(QStringLiteral("Text_Exception_%1").arg(k));
        field->setReadOnly(true);
        field->setAlignment(Qt::AlignCenter);
        field->setToolTip(QStringLiteral("例外日期，只能通过右边的按钮修改。"));
        field->setAccessibleName(QStringLiteral("例外日期%1").arg(k + 1));
        field->setFixedWidth(QFontMetrics(field->font()).horizontalAdvance(QStringLiteral("000")) +
                             12);
        m_textException[k] = field;
        auto *box = new QWidget(m_exceptionFrame);
        auto *pair = new QHBoxLayout(box);
        pair->setContentsMargins(0, 0, 0, 0);
        pair->setSpacing(0);
        field->setParent(box);
        pair->addWidget(field);
        // The arrows run from 0 to 31; 0 never equals a day of the month, so it sets no exception.
        auto *updown = new UpDownButtons(field, 0, 31, box);
        updown->setObjectName(QStringLiteral("UpDown_Exception_%1").arg(k));
        updown->setToolTip(kExceptionTip);
        updown->setFixedWidth(kSpinnerWidth);
        m_upDownException[k] = updown;
        pair->addWidget(updown);
        days->addWidget(box);
    }
    exceptions->addWidget(title);
    exceptions->addWidget(byWeek);
    exceptions->addLayout(weekdays);
    exceptions->addWidget(byMonth);
    exceptions->addLayout(days);

    // The store frame, bottom right: the clock, 存储设置 and the reminder caption.
    m_frame1 = new QGroupBox(page);
    m_frame1->setObjectName(QStringLiteral("Frame1"));
    auto *store = new QVBoxLayout(m_frame1);
    const QString designCaptions[3] = {QStringLiteral("现在是"), QStringLiteral("Label2"),
                                       QStringLiteral("Label2")};
    for (int i = 0; i < 3; ++i) {
        m_labDate[i] = makeLabel(m_frame1, QStringLiteral("LabDate_%1").arg(i), designCaptions[i]);
        m_labDate[i]->setAlignment(Qt::AlignCenter);
        m_labDate[i]->setFont(suiteFont(kFace, 14, true));
        store->addWidget(m_labDate[i]);
    }
    m_command[0] =
        makeButton(m_frame1, QStringLiteral("Command_0"), QStringLiteral("存储设置"), QString());
    m_command[0]->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    m_command[0]->setIconSize(QSize(24, 24));
    m_command[0]->setMinimumHeight(40);
    m_command[0]->setMouseTracking(true);
    m_command[0]->installEventFilter(this);
    m_command[1] =
        makeButton(m_frame1, QStringLiteral("Command_1"), QStringLiteral("开始计时"), QString());
    m_command[1]->hide();
    m_command[1]->installEventFilter(this);
    m_awokeLable =
        makeLabel(m_frame1, QStringLiteral("AwokeLable"), QStringLiteral(" 第１项 报时提醒"));
    m_awokeLable->setToolTip(QStringLiteral("当前提醒项"));
    m_awokeLable->setFont(suiteFont(QStringLiteral("楷体_GB2312"), 18, true));
    m_awokeLable->setAlignment(Qt::AlignCenter);
    {
        QPalette p = m_awokeLable->palette();
        p.setColor(QPalette::WindowText, QColor(255, 0, 0));
        m_awokeLable->setPalette(p);
    }
    m_awokeLable->hide();
    // The three widgets share one cell: the store button normally, the reminder caption in its
    // place during BlinkWindow, and "开始计时", which stays hidden.
    auto *buttonCell = new QGridLayout;
    buttonCell->addWidget(m_command[0], 0, 0);
    buttonCell->addWidget(m_command[1], 0, 0);
    buttonCell->addWidget(m_awokeLable, 0, 0);
    store->addLayout(buttonCell);
    connect(m_command[0], &QPushButton::clicked, this, &FrmCurfew::storeSettings);
    connect(m_command[1], &QPushButton::clicked, this, &FrmCurfew::startTiming);

    // A child of the page that showMoveInfo lays over m_frame1; both use the page's coordinates.
    m_moveInfo = new QTextEdit(page);
    m_moveInfo->setObjectName(QStringLiteral("MoveInfo"));
    m_moveInfo->setReadOnly(true);
    m_moveInfo->setAccessibleName(QStringLiteral("存储设置说明"));
    setTooltipColours(m_moveInfo);
    m_moveInfo->hide();

    auto *right = new QVBoxLayout;
    right->addWidget(m_exceptionFrame);
    right->addStretch(1);
    right->addWidget(m_frame1);
    auto *columns = new QHBoxLayout(page);
    columns->addLayout(rows, 1);
    columns->addLayout(right);
    // Both right-hand frames are 300 pixels wide, so the right column keeps its width.
    m_exceptionFrame->setFixedWidth(300);
    m_frame1->setFixedWidth(300);
}

void FrmCurfew::buildHelpTab(QWidget *page) {
    auto *frame = new QGroupBox(page);
    frame->setObjectName(QStringLiteral("Frame4"));
    m_text3 = new QTextEdit(frame);
    m_text3->setObjectName(QStringLiteral("Text3"));
    m_text3->setReadOnly(true);
    m_text3->setAccessibleName(QStringLiteral("使用说明"));
    m_text3->setPlainText(QStringList{
        QStringLiteral("　　欢迎使用晷衡定时任务系统。使用中有任何意见和建议，欢迎告诉我们，"
                       "我们将不断改进。"),
        QStringLiteral("　　本系统可以定时关闭电脑、重启电脑、锁定电脑、切换用户、断开网络、"
                       "关闭指定的程序、打开指定的文件和定时提醒，并可整点、半点、刻点报时和"
                       "实时语音报时；“实时控制”页的开关可以随时管住系统设置程序、注册表编辑器、"
                       "任务管理器、网络连接、浏览器、聊天工具和游戏大厅。"),
        QStringLiteral("　　您可以直接使用系统默认钩选的定时任务，也可以另行钩选。钩选之后请点击"
                       "“存储设置”保存设置，“开始计时”随即开始计时。下次启动系统时，将自动读取"
                       "保存的设置并开始计时，无需任何操作。"),
        QStringLiteral("　　例外设置：钩选的星期几，或与不为０的日期相同的那一天，第１～６项任务"
                       "都不执行；第８、９项的提醒方式和定点报时不受影响。"),
        QStringLiteral("　　“实时控制”页可以禁止运行常用的浏览器、聊天工具和游戏大厅，"
                       "帮助家长管理未成年人上网，避免沉迷网络。"),
        QStringLiteral("　　第一次运行时显示本界面；点击右上角的关闭键（×），界面隐藏为任务栏"
                       "通知区的定时器图标，以后每次启动都直接隐藏到通知区。双击通知区图标可再次"
                       "显示界面；右键单击图标选择“退出系统”可退出本系统。"),
    }
                              .join(QStringLiteral("\n\n")));
    m_image1 = new QLabel(frame);
    m_image1->setObjectName(QStringLiteral("Image1"));
    const QPixmap picture(m_appDir + QStringLiteral("icons/curfew.png"));
    // Without the picture the label stays empty.
    if (!picture.isNull())
        m_image1->setPixmap(
            picture.scaled(128, 128, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    m_image1->setAlignment(Qt::AlignCenter);
    m_image1->setFixedWidth(160);
    auto *inside = new QHBoxLayout(frame);
    inside->addWidget(m_text3, 1);
    inside->addWidget(m_image1);

    m_commHelp =
        makeButton(page, QStringLiteral("CommHelp"), QStringLiteral("详细使用说明"), QString());
    m_command5 =
        makeButton(page, QStringLiteral("Command5"), QStringLiteral(" 去华军软件园 升级此软件"),
                   QStringLiteral("华军软件园升级页面"));
    m_command6 =
        makeButton(page, QStringLiteral("Command6"), QStringLiteral(" 去多特软件站 升级此软件"),
                   QStringLiteral("多特软件站升级页面"));
    // The buttons call the stored callbacks rather than the functions directly.
    connect(m_commHelp, &QPushButton::clicked, this, [this] { m_showHelp(); });
    connect(m_command5, &QPushButton::clicked, this, [this] { m_openPage(1); });
    connect(m_command6, &QPushButton::clicked, this, [this] { m_openPage(2); });
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_commHelp);
    buttons->addWidget(m_command5);
    buttons->addWidget(m_command6);
    buttons->addStretch(1);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(frame, 1);
    layout->addLayout(buttons);
}

void FrmCurfew::buildTray(const QIcon &icon) {
    m_tray = new TrayPresence(this, icon, kTrayTip, QStringLiteral("定时关机子系统"), this);
    m_tray->setObjectName(QStringLiteral("cSysTray1"));
    m_showFrom = m_tray->addItem(QStringLiteral("ShowFrom"), QStringLiteral("显示窗体"));
    m_exitSys = m_tray->addExitItem(QStringLiteral("ExitSys"), QStringLiteral("退出系统"));
    connect(m_showFrom, &QAction::triggered, m_tray, &TrayPresence::RestoreWindow);
    // The window hides to the tray only when the desktop offers a system tray.
    m_tray->setTrayCheck([this] { return canHideToTray(); });
    m_tray->setHideOnClose(true);
}

bool FrmCurfew::canHideToTray() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

// Sets the defaults used before the store is read. Every row is unticked and set to "关闭电脑", then
// row 1 is set to "断开网络" and row 6 to "锁定电脑". A name missing from the list leaves the combo as it
// was.
void FrmCurfew::resetControls() {
    for (int row = 0; row < 6; ++row) {
        m_combo1[row]->setCurrentText(QStringLiteral("关闭电脑"));
        m_check1[row]->setChecked(false);
        m_rowNote[row].clear();
    }
    m_combo1[0]->setCurrentText(QStringLiteral("断开网络"));
    m_combo1[5]->setCurrentText(QStringLiteral("锁定电脑"));
}

void FrmCurfew::startUp() {
    // Cleared first, so only the store's answer can make this a first run.
    m_firstRun = false;
    resetControls();
    // The store's folder is created beforehand, so the store can be opened or made there.
    QDir().mkpath(QFileInfo(m_store.storePath()).absolutePath());
    // Read only here; OsName() returns this copy.
    m_osName = m_osNameSource ? m_osNameSource() : QString();
    for (int i = 0; i < 7; ++i) {
        m_openFilePath[i].clear();
        m_closeProgramPath[i].clear();
    }

    // The reset controls go in as the starting form, and whatever the store leaves in form is
    // written back to the controls.
    TaskFormState form = formState();
    const TaskStore::OpenResult opened = m_store.OpenTaskStore(form, now());
    applyFormState(form);
    m_firstRun = opened.firstRun;
    // A store error is shown, but start-up goes on with the form as it stands.
    if (opened.error.isError())
        m_boxes.show(MessageBoxes::Icon::Critical, kStoreErrorTitle, opened.error.text);
    // Each row's browse button follows the action it was given.
    for (int row = 0; row < 6; ++row)
        m_command4[row]->setEnabled(taskActionIndex(row) == 5 || taskActionIndex(row) == 6);

    m_command[0]->show();
    m_awokeLable->hide();
    m_reminderClip.clear();
    // The labels show the short time until the first clock tick replaces them.
    const QString time = QLocale::system().toString(now().time(), QLocale::ShortFormat);
    m_labDate[0]->setText(time);
    m_labDate[1]->setText(time);
    m_labDate[2]->setText(QStringLiteral("星期"));
    // Emptied, so showClockTexts leaves the labels alone until the first tick fills it.
    m_clockTexts.clear();
    // Any path not ending in lower-case ".wav" is replaced, for example "a.WAV" or an empty field.
    if (!m_text2[6]->text().endsWith(QStringLiteral(".wav")))
        m_text2[6]->setText(m_appDir + kDefaultClip);
    m_timer1->start();
    m_timer3->start();
    startTiming();
}

void FrmCurfew::showAtStart() {
    // Centres the window on the available area of its screen.
    if (const QScreen *screen = this->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    // Only a first run shows the window; otherwise it is only marked minimised, without show().
    if (m_firstRun) {
        setWindowState(Qt::WindowNoState);
        show();
    } else {
        setWindowState(Qt::WindowMinimized);
    }
    // Also runs once at start, so the first-run text appears and the tray matches the window's
    // state.
    resized();
}

void FrmCurfew::resized() {
    if (m_firstRun) {
        // Cleared before the box, so a re-entry into resized while the box is up cannot show it a
        // second time.
        m_firstRun = false;
        m_boxes.show(MessageBoxes::Icon::Exclamation, QString(), kFirstRunText);
    }
    m_tray->followWindowState();
}

void FrmCurfew::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        resized();
        // Back from minimised, the labels take the latest clock texts that clockTick held back.
        if (!isMinimized())
            showClockTexts();
    }
}

TaskFormState FrmCurfew::formState() const {
    TaskFormState s;
    for (int row = 0; row < 6; ++row) {
        TaskRowState &r = s.rows[row];
        r.ticked = m_check1[row]->isChecked();
        r.action = m_combo1[row]->currentText();
        if (row < 5) {
            // Row index 0 uses fields 1-3, and a row index r from 1 to 4 uses 10r+1 to 10r+3, so
            // index 3 reads 31, 32 and 33; index 5 has no hour and uses 50 and 51.
            const int base = row == 0 ? 1 : row * 10 + 1;
            r.hour = m_text1[base]->text();
            r.minute = m_text1[base + 1]->text();
            r.second = m_text1[base + 2]->text();
        } else {
            r.minute = m_text1[50]->text();
            r.second = m_text1[51]->text();
        }
        r.openPath = m_openFilePath[row];
        r.closePath = m_closeProgramPath[row];
        r.statusLine = m_text2[row]->text();
        r.note = m_rowNote[row];
    }
    s.dateText = m_text90->text();
    s.reminderTicked = m_check1[6]->isChecked();
    s.advanceMinutes = m_text1[60]->text();
    s.advanceSecondsText = m_text1[61]->text();
    s.clipPath = m_text2[6]->text();
    s.reminderMode = reminderMode();
    for (int i = 0; i < 3; ++i)
        s.chimes[i] = m_check1[8 + i]->isChecked();
    for (int i = 0; i < 7; ++i)
        s.weekdays[i] = m_check2[i]->isChecked();
    for (int i = 0; i < 4; ++i)
        s.dayExceptions[i] = m_textException[i]->text();
    return s;
}

void FrmCurfew::applyFormState(const TaskFormState &s) {
    for (int row = 0; row < 6; ++row) {
        const TaskRowState &r = s.rows[row];
        m_check1[row]->setChecked(r.ticked);
        // A stored action that is not in the list leaves the combo's current item.
        if (m_combo1[row]->findText(r.action) >= 0)
            m_combo1[row]->setCurrentText(r.action);
        if (row < 5) {
            const int base = row == 0 ? 1 : row * 10 + 1;
            m_text1[base]->setText(r.hour);
            m_text1[base + 1]->setText(r.minute);
            m_text1[base + 2]->setText(r.second);
        } else {
            m_text1[50]->setText(r.minute);
            m_text1[51]->setText(r.second);
        }
        m_openFilePath[row] = r.openPath;
        m_closeProgramPath[row] = r.closePath;
        m_text2[row]->setText(r.statusLine);
        m_rowNote[row] = r.note;
    }
    m_text90->setText(s.dateText);
    m_check1[6]->setChecked(s.reminderTicked);
    m_text1[60]->setText(s.advanceMinutes);
    m_text1[61]->setText(s.advanceSecondsText);
    m_text2[6]->setText(s.clipPath);
    // Out-of-range stored modes are clamped: -1 checks voice and 5 checks both.
    m_option1[qBound(0, s.reminderMode, 2)]->setChecked(true);
    for (int i = 0; i < 3; ++i)
        m_check1[8 + i]->setChecked(s.chimes[i]);
    for (int i = 0; i < 7; ++i)
        m_check2[i]->setChecked(s.weekdays[i]);
    for (int i = 0; i < 4; ++i)
        m_textException[i]->setText(s.dayExceptions[i]);
}

bool FrmCurfew::taskTicked(int row) const {
    // Row 6 is the reminder box, so this accepts 0 to 6.
    return row >= 0 && row <= 6 && m_check1[row]->isChecked();
}
bool FrmCurfew::chimeTicked(int kind) const {
    return kind >= 0 && kind < 3 && m_check1[8 + kind]->isChecked();
}
QString FrmCurfew::taskAction(int row) const {
    return row >= 0 && row < 6 ? m_combo1[row]->currentText() : QString();
}
int FrmCurfew::taskActionIndex(int row) const {
    return taskActionNames().indexOf(taskAction(row));
}
QString FrmCurfew::timeField(int n) const {
    // Numbers with no field, such as 4 or 59, give an empty string.
    return n >= 0 && n < 62 && m_text1[n] ? m_text1[n]->text() : QString();
}
QString FrmCurfew::taskDateText() const {
    return m_text90->text();
}
QDate FrmCurfew::taskDate() const {
    return parseDateText(m_text90->text());
}
int FrmCurfew::advanceMinutes() const {
    // A field that is not a number gives 0.
    return m_text1[60]->text().toInt();
}
int FrmCurfew::advanceSecondsField() const {
    return m_text1[61]->text().toInt();
}
QString FrmCurfew::rowNote(int row) const {
    return row >= 0 && row < 6 ? m_rowNote[row] : QString();
}
QString FrmCurfew::statusLine(int row) const {
    // Accepts row 6, the clip path, although setStatusLine writes only rows 0 to 5.
    return row >= 0 && row < 7 ? m_text2[row]->text() : QString();
}
void FrmCurfew::setStatusLine(int row, const QString &text) {
    // Writing only on a change avoids a redraw when the same text is set every tick.
    if (row >= 0 && row < 6 && m_text2[row]->text() != text)
        m_text2[row]->setText(text);
}
QString FrmCurfew::OpenFilePath(int row) const {
    return row >= 0 && row < 7 ? m_openFilePath[row] : QString();
}
QString FrmCurfew::CloseProgramPath(int row) const {
    return row >= 0 && row < 7 ? m_closeProgramPath[row] : QString();
}
void FrmCurfew::setOpenFilePath(int row, const QString &path) {
    if (row >= 0 && row < 7)
        m_openFilePath[row] = path;
}
void FrmCurfew::setCloseProgramPath(int row, const QString &path) {
    if (row >= 0 && row < 7)
        m_closeProgramPath[row] = path;
}
QString FrmCurfew::reminderClipPath() const {
    return m_text2[6]->text();
}
int FrmCurfew::reminderMode() const {
    // With no mode checked this reads as 0, voice.
    const int id = m_options->checkedId();
    return id < 0 ? 0 : id;
}
void FrmCurfew::setAwokeCaption(const QString &text) {
    m_awokeLable->setText(text);
}
bool FrmCurfew::ExitRequested() const {
    return m_tray->ExitRequested();
}

QDateTime FrmCurfew::now() const {
    return m_wallClock.now();
}

void FrmCurfew::clockTick() {
    // An exit chosen in the tray takes effect at the next clock tick, before anything else in that
    // tick.
    if (m_tray->ExitRequested()) {
        m_quit();
        return;
    }
    bool weekdays[7];
    QString days[4];
    bool chimes[3];
    for (int i = 0; i < 7; ++i)
        weekdays[i] = m_check2[i]->isChecked();
    for (int i = 0; i < 4; ++i)
        days[i] = m_textException[i]->text();
    for (int i = 0; i < 3; ++i)
        chimes[i] = m_check1[8 + i]->isChecked();
    // The exception and chime settings are read fresh each tick, so a change counts at once,
    // without saving.
    const ClockReading reading = readClock(now(), weekdays, days, chimes);
    m_clockTexts = {reading.dateText, reading.timeText, reading.weekdayText};
    // Out of sight the labels wait: showing the window brings them up to date, and a resident
    // program that only sits in the notification area then does next to nothing each second.
    if (isVisible() && !isMinimized())
        showClockTexts();
    // These stay until the next tick replaces them.
    m_weekdayException = reading.weekdayException;
    m_dayException = reading.dayException;
    // The clips of each chime play in order, and the chimes play one after another.
    for (const QStringList &chime : reading.chimes)
        for (const QString &clip : chime)
            playClip(clip);
}

void FrmCurfew::showClockTexts() {
    // m_clockTexts is empty until the first tick, so nothing changes before then; a label is set
    // only when its text differs.
    for (int i = 0; i < 3 && i < m_clockTexts.size(); ++i)
        if (m_labDate[i]->text() != m_clockTexts.at(i))
            m_labDate[i]->setText(m_clockTexts.at(i));
}

void FrmCurfew::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    showClockTexts();
}

void FrmCurfew::playClip(const QString &path) {
    // Names without a leading slash, such as the spoken clips, are taken from the program's
    // folder.
    m_player.PlayWave(path.startsWith(QLatin1Char('/')) ? path : m_appDir + path);
}

void FrmCurfew::announceTime(int mode) {
    for (const QString &clip : SpeakTime(now().time(), mode))
        playClip(clip);
}

void FrmCurfew::startTiming() {
    // This also brings the store button back after a blink.
    m_command[0]->show();
    m_awokeLable->hide();
    m_timer2->start();
}

void FrmCurfew::storeSettings() {
    // Saved with today's date from the wall clock; a failure shows a box and changes nothing on
    // screen.
    const DbError error = m_store.SaveTaskStore(formState(), now().date());
    if (error.isError())
        m_boxes.show(MessageBoxes::Icon::Critical, kStoreErrorTitle, error.text);
}

void FrmCurfew::actionChosen(int row) {
    // A new choice clears the row's note and rewrites its status line from the action and the
    // row's two paths.
    m_rowNote[row].clear();
    const QString action = m_combo1[row]->currentText();
    m_text2[row]->setText(statusLineFor(action, m_openFilePath[row], m_closeProgramPath[row]));
    // The tooltip changes only for the two file actions; any other action keeps the last tooltip,
    // with the button disabled.
    if (action == kOpenFileAction)
        m_command4[row]->setToolTip(QStringLiteral("指定要打开的文件"));
    else if (action == kCloseProgramAction)
        m_command4[row]->setToolTip(QStringLiteral("指定要关闭的文件"));
    m_command4[row]->setEnabled(action == kOpenFileAction || action == kCloseProgramAction);
}

void FrmCurfew::browseTarget(int row) {
    const QString file = m_files.pickFile(this, QStringLiteral("*.*"), QStringLiteral("*.*"),
                                          QStringLiteral("所有文件 (*.*)|*.*"));
    // An empty answer, or the filter text handed back unchanged, counts as no choice.
    if (file.isEmpty() || file == QStringLiteral("*.*"))
        return;
    const QString action = m_combo1[row]->currentText();
    // The path is stored only for the two file actions, but the status line shows it either way.
    if (action == kOpenFileAction)
        m_openFilePath[row] = file;
    else if (action == kCloseProgramAction)
        m_closeProgramPath[row] = file;
    m_text2[row]->setText(file);
}

void FrmCurfew::browseClip() {
    const QString file =
        m_files.pickFile(this, QStringLiteral("wav"), QStringLiteral("*.wav"),
                         QStringLiteral("声音文件（*.wav）|*.wav|所有文件 (*.*)|*.*"));
    // As with the task files, an empty answer or the bare "*.wav" leaves the clip path unchanged.
    if (file.isEmpty() || file == QStringLiteral("*.wav"))
        return;
    m_text2[6]->setText(file);
}

void FrmCurfew::openDatePicker() {
    // Made at the first opening with today's date; later openings reuse it for as long as it
    // exists.
    if (!m_calendar) {
        m_calendar = new FrmCalendar(now().date(), this);
        connect(m_calendar, &FrmCalendar::datePicked, this,
                [this](const QDate &date) { m_text90->setText(shortDateText(date)); });
    }
    // The title is set at each opening and replaces the picker's own.
    m_calendar->setWindowTitle(QStringLiteral("请输入“定时日期”"));
    if (const QScreen *screen = this->screen()) {
        QRect frame = m_calendar->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        m_calendar->move(frame.topLeft());
    }
    // exec blocks here in a nested event loop, and the timers keep firing inside it.
    m_calendar->exec();
}

void FrmCurfew::BlinkWindow() {
    // The store button gives way to the reminder caption for the whole blink.
    m_command[0]->hide();
    m_awokeLable->show();
    WindowFlash blink(this);
    // Four rounds of one second on and half a second off, about six seconds in all.
    for (int i = 0; i < 4; ++i) {
        blink.on();
        m_player.Delay(1000);
        blink.off();
        // A minimised window goes into the notification area; an unmapped one is already off.
        if (!blink.unmaps())
            m_tray->followWindowState();
        m_player.Delay(500);
    }
    // After the rounds, end() and one more followWindowState bring the tray back in line with the
    // window.
    blink.end();
    m_tray->followWindowState();
    m_command[0]->show();
    m_awokeLable->hide();
}

void FrmCurfew::showMoveInfo() {
    const QRect frame = m_frame1->geometry();
    // The help covers the top of the frame, 4 pixels in from each side and 100 pixels high, raised
    // above the frame's contents.
    m_moveInfo->setGeometry(frame.left() + 4, frame.top() + 4, frame.width() - 8, 100);
    m_moveInfo->setPlainText(kMoveInfoText);
    m_moveInfo->raise();
    m_moveInfo->show();
}

void FrmCurfew::hideMoveInfo() {
    m_moveInfo->hide();
}

bool FrmCurfew::eventFilter(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    if (watched == m_text90 && type == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        // The picker opens once the click is over, so the field is not left holding the mouse.
        QTimer::singleShot(0, this, &FrmCurfew::openDatePicker);
        // Returning true keeps the read-only field from receiving the press.
        return true;
    }
    if ((watched == m_command[0] || watched == m_command[1]) &&
        (type == QEvent::Enter || type == QEvent::MouseMove)) {
        // Entering or moving over either store button shows the help; it stays until a move
        // elsewhere hides it.
        showMoveInfo();
    } else if (type == QEvent::MouseMove &&
               (watched == m_ssTab1 || watched == m_taskPage || watched == m_realTimePage ||
                watched == m_helpPage || watched == m_frame1)) {
        // A move over the store button that the button passed on to its frame keeps the help.
        auto *area = static_cast<QWidget *>(watched);
        const QWidget *under =
            area->childAt(static_cast<QMouseEvent *>(event)->position().toPoint());
        // A move reported by the frame or a page still counts as over the button when the child
        // under the pointer is a store button or lies inside one.
        const bool overButton =
            under && (under == m_command[0] || under == m_command[1] ||
                      m_command[0]->isAncestorOf(under) || m_command[1]->isAncestorOf(under));
        if (!overButton)
            hideMoveInfo();
    } else if (type == QEvent::MouseButtonPress &&
               (watched == m_ssTab1 || watched == m_taskPage || watched == m_realTimePage ||
                watched == m_helpPage) &&
               static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) {
        // A right click on the tabs or a page opens the manual and is consumed; the store frame is
        // not part of this check.
        m_showHelp();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void FrmCurfew::mousePressEvent(QMouseEvent *event) {
    // Only a right click on bare window background, with no child under it, opens the manual.
    if (event->button() == Qt::RightButton && !childAt(event->position().toPoint())) {
        m_showHelp();
        return;
    }
    QWidget::mousePressEvent(event);
}

void FrmCurfew::mouseMoveEvent(QMouseEvent *event) {
    // Any move over the window's own background hides the store help.
    hideMoveInfo();
    QWidget::mouseMoveEvent(event);
}
