#pragma once

#include <QString>

// How a timing sounds: the alarm bell, the music or the voice clip set.
enum class SoundKind { Alarm, Music, Voice };

// What the meeting timer reads from the window: the two length boxes as they stand, the sound
// kind and the four notice switches (on only when ticked).
struct MeetingSettings {
    QString limitText;
    QString advanceText;
    SoundKind sound = SoundKind::Voice;
    bool halfFlash = false;
    bool halfSound = false;
    bool advanceFlash = true;
    bool advanceSound = true;
};

// The window that shows a timing. The meeting timer calls it in the order its work is done, so
// that notices, texts and the two ticks come out exactly as a timing goes.
class MeetingTimerHost {
public:
    virtual ~MeetingTimerHost() = default;

    virtual MeetingSettings readSettings() = 0;
    virtual void setLimitText(const QString &text) = 0;
    virtual void setAdvanceText(const QString &text) = 0;

    virtual void showElapsed(const QString &text) = 0;
    virtual void showRest(const QString &text) = 0;
    virtual void showPaused(const QString &text) = 0;
    virtual void setRestLabel(const QString &text) = 0;
    virtual void setStartCaption(const QString &text) = 0;
    virtual void setStartTime(const QString &text) = 0;
    virtual void setPauseCaption(const QString &text) = 0;
    virtual void setTrayTip(const QString &text) = 0;

    // Start, pause/resume and stop commands.
    virtual void setCommandsEnabled(bool start, bool pause, bool stop) = 0;
    // Tray menu items "开始定时", "暂停计时", "恢复计时", "中止定时".
    virtual void setMenuItemsEnabled(bool start, bool pause, bool resume, bool stop) = 0;
    // The lengths, notice switches and sound kind groups.
    virtual void setSettingsEnabled(bool enabled) = 0;

    virtual void setRunningTickOn(bool on) = 0;
    virtual void setPausedTickOn(bool on) = 0;

    virtual void playWave(const QString &path) = 0;
    virtual void closeClip() = 0;
    // Shows and minimises the window three times, holding the program for 4.5 seconds.
    virtual void flashForm() = 0;
};
