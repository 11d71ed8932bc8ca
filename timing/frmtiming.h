#pragma once

#include <functional>

#include <QIcon>
#include <QWidget>

#include "meetingtimer.h"
#include "meetingtimerhost.h"
#include "stagemodel.h"
#include "stageservice.h"
#include "trackedmessageboxes.h"

class ClipPlayer;
class GapLabel;
class MessageBoxes;
class MonotonicClock;
class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScreen;
class QTimer;
class StageBoard;
class StageDisplay;
class TrayPresence;
class UpDownButtons;
class WallClock;

// The meeting timer's one window: the clock, the three time displays, the settings of a timing
// and the commands; it lives in the notification area and binds its controls to MeetingTimer.
//
// What the window shows also goes to the speaker: the stage display on a monitor of the
// operator's choice and the lectern page on the local network, and the chair's phone may give
// the window's commands.
class FrmTiming : public QWidget, public MeetingTimerHost, public StageRemoteHost {
    Q_OBJECT
public:
    FrmTiming(ClipPlayer &player, MessageBoxes &boxes, MonotonicClock &clock, WallClock &wallClock,
              const QString &appDir, const QIcon &icon, QWidget *parent = nullptr);
    ~FrmTiming() override;

    // Centred on the screen and minimised; the first clock tick takes it off the task bar.
    void showAtStart();

    MeetingTimer &timer() { return m_timer; }
    TrayPresence *tray() const { return m_tray; }

    // What Command4 and a right click on the bare surface start, and how the program ends.
    void setHelpLauncher(std::function<void()> launcher) { m_showHelp = std::move(launcher); }
    void setQuitHandler(std::function<void()> quit) { m_quit = std::move(quit); }

    // The clock tick of Timer1.
    void clockTick();
    // The tray menu's "开始定时": the start command when it is available, then a repaint.
    void startFromMenu();

    // "演讲者大屏": full screen on the monitor chosen beside the button; again, it closes.
    void toggleStageDisplay();
    void showStageDisplay(bool on);
    StageDisplay *stageDisplay() const { return m_stageDisplay; }
    StageModel &stage() { return m_stage; }
    // The board of the lectern page and the chair's control page.
    void openStageBoard();
    StageBoard *stageBoard() const { return m_stageBoard; }
    StageService &stageService() { return *m_stageService; }
    // The window above every other one, while the box says so; nothing is kept between runs.
    void setAlwaysOnTop(bool on);
    // The operator's short message on the stage; empty takes it away.
    void showStageMessage(const QString &message);

    // StageRemoteHost
    RemoteControls remoteControls() const override;
    QString remoteCommand(const QString &name) override;
    QString remoteLimit(int minutes) override;
    QString remoteAdvance(int minutes) override;
    QString remoteSwitch(int index, bool on) override;

    // MeetingTimerHost
    MeetingSettings readSettings() override;
    void setLimitText(const QString &text) override;
    void setAdvanceText(const QString &text) override;
    void showElapsed(const QString &text) override;
    void showRest(const QString &text) override;
    void showPaused(const QString &text) override;
    void setRestLabel(const QString &text) override;
    void setStartCaption(const QString &text) override;
    void setStartTime(const QString &text) override;
    void setPauseCaption(const QString &text) override;
    void setTrayTip(const QString &text) override;
    void setCommandsEnabled(bool start, bool pause, bool stop) override;
    void setMenuItemsEnabled(bool start, bool pause, bool resume, bool stop) override;
    void setSettingsEnabled(bool enabled) override;
    void setRunningTickOn(bool on) override;
    void setPausedTickOn(bool on) override;
    void playWave(const QString &path) override;
    void closeClip() override;
    void flashForm() override;

protected:
    // Whether the desktop has a notification area: only then does a minimised window leave the
    // task bar; otherwise the close box also offers the icon's menu.
    virtual bool canHideToTray() const;

    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void buildControls(const QString &appDir);
    void buildTray(const QIcon &icon);
    bool refuseCharacters(const QString &text);
    int lengthBoxWidth() const;
    int lengthBoxHeight() const;
    void placeLengthRows();
    QWidget *buildStageStrip();
    void fillScreens();
    QScreen *chosenScreen() const;
    StageFacts stageFacts() const;
    // The stage follows the window once the current call of the meeting timer is over, so that a
    // tick's texts reach it together.
    void scheduleStage();
    void flushStage();

    ClipPlayer &m_player;
    // Every box of the window goes through here, so the ticks know when one is open.
    TrackedMessageBoxes m_boxes;
    WallClock &m_wallClock;
    MeetingTimer m_timer;
    TrayPresence *m_tray = nullptr;
    std::function<void()> m_showHelp;
    std::function<void()> m_quit;

    QLabel *m_label5 = nullptr;
    QLabel *m_image1 = nullptr;
    QLabel *m_label8 = nullptr;
    QLabel *m_label9 = nullptr;
    QLabel *m_label4 = nullptr;
    QLabel *m_label3 = nullptr;
    QLabel *m_label7 = nullptr;
    QLineEdit *m_text4 = nullptr;
    QLineEdit *m_text5 = nullptr;
    QLineEdit *m_text6 = nullptr;
    QGroupBox *m_frame3 = nullptr;
    GapLabel *m_label1 = nullptr;
    QLineEdit *m_text1 = nullptr;
    UpDownButtons *m_upDown1 = nullptr;
    GapLabel *m_label2 = nullptr;
    QLineEdit *m_text2 = nullptr;
    UpDownButtons *m_upDown2 = nullptr;
    QGroupBox *m_frame1 = nullptr;
    QCheckBox *m_check[4] = {};
    QGroupBox *m_frame2 = nullptr;
    QRadioButton *m_option[3] = {};
    QGroupBox *m_frame4 = nullptr;
    QPushButton *m_command1 = nullptr;
    QPushButton *m_command2 = nullptr;
    QPushButton *m_command3 = nullptr;
    QPushButton *m_command4 = nullptr;
    QTimer *m_timer1 = nullptr;
    QTimer *m_timer2 = nullptr;
    QTimer *m_timer3 = nullptr;
    QAction *m_startKey = nullptr;
    QAction *m_pauseKey = nullptr;
    QAction *m_reKey = nullptr;
    QAction *m_stopKey = nullptr;
    QAction *m_normalKey = nullptr;
    QAction *m_exitKey = nullptr;

    StageModel m_stage;
    StageService *m_stageService = nullptr;
    StageDisplay *m_stageDisplay = nullptr;
    StageBoard *m_stageBoard = nullptr;
    bool m_stagePending = false;
    QCheckBox *m_onTop = nullptr;
    QComboBox *m_screens = nullptr;
    QPushButton *m_openStage = nullptr;
    QPushButton *m_openBoard = nullptr;
    QComboBox *m_message = nullptr;
    QPushButton *m_showMessage = nullptr;
    QPushButton *m_clearMessage = nullptr;
    QAction *m_stageKey = nullptr;
    QAction *m_boardKey = nullptr;
};
