/*
 * Stands in for the timing window behind the MeetingTimerHost interface. Each setter keeps its
 * value in a public field a test can read. The text setters, sound calls and flash also append a
 * "kind:value" entry to calls, so their order is kept. readSettings returns settings, and the
 * limit and advance setters write into it, so text the timer writes back is read again on the next
 * call. notices() walks calls to pair each clip or flash with the elapsed text shown last before
 * it.
 */
#pragma once

#include <functional>

#include <QStringList>

#include "timing/meetingtimerhost.h"

// Keeps what the meeting timer shows, as the window would, and records every call in order.
class RecordingHost : public MeetingTimerHost {
public:
    // Returned by readSettings; a test fills it before the timer reads it, and setLimitText and
    // setAdvanceText write into it.
    MeetingSettings settings;
    // Entries in call order, each prefixed by its kind, e.g. "elapsed:00:00:03", "play:<path>",
    // "close" or "flash". Captions, tips and enabled states are kept only in their fields, not
    // here.
    QStringList calls;
    // All three displays start at zero time; rest and paused copy elapsed, which is declared first
    // in the same declaration.
    QString elapsed = QStringLiteral("00:00:00"), rest = elapsed, paused = elapsed;
    QString restLabel, startCaption, startTime, pauseCaption, trayTip;
    bool startOn = true, pauseOn = false, stopOn = false;
    bool startItem = true, pauseItem = false, resumeItem = false, stopItem = false;
    bool settingsOn = true, runningTick = false, pausedTick = false;
    // What a flash does besides being recorded (a test moves its clock on here).
    std::function<void()> onFlash;

    MeetingSettings readSettings() override { return settings; }
    void setLimitText(const QString &t) override {
        settings.limitText = t;
        calls << QStringLiteral("limit:") + t;
    }
    void setAdvanceText(const QString &t) override {
        settings.advanceText = t;
        calls << QStringLiteral("advance:") + t;
    }
    void showElapsed(const QString &t) override {
        elapsed = t;
        calls << QStringLiteral("elapsed:") + t;
    }
    void showRest(const QString &t) override {
        rest = t;
        calls << QStringLiteral("rest:") + t;
    }
    void showPaused(const QString &t) override {
        paused = t;
        calls << QStringLiteral("paused:") + t;
    }
    void setRestLabel(const QString &t) override {
        restLabel = t;
        calls << QStringLiteral("restLabel:") + t;
    }
    void setStartCaption(const QString &t) override { startCaption = t; }
    void setStartTime(const QString &t) override { startTime = t; }
    void setPauseCaption(const QString &t) override { pauseCaption = t; }
    void setTrayTip(const QString &t) override { trayTip = t; }
    void setCommandsEnabled(bool start, bool pause, bool stop) override {
        startOn = start;
        pauseOn = pause;
        stopOn = stop;
    }
    void setMenuItemsEnabled(bool start, bool pause, bool resume, bool stop) override {
        startItem = start;
        pauseItem = pause;
        resumeItem = resume;
        stopItem = stop;
    }
    void setSettingsEnabled(bool on) override { settingsOn = on; }
    void setRunningTickOn(bool on) override { runningTick = on; }
    void setPausedTickOn(bool on) override { pausedTick = on; }
    void playWave(const QString &path) override { calls << QStringLiteral("play:") + path; }
    void closeClip() override { calls << QStringLiteral("close"); }
    // Records before running onFlash, so anything the hook causes lands after the flash entry.
    void flashForm() override {
        calls << QStringLiteral("flash");
        if (onFlash)
            onFlash();
    }

    // The notices given so far as "<elapsed text> play:<clip>" / "<elapsed text> flash".
    QStringList notices() const {
        QStringList out;
        QString at;
        for (const QString &c : calls) {
            // "elapsed:" is eight characters, so mid(8) keeps only the time text. A clip or flash
            // seen before any elapsed entry gets an empty time and a leading space.
            if (c.startsWith(QStringLiteral("elapsed:")))
                at = c.mid(8);
            else if (c.startsWith(QStringLiteral("play:")) || c == QStringLiteral("flash"))
                out << at + QLatin1Char(' ') + c;
        }
        return out;
    }
};
