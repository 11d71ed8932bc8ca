#pragma once

#include <functional>
#include <memory>

#include <QDateTime>
#include <QIcon>
#include <QPointer>
#include <QWidget>

#include "curfew/scheduler/frmcalendar.h"
#include "curfew/scheduler/orderedtimers.h"
#include "curfew/scheduler/taskform.h"
#include "curfew/scheduler/taskstore.h"

class ClipPlayer;
class FilePicker;
class MessageBoxes;
class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTextEdit;
class SentenceLabel;
class TrayPresence;
class UpDownButtons;
class WallClock;

// Curfew's one window and, at the same time, its live schedule: every setting of the timed tasks
// is a control of the task tab. It loads the task store at start-up, keeps the clock and the
// chimes, hides to the notification area and blinks as a reminder.
//
// The schedule engine (Timer2) and the real-time control (Timer3) plug in through
// setEngineTick() and setRealTimeTick(); the engine reads the accessors below in each tick and
// writes back through the setters.
class FrmCurfew : public QWidget {
    Q_OBJECT
public:
    static const QString kTitle;    // the window caption
    static const QString kTrayTip;  // tip of the notification-area icon
    static const QString kFirstRunText;

    FrmCurfew(ClipPlayer &player, MessageBoxes &boxes, FilePicker &files, WallClock &wallClock,
              const QString &appDir, const QString &storePath, const QIcon &icon,
              QWidget *parent = nullptr);
    ~FrmCurfew() override;

    // Start-up in its order: reset the controls, open and load the store, choose the window
    // state, start the clock and the timing. Then showAtStart() puts the window on screen (first
    // run) or leaves only the tray icon.
    void startUp();
    void showAtStart();

    // --- what the schedule engine and the task actions read (rows 0-5 are tasks 1-6) ---
    bool taskTicked(int row) const;      // Check1(row), row 0-6 (6: advance reminder)
    bool chimeTicked(int kind) const;    // 0 hourly, 1 half-hourly, 2 quarter-hourly
    QString taskAction(int row) const;   // Combo1(row) text
    int taskActionIndex(int row) const;  // its index in taskActionNames(), -1 when none
    QString timeField(int n) const;      // Text1(n): n = 10 × row + field, 1-3 for row 0
    QString taskDateText() const;        // Text90
    QDate taskDate() const;              // Text90 read as a date (invalid when it is none)
    int advanceMinutes() const;          // Text1(60)
    int advanceSecondsField() const;     // Text1(61)
    QString statusLine(int row) const;   // Text2(row)
    // Why a row stands aside, shown in place of its countdown (empty when it does not).
    QString rowNote(int row) const;
    void setStatusLine(int row, const QString &text);
    QString OpenFilePath(int row) const;  // row 0-6
    QString CloseProgramPath(int row) const;
    void setOpenFilePath(int row, const QString &path);
    void setCloseProgramPath(int row, const QString &path);
    QString reminderClipPath() const;  // Text2(6)
    int reminderMode() const;          // Option1: 0 voice, 1 window blinking, 2 both
    QString ReminderClip() const { return m_reminderClip; }
    void setReminderClip(const QString &path) { m_reminderClip = path; }
    bool WeekdayException() const { return m_weekdayException; }
    bool DayException() const { return m_dayException; }
    QLabel *AwokeLable() const { return m_awokeLable; }
    void setAwokeCaption(const QString &text);
    QString OsName() const { return m_osName; }
    bool FirstRun() const { return m_firstRun; }
    bool ExitRequested() const;
    QString appDir() const { return m_appDir; }
    QString storePath() const { return m_store.storePath(); }
    ClipPlayer &player() { return m_player; }
    MessageBoxes &boxes() { return m_boxes; }

    // The whole task tab as the store reads and writes it, and back.
    TaskFormState formState() const;
    void applyFormState(const TaskFormState &state);

    // The window-blinking reminder: four times shown for 1000 ms and hidden for 500 ms, ending
    // in the state it began in; AwokeLable stands in place of "存储设置" meanwhile.
    void BlinkWindow();
    // Announces the current time from the clips (mode 1: hours and minutes, 3: with seconds).
    void announceTime(int mode);
    // Plays one clip of AppDir (or a full path) and returns once it has sounded.
    void playClip(const QString &path);

    // The clock tick of Timer1: exit request, clock labels, exception flags and chimes.
    void clockTick();
    // "开始计时": the schedule engine's tick runs from now on.
    void startTiming();
    // "存储设置": writes the ticked tasks to the store.
    void storeSettings();
    // Choosing an action in Combo1(row).
    void actionChosen(int row);
    // 浏览 of a task row, and of the reminder clip.
    void browseTarget(int row);
    void browseClip();
    // Click of Text90: the date picker, modal.
    void openDatePicker();
    FrmCalendar *datePicker() const { return m_calendar; }

