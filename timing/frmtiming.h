#pragma once

#include <functional>

#include <QIcon>
#include <QWidget>

#include "meetingtimer.h"
#include "meetingtimerhost.h"
#include "trackedmessageboxes.h"

class ClipPlayer;
class GapLabel;
class MessageBoxes;
class MonotonicClock;
class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;
class TrayPresence;
class UpDownButtons;
class WallClock;

// The meeting timer's one window: the clock, the three time displays, the settings of a timing
// and the commands; it lives in the notification area and binds its controls to MeetingTimer.
class FrmTiming : public QWidget, public MeetingTimerHost {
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
};
