#pragma once

#include <QString>

#include "meetingtimerhost.h"

class MessageBoxes;
class MonotonicClock;
class WallClock;

enum class TimerState { Idle, Running, Paused };

// "hh:mm:ss", each part at least two digits.
QString FormatHms(int seconds);
// The leading decimal number of a box's text (optional sign, digits, one decimal point), blanks,
// tabs and line feeds ignored; 0 when the text starts with no number.
double leadingNumber(const QString &text);
// Nearest whole number, halves to the even neighbour, held to the 16-bit range of the counts.
qint16 roundToCount(double value);

// One speaker's timing against a limit in minutes: elapsed, rest (or overtime) and paused seconds,
// and the half-time, advance and time-up notices.
//
// The counts follow the monotonic clock: a running tick counts every whole second that has passed
// since the timing (or its last resume) began and has not been counted yet, one by one and each
// with its notices, and always at least one. So the seconds a flash holds the program for are
// made up at the next tick and a notice due within them is still given.
class MeetingTimer {
public:
    static constexpr int kMaxMinutes = 540;

    MeetingTimer(MeetingTimerHost &host, MonotonicClock &clock, WallClock &wallClock,
                 MessageBoxes &boxes, const QString &appDir);

    // Writes the start-up values to the host (texts, label, commands, menu items, ticks).
    void initialise();

    void StartTiming();
    void TogglePause();
    void StopTiming();
    // The stop once its question has been answered Yes, here or on the chair's phone.
    void stopConfirmed();
    // The stop command's question, and the pause command's two captions.
    static QString stopQuestion();
    static QString pauseCaption();
    static QString resumeCaption();
    // The rest label past the limit.
    static QString overtimeLabel();
    void RunningTick();
    void PausedTick();

    // The tray menu's "退出系统": the program ends at the next clock tick.
    void requestExit() { m_exitRequested = true; }
    bool exitRequested() const { return m_exitRequested; }

    TimerState state() const { return m_state; }
    qint16 totalSeconds() const { return m_totalSeconds; }
    qint16 noticeSecond() const { return m_noticeSecond; }
    qint16 elapsedSeconds() const { return m_elapsedSeconds; }
    qint16 restSeconds() const { return m_restSeconds; }
    qint16 pausedSeconds() const { return m_pausedSeconds; }
    QString halfClip() const { return m_halfClip; }
    QString advanceClip() const { return m_advanceClip; }
    QString timeUpClip() const { return m_timeUpClip; }

    static QString clipName(SoundKind kind, int notice);

private:
    // Counts the whole seconds of the current stretch that are due and not yet counted (at
    // least atLeast of them) on the running or the paused count, each with its notices.
    void countDueSeconds(qint64 atLeast);
    void countRunningSecond();
    void applyIdleAvailability();

    MeetingTimerHost &m_host;
    MonotonicClock &m_clock;
    WallClock &m_wallClock;
    MessageBoxes &m_boxes;
    QString m_appDir;

    TimerState m_state = TimerState::Idle;
    qint16 m_totalSeconds = 0;
    qint16 m_noticeSecond = 0;
    qint16 m_elapsedSeconds = 0;
    qint16 m_restSeconds = 0;
    qint16 m_pausedSeconds = 0;
    QString m_halfClip;
    QString m_advanceClip;
    QString m_timeUpClip;
    QString m_pauseCaption;
    bool m_exitRequested = false;
    bool m_askingStop = false;

    // Where the current running or paused stretch began on the monotonic clock, and how many
    // seconds had been counted (and how many of this stretch so far).
    qint64 m_stretchStartMs = 0;
    qint64 m_stretchCounted = 0;
};