    // What Timer2 and Timer3 run; nothing until the engine and the real-time control are wired.
    void setEngineTick(std::function<void()> tick) { m_engineTick = std::move(tick); }
    void setRealTimeTick(std::function<void()> tick) { m_realTimeTick = std::move(tick); }
    // The three timers run off one time base: when they fall due together they run in the order
    // Timer1, Timer2, Timer3.
    OrderedTimers &timers() const { return *m_timers; }
    OrderedTimers::Timer *timer1() const { return m_timer1; }
    OrderedTimers::Timer *timer2() const { return m_timer2; }
    OrderedTimers::Timer *timer3() const { return m_timer3; }
    // The page of the tab " 实时控制", for the real-time control's switches.
    QWidget *realTimePage() const { return m_realTimePage; }
    // How start-up learns the system's name (empty on a current system).
    void setOsNameSource(std::function<QString()> source) { m_osNameSource = std::move(source); }
    // What the help buttons and a right click start, and how the program ends.
    void setHelpLauncher(std::function<void()> launcher) { m_showHelp = std::move(launcher); }
    void setDownloadPageOpener(std::function<void(int)> opener) { m_openPage = std::move(opener); }
    void setQuitHandler(std::function<void()> quit) { m_quit = std::move(quit); }
    TrayPresence *tray() const { return m_tray; }
    TaskStore &store() { return m_store; }

protected:
    virtual bool canHideToTray() const;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void buildTaskTab(QWidget *page);
    void buildHelpTab(QWidget *page);
    void buildTray(const QIcon &icon);
    QLineEdit *makeTimeField(QWidget *parent, int n, const QString &design, const QString &tip,
                             const QString &accessible);
    QWidget *fieldWithSpinner(QLineEdit *field, int spinner, int minimum, int maximum);
    void resetControls();
    void resized();
    void showMoveInfo();
    void hideMoveInfo();
    void showClockTexts();
    QDateTime now() const;
    void runTimerWork(const std::function<void()> &work);

    ClipPlayer &m_player;
    MessageBoxes &m_boxes;
    FilePicker &m_files;
    WallClock &m_wallClock;
    QString m_appDir;
    TaskStore m_store;

    bool m_firstRun = false;
    bool m_weekdayException = false;
    bool m_dayException = false;
    QString m_reminderClip;
    QString m_osName;
    QStringList m_clockTexts;  // date, time and weekday of the last tick
    QString m_openFilePath[7];
    QString m_closeProgramPath[7];
    QString m_rowNote[6];
    bool m_timerWorkRunning = false;

    std::function<void()> m_engineTick;
    std::function<void()> m_realTimeTick;
    std::function<QString()> m_osNameSource;
    std::function<void()> m_showHelp;
    std::function<void(int)> m_openPage;
    std::function<void()> m_quit;

    QTabWidget *m_ssTab1 = nullptr;
    QWidget *m_taskPage = nullptr;
    QWidget *m_realTimePage = nullptr;
    QWidget *m_helpPage = nullptr;
    QCheckBox *m_check1[11] = {};
    SentenceLabel *m_label1[6] = {};
    QLineEdit *m_text90 = nullptr;
    QLineEdit *m_text1[62] = {};
    UpDownButtons *m_upDown1[20] = {};
    QComboBox *m_combo1[6] = {};
    QPushButton *m_command4[6] = {};
    QLineEdit *m_text2[7] = {};
    SentenceLabel *m_label3 = nullptr;
    QPushButton *m_command1 = nullptr;
    QPushButton *m_command2 = nullptr;
    QPushButton *m_command3 = nullptr;
    QLabel *m_label2 = nullptr;
    QRadioButton *m_option1[3] = {};
    QButtonGroup *m_options = nullptr;
    QLabel *m_label5 = nullptr;
    QGroupBox *m_chimeFrame = nullptr;
    QPushButton *m_command7 = nullptr;
    QGroupBox *m_exceptionFrame = nullptr;
    QCheckBox *m_check2[7] = {};
    QLineEdit *m_textException[4] = {};
    UpDownButtons *m_upDownException[4] = {};
    QGroupBox *m_frame1 = nullptr;
    QLabel *m_labDate[3] = {};
    QPushButton *m_command[2] = {};
    QLabel *m_awokeLable = nullptr;
    QTextEdit *m_moveInfo = nullptr;
    QTextEdit *m_text3 = nullptr;
    QLabel *m_image1 = nullptr;
    QPushButton *m_commHelp = nullptr;
    QPushButton *m_command5 = nullptr;
    QPushButton *m_command6 = nullptr;
    OrderedTimers *m_timers = nullptr;
    OrderedTimers::Timer *m_timer1 = nullptr;
    OrderedTimers::Timer *m_timer2 = nullptr;
    OrderedTimers::Timer *m_timer3 = nullptr;
    TrayPresence *m_tray = nullptr;
    QAction *m_showFrom = nullptr;
    QAction *m_exitSys = nullptr;
    QPointer<FrmCalendar> m_calendar;
};
